# Cross-builds a 64-bit Windows gridleaf.exe with Debian's MinGW-w64, linked
# statically so that it runs with no DLLs beside it:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(gridleaf_triple x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER ${gridleaf_triple}-windres)
include(${CMAKE_CURRENT_LIST_DIR}/static-cross.cmake)
