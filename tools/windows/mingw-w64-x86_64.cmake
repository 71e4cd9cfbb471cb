# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain. The -posix compilers are
# the ones with std::thread and std::mutex, which Qt needs. Used to build Qt itself and, with
# ZENTROVA_QT_WIN set to the Qt prefix, the panel.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{ZENTROVA_QT_WIN})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{ZENTROVA_QT_WIN})
endif()
if(ZENTROVA_QT_WIN)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ZENTROVA_QT_WIN})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
