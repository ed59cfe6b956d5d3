# Cross-build the Linux tool for another processor with Debian's cross
# compilers; its tests run under qemu-user. IDSCAN_LINUX_ARCH (i686,
# aarch64 or s390x, set by the preset) picks the toolchain.
set(CMAKE_SYSTEM_NAME Linux)
# try_compile projects read this file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES IDSCAN_LINUX_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${IDSCAN_LINUX_ARCH})
set(triplet ${IDSCAN_LINUX_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
if(IDSCAN_LINUX_ARCH STREQUAL "i686")
  set(qemu qemu-i386)
else()
  set(qemu qemu-${IDSCAN_LINUX_ARCH})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet})
