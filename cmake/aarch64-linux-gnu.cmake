# Cross-builds a statically linked 64-bit ARM Linux gridleaf with Debian's
# g++-aarch64-linux-gnu, to run under qemu-aarch64:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(gridleaf_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/static-cross.cmake)
