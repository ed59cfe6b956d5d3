# Cross-build a Windows console program with mingw-w64. IDSCAN_WINDOWS_ARCH
# (i686 or x86_64, set by the preset) picks the toolchain.
set(CMAKE_SYSTEM_NAME Windows)
# try_compile projects read this file again and need the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES IDSCAN_WINDOWS_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${IDSCAN_WINDOWS_ARCH})
set(triplet ${IDSCAN_WINDOWS_ARCH}-w64-mingw32)
# The POSIX-threads variant: its C++ runtime has std::mutex, which the
# tests' GoogleTest needs. Linked statically, it adds no DLL.
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
