# Cross-builds a statically linked s390x Linux gridleaf, a big-endian
# machine, with Debian's g++-s390x-linux-gnu, to run under qemu-s390x:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(gridleaf_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/static-cross.cmake)
