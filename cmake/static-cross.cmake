# What every cross-build shares: Debian's cross compiler for the target
# triple that the including toolchain file sets as gridleaf_triple, its
# libraries and headers only, and a static link so that the program runs
# with nothing of the target's beside it.
set(CMAKE_CXX_COMPILER ${gridleaf_triple}-g++)
# C for the libraries built from Debian's sources (third_party/debian).
set(CMAKE_C_COMPILER ${gridleaf_triple}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${gridleaf_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
