# Cross build for arm64 on an amd64 Debian 12 with Debian's cross compiler and the arm64 Qt
# packages installed beside the amd64 ones (multiarch). Qt's build tools (moc, rcc, qmlcachegen…)
# run from the amd64 packages; programs built here run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")

find_program(ZENTROVA_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(ZENTROVA_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${ZENTROVA_QEMU_AARCH64}")
endif()

set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
