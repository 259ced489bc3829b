# Builds the image decoders that gridleaf-measure reads scans with, zlib,
# libpng, libjpeg-turbo and libtiff, from the Debian 12 source packages kept
# beside this file, as static libraries for the machine of TOOLCHAIN, and
# puts each library, its public headers and Debian's copyright file in
# PREFIX/lib, PREFIX/include and PREFIX/copyright.  Windows has no such
# libraries to link, and Debian builds none for it.
#   cmake -DTOOLCHAIN=FILE -DWORK=DIR -DPREFIX=DIR [-DJOBS=N] -P third_party/debian/build.cmake
#
# The same sources give the same bytes in any folder, at any time: the
# packages are these files and no newer ones (the archive replaces a version
# with its security updates), the build folder is mapped out of the objects,
# ar writes no times, owners or modes (D), and libjpeg-turbo's build date is
# the one that Debian's own build takes, the package's changelog's.  Only
# the libraries are built: no tools, tests, shared libraries or SIMD
# assembler.
cmake_minimum_required(VERSION 3.21)  # file(COPY_FILE)
foreach(needed TOOLCHAIN WORK PREFIX)
  if(NOT ${needed})
    message(FATAL_ERROR "build.cmake needs -D${needed}=...")
  endif()
endforeach()
if(NOT JOBS)
  set(JOBS 2)
endif()
set(here ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(WORK ${WORK} ABSOLUTE)
get_filename_component(PREFIX ${PREFIX} ABSOLUTE)
get_filename_component(TOOLCHAIN ${TOOLCHAIN} ABSOLUTE)

# Each package: its .dsc and that file's SHA-256; dpkg-source checks the
# tarballs against the sums in the .dsc as it unpacks them, and applies
# Debian's patches.
set(packages zlib libpng libjpeg tiff)
set(zlib_dsc zlib_1.2.13.dfsg-1.dsc)
set(zlib_sha256 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8)
set(libpng_dsc libpng1.6_1.6.39-2+deb12u5.dsc)
set(libpng_sha256 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188)
set(libjpeg_dsc libjpeg-turbo_2.1.5-2.dsc)
set(libjpeg_sha256 d718ead0dfbcbc8523665c02a7f7152e31039ded641d022868722623bb3b486d)
set(tiff_dsc tiff_4.5.0-6+deb12u4.dsc)
set(tiff_sha256 b32082304d725936078d687303fcf771c9ecf738b505f9a66a29e8ba282c8615)

# What each builds (a target of its own CMake build), the library as it
# comes out and as it is installed, and the public headers, from the
# source (src/) or the build (build/).  Each later package is given the
# earlier ones' files, never a search that could find something else.
set(zlib_options "")
set(zlib_target zlibstatic)
set(zlib_library libzlibstatic.a libz.a)
set(zlib_headers src/zlib.h build/zconf.h)

set(with_zlib -DZLIB_INCLUDE_DIR=${PREFIX}/include -DZLIB_LIBRARY=${PREFIX}/lib/libz.a)
set(libpng_options -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF ${with_zlib})
set(libpng_target png_static)
set(libpng_library libpng16.a libpng16.a)
set(libpng_headers src/png.h src/pngconf.h build/pnglibconf.h)

set(libjpeg_options -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF)
set(libjpeg_target jpeg-static)
set(libjpeg_library libjpeg.a libjpeg.a)
set(libjpeg_headers src/jpeglib.h src/jmorecfg.h src/jerror.h build/jconfig.h)

# TIFF's own codecs and zlib's and JPEG's, which scanners write; none of the
# other libraries it can use.
set(tiff_options -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
    -Dcxx=OFF -Dtiff-opengl=OFF -Dsphinx=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF
    -Dlibdeflate=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF ${with_zlib}
    -DJPEG_INCLUDE_DIR=${PREFIX}/include -DJPEG_LIBRARY=${PREFIX}/lib/libjpeg.a)
set(tiff_target tiff)
set(tiff_library libtiff/libtiff.a libtiff.a)
set(tiff_headers src/libtiff/tiff.h src/libtiff/tiffvers.h src/libtiff/tiffio.h build/libtiff/tiffconf.h)

# Runs a step, its output in WORK/logs/NAME.log; a failure ends the build
# with the log's last lines.
function(run_step name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_FILE ${WORK}/logs/${name}.log ERROR_FILE ${WORK}/logs/${name}.log)
  if(NOT status EQUAL 0)
    file(READ ${WORK}/logs/${name}.log log)
    string(LENGTH "${log}" length)
    math(EXPR from "${length} - 1500")
    if(from LESS 0)
      set(from 0)
    endif()
    string(SUBSTRING "${log}" ${from} -1 last)
    message(FATAL_ERROR "${name} failed (${status}); the end of ${WORK}/logs/${name}.log:\n${last}")
  endif()
endfunction()

foreach(tool dpkg-source dpkg-parsechangelog)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "Building the decoders needs ${tool} (Debian: dpkg-dev)")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK} ${PREFIX})
file(MAKE_DIRECTORY ${WORK}/logs ${PREFIX}/lib ${PREFIX}/include ${PREFIX}/copyright)
foreach(package IN LISTS packages)
  set(dsc ${here}/${${package}_dsc})
  file(SHA256 ${dsc} sum)
  if(NOT sum STREQUAL ${package}_sha256)
    message(FATAL_ERROR "${dsc} is not the file this build was made for: its SHA-256 is ${sum}, "
                        "not ${${package}_sha256}")
  endif()
  set(src ${WORK}/${package}/src)
  set(build ${WORK}/${package}/build)
  file(MAKE_DIRECTORY ${WORK}/${package})
  run_step(${package}-unpack ${found_dpkg-source} --no-copy -x ${dsc} ${src})

  # As dpkg-buildpackage does: the package's time is its changelog's.
  execute_process(COMMAND ${found_dpkg-parsechangelog} -l ${src}/debian/changelog -S Timestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  run_step(${package}-configure ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
    ${CMAKE_COMMAND} -S ${src} -B ${build} -G "Unix Makefiles"
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${PREFIX}
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=${WORK}=. -ffile-prefix-map=${PREFIX}=."
    "-DCMAKE_C_ARCHIVE_CREATE=<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>"
    "-DCMAKE_C_ARCHIVE_APPEND=<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>"
    "-DCMAKE_C_ARCHIVE_FINISH=<CMAKE_RANLIB> -D <TARGET>"
    ${${package}_options})
  run_step(${package}-build ${CMAKE_COMMAND} --build ${build} --target ${${package}_target} --parallel ${JOBS})

  list(GET ${package}_library 0 built)
  list(GET ${package}_library 1 installed)
  file(COPY_FILE ${build}/${built} ${PREFIX}/lib/${installed})
  foreach(header IN LISTS ${package}_headers)
    get_filename_component(name ${header} NAME)
    file(COPY_FILE ${WORK}/${package}/${header} ${PREFIX}/include/${name})
  endforeach()
  # Their licences ask for their notices beside a program built with them:
  # Debian's copyright file of each package holds them all.
  file(COPY_FILE ${src}/debian/copyright ${PREFIX}/copyright/${package}.txt)
endforeach()
