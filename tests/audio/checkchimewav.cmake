# Runs zentrova-chime and reads its WAVs back with sox. Arguments: TOOL, SOX, OUT (a folder).
file(MAKE_DIRECTORY "${OUT}")

function(fail message)
    message(FATAL_ERROR "${message}")
endfunction()

# Sets <prefix>_DURATION, <prefix>_RATE, <prefix>_CHANNELS, <prefix>_MAX, <prefix>_MIN.
function(read_wav wav prefix)
    execute_process(COMMAND "${SOX}" --i -D "${wav}" OUTPUT_VARIABLE duration RESULT_VARIABLE rc
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        fail("sox --i cannot read ${wav}")
    endif()
    execute_process(COMMAND "${SOX}" --i -r "${wav}" OUTPUT_VARIABLE rate
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${SOX}" --i -c "${wav}" OUTPUT_VARIABLE channels
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    # stat reports on stderr.
    execute_process(COMMAND "${SOX}" "${wav}" -n stat ERROR_VARIABLE stat RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("sox stat failed on ${wav}: ${stat}")
    endif()
    string(REGEX MATCH "Maximum amplitude:[ \t]*(-?[0-9.]+)" _ "${stat}")
    set(max "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Minimum amplitude:[ \t]*(-?[0-9.]+)" _ "${stat}")
    set(min "${CMAKE_MATCH_1}")
    message(STATUS "${wav}: ${duration} s, ${rate} Hz, ${channels} channel(s), max ${max}, min ${min}")
    set(${prefix}_DURATION "${duration}" PARENT_SCOPE)
    set(${prefix}_RATE "${rate}" PARENT_SCOPE)
    set(${prefix}_CHANNELS "${channels}" PARENT_SCOPE)
    set(${prefix}_MAX "${max}" PARENT_SCOPE)
    set(${prefix}_MIN "${min}" PARENT_SCOPE)
endfunction()

# CMake compares decimals as versions at best; scale to integers in millionths instead.
function(micro value out)
    if(NOT value MATCHES "^(-?)([0-9]*)\\.?([0-9]*)$")
        fail("not a number: '${value}'")
    endif()
    set(sign "${CMAKE_MATCH_1}")
    set(whole "${CMAKE_MATCH_2}")
    string(SUBSTRING "${CMAKE_MATCH_3}000000" 0 6 fraction)
    if(whole STREQUAL "")
        set(whole 0)
    endif()
    math(EXPR result "${sign}(${whole} * 1000000 + 1${fraction} - 1000000)")
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(expect_between what value low high)
    micro("${value}" v)
    micro("${low}" lo)
    micro("${high}" hi)
    if(v LESS lo OR v GREATER hi)
        fail("${what} is ${value}, expected between ${low} and ${high}")
    endif()
endfunction()

# One chime: 0.32 s of mono 48 kHz sound peaking at 0.3 both ways.
execute_process(COMMAND "${TOOL}" "${OUT}/one.wav" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    fail("zentrova-chime failed: ${rc}")
endif()
read_wav("${OUT}/one.wav" ONE)
expect_between("one chime's length" "${ONE_DURATION}" 0.319999 0.320001)
if(NOT ONE_RATE EQUAL 48000 OR NOT ONE_CHANNELS EQUAL 1)
    fail("expected mono 48000 Hz, got ${ONE_CHANNELS} channel(s) at ${ONE_RATE} Hz")
endif()
expect_between("one chime's peak" "${ONE_MAX}" 0.297 0.301)
expect_between("one chime's trough" "${ONE_MIN}" -0.301 -0.297)

# Two chimes 100 ms apart: 0.42 s, and where they overlap they add beyond one chime's peak.
execute_process(COMMAND "${TOOL}" "${OUT}/two.wav" 0 100 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    fail("zentrova-chime with offsets failed: ${rc}")
endif()
read_wav("${OUT}/two.wav" TWO)
expect_between("two chimes' length" "${TWO_DURATION}" 0.419999 0.420001)
expect_between("two chimes' peak" "${TWO_MAX}" 0.31 0.601)

# Bad arguments are refused.
execute_process(COMMAND "${TOOL}" "${OUT}/bad.wav" -5 RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
    fail("a negative offset was accepted")
endif()
