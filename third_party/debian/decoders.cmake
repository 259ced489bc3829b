# The image decoders of a Windows build, for gridleaf-measure: zlib, libpng,
# libjpeg-turbo and libtiff, made from the Debian source packages beside
# this file by build.cmake, as static libraries in the build folder, and
# found there by find_package as ZLIB::ZLIB, PNG::PNG, JPEG::JPEG and
# TIFF::TIFF.  Windows has none to link, and Debian builds none for it.
# Included from the top of a build whose toolchain file names Debian's
# cross compiler; GRIDLEAF_DECODERS_DIR, if set, is where they are made.
set(GRIDLEAF_DECODERS_DIR ${PROJECT_BINARY_DIR}/debian-decoders
    CACHE PATH "Where a Windows build makes the image decoders from Debian's sources")
set(gridleaf_decoders_prefix ${GRIDLEAF_DECODERS_DIR}/prefix)

# The toolchain file as CMake takes it: a relative one is the build
# folder's, else the source's.
set(gridleaf_toolchain ${CMAKE_TOOLCHAIN_FILE})
if(NOT IS_ABSOLUTE "${gridleaf_toolchain}")
  if(EXISTS ${CMAKE_BINARY_DIR}/${gridleaf_toolchain})
    set(gridleaf_toolchain ${CMAKE_BINARY_DIR}/${gridleaf_toolchain})
  else()
    set(gridleaf_toolchain ${CMAKE_SOURCE_DIR}/${gridleaf_toolchain})
  endif()
endif()
if(NOT EXISTS "${gridleaf_toolchain}")
  message(FATAL_ERROR "The decoders are built with a toolchain file (cmake/mingw-w64-x86_64.cmake), "
                      "and this build has none")
endif()

# They take a minute or two to build, so a configure builds them again only
# when what makes them has changed: the build (which holds each package's
# sum), the toolchain or the compiler.
set(gridleaf_decoders_key "${CMAKE_CXX_COMPILER_VERSION}")
get_filename_component(gridleaf_toolchain_dir ${gridleaf_toolchain} DIRECTORY)
foreach(file ${CMAKE_CURRENT_LIST_DIR}/build.cmake ${gridleaf_toolchain} ${gridleaf_toolchain_dir}/static-cross.cmake)
  if(EXISTS ${file})
    file(SHA256 ${file} sum)
    string(APPEND gridleaf_decoders_key " ${sum}")
  endif()
endforeach()
set(gridleaf_decoders_stamp ${gridleaf_decoders_prefix}/made-by.txt)
set(gridleaf_decoders_made "")
if(EXISTS ${gridleaf_decoders_stamp})
  file(READ ${gridleaf_decoders_stamp} gridleaf_decoders_made)
endif()
if(NOT gridleaf_decoders_made STREQUAL gridleaf_decoders_key)
  message(STATUS "Building the image decoders from Debian's sources in ${GRIDLEAF_DECODERS_DIR}")
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  if(NOT jobs)
    set(jobs 2)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTOOLCHAIN=${gridleaf_toolchain} -DWORK=${GRIDLEAF_DECODERS_DIR}/work
            -DPREFIX=${gridleaf_decoders_prefix} -DJOBS=${jobs} -P ${CMAKE_CURRENT_LIST_DIR}/build.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The image decoders could not be built from Debian's sources (see above)")
  endif()
  file(WRITE ${gridleaf_decoders_stamp} "${gridleaf_decoders_key}")
endif()

# Found there first, and nowhere but there and the cross compiler's own.
list(PREPEND CMAKE_FIND_ROOT_PATH ${gridleaf_decoders_prefix})
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
# A static libtiff needs what it was built with; FindTIFF does not say so.
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)
