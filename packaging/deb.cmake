# The Debian package, made from this build by `cpack -G DEB`: the program,
# its manual page, and the copyright and changelog that Debian's policy asks
# for, made from LICENSE and NEWS.md.  Files are compressed as the policy
# asks, with gzip -9n: no name or time stamp in them.
set(gridleaf_maintainer "the gridleaf authors <maintainers@users.noreply.c-seed-ec237a25.example>")

find_program(GRIDLEAF_GZIP gzip REQUIRED)
set(docs ${CMAKE_CURRENT_BINARY_DIR})
# Each program's manual page, gridleaf-measure's where it is built.
set(manuals ${PROJECT_BINARY_DIR}/driver/gridleaf.1)
if(TARGET gridleaf-measure)
  list(APPEND manuals ${PROJECT_BINARY_DIR}/measure/gridleaf-measure.1)
endif()
set(manuals_gz)
foreach(manual IN LISTS manuals)
  get_filename_component(name ${manual} NAME)
  add_custom_command(OUTPUT ${docs}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${manual} ${docs}/${name}
    COMMAND ${GRIDLEAF_GZIP} -9nf ${docs}/${name}
    DEPENDS ${manual}
    VERBATIM)
  list(APPEND manuals_gz ${docs}/${name}.gz)
endforeach()
add_custom_command(OUTPUT ${docs}/changelog.gz
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/debian_changelog.sh ${PROJECT_SOURCE_DIR}/NEWS.md ${gridleaf_maintainer}
          ${docs}/changelog
  COMMAND ${GRIDLEAF_GZIP} -9nf ${docs}/changelog
  DEPENDS debian_changelog.sh ${PROJECT_SOURCE_DIR}/NEWS.md
  VERBATIM)
add_custom_command(OUTPUT ${docs}/copyright
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/debian_copyright.sh ${PROJECT_SOURCE_DIR}/LICENSE ${docs}/copyright
  DEPENDS debian_copyright.sh ${PROJECT_SOURCE_DIR}/LICENSE
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${manuals_gz} ${docs}/changelog.gz ${docs}/copyright)

install(FILES ${manuals_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/copyright ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${gridleaf_maintainer})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION [=[
gridleaf draws a one-page printer test pattern on US Letter or A4 paper
and writes it as one binary PBM image on standard output: a calibration
grid with coordinate labels and a round target at the centre, a centre
line, or diagonals in from two corners.  Every pixel of the page is fixed,
so a printout can be measured against a ruler to check a printer's scale,
alignment and edges.
.
gridleaf-measure reads flatbed scans of a printout of the grid (PNG,
JPEG, TIFF or PNM) and gives the figures a ruler would: the scale across
and down, skew, squareness, the page's place on the sheet, and how far
the marks stray from a uniform scale, each with its uncertainty.]=])
# The libraries the program is linked with, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The road to paper; and the other routes, the print server and its test
# printer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "img2pdf, cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, cups-ipp-utils, graphicsmagick, imagemagick")
set(CPACK_STRIP_FILES ON)
