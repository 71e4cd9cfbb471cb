# Makes a throw-away certificate authority and a certificate for localhost / 127.0.0.1 / ::1,
# used by the simulator, the demo and the TLS tests. The key never leaves the build tree. An
# optional second argument names the authority, for tests that need several told apart.
function(zentrova_make_local_certs dir)
    set(ca_name Zentrova-Local-CA)
    if(ARGC GREATER 1)
        set(ca_name "${ARGV1}")
    endif()
    set(ZENTROVA_LOCAL_CA "${dir}/ca.pem" PARENT_SCOPE)
    set(ZENTROVA_LOCAL_CERT "${dir}/server.pem" PARENT_SCOPE)
    set(ZENTROVA_LOCAL_KEY "${dir}/server.key" PARENT_SCOPE)
    if(EXISTS "${dir}/server.pem" AND EXISTS "${dir}/server.key" AND EXISTS "${dir}/ca.pem")
        return()
    endif()
    find_program(OPENSSL openssl REQUIRED)
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${dir}/server.ext"
        "basicConstraints=CA:FALSE\n"
        "keyUsage=digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    set(steps
        "req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=${ca_name} -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
        "req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout server.key -out server.csr"
        "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -extfile server.ext -out server.pem")
    foreach(step IN LISTS steps)
        separate_arguments(args UNIX_COMMAND "${step}")
        execute_process(COMMAND "${OPENSSL}" ${args} WORKING_DIRECTORY "${dir}"
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "openssl failed making the local certificates (${step})")
        endif()
    endforeach()
endfunction()
