# Build the Linux tool for this machine with musl (musl-tools' musl-gcc,
# which points gcc at musl's headers and libraries), linked statically.
# musl-gcc knows no static-pie: its start-up file does not relocate the
# program itself. It brings no C++ library, and the program needs none.
set(CMAKE_CXX_COMPILER musl-gcc)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
