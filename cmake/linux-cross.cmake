# Cross-build the Linux tool for a processor with Debian's g++ and its
# cross compilers, linked statically: a program that needs no shared
# library and no loader, so that it runs on any Linux of that processor.
# IDSCAN_LINUX_ARCH (x86_64, i686, aarch64, armhf, s390x, ppc64el or
# riscv64, set by the preset) picks the toolchain; the tests run under
# qemu-user with no library prefix, which shows that nothing else is needed.
set(CMAKE_SYSTEM_NAME Linux)
# try_compile projects read this file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES IDSCAN_LINUX_ARCH)
# Each processor: its GNU triplet, its name as the kernel gives it, its
# qemu-user, and how it links: static-pie, so that the kernel places the
# program at a random address, where Debian's C library for it has the
# start-up code for that (rcrt1.o); plainly static elsewhere
# (docs/design.md says why).
set(arch_x86_64 x86_64-linux-gnu x86_64 x86_64 -static-pie)
set(arch_i686 i686-linux-gnu i686 i386 -static-pie)
set(arch_aarch64 aarch64-linux-gnu aarch64 aarch64 -static-pie)
set(arch_armhf arm-linux-gnueabihf armv7l arm -static)
set(arch_s390x s390x-linux-gnu s390x s390x -static)
set(arch_ppc64el powerpc64le-linux-gnu ppc64le ppc64le -static)
set(arch_riscv64 riscv64-linux-gnu riscv64 riscv64 -static)
if(NOT DEFINED arch_${IDSCAN_LINUX_ARCH})
  message(FATAL_ERROR "IDSCAN_LINUX_ARCH: no processor '${IDSCAN_LINUX_ARCH}'")
endif()
list(GET arch_${IDSCAN_LINUX_ARCH} 0 triplet)
list(GET arch_${IDSCAN_LINUX_ARCH} 1 CMAKE_SYSTEM_PROCESSOR)
list(GET arch_${IDSCAN_LINUX_ARCH} 2 qemu)
list(GET arch_${IDSCAN_LINUX_ARCH} 3 link)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
if(link STREQUAL "-static-pie")
  set(CMAKE_C_FLAGS_INIT -fPIE)
  set(CMAKE_CXX_FLAGS_INIT -fPIE)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT ${link})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu})
