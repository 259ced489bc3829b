# The Windows zip, made from a Windows build by `cpack -G ZIP`: in one
# folder, gridleaf.exe (static, needing no DLL beside it), the licence, a
# short README for Windows users and the manual page as text, all with
# Windows' line ends, and the six pages as PDFs ready to print at actual
# size, for a user who has no way to make one.  The pages come from
# GRIDLEAF_PAGES_FROM, a gridleaf of the same source that runs here, by the
# documents' own route, img2pdf at 600 dpi.
if(NOT WIN32)
  message(FATAL_ERROR "GRIDLEAF_ZIP is for a Windows build (cmake/mingw-w64-x86_64.cmake)")
endif()
if(NOT EXISTS "${GRIDLEAF_PAGES_FROM}")
  message(FATAL_ERROR "GRIDLEAF_ZIP needs GRIDLEAF_PAGES_FROM, a gridleaf that runs here, for its PDFs")
endif()
find_program(GRIDLEAF_IMG2PDF img2pdf)
find_program(GRIDLEAF_GROFF groff)
find_program(GRIDLEAF_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT GRIDLEAF_IMG2PDF OR NOT GRIDLEAF_GROFF OR NOT GRIDLEAF_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The Windows zip needs img2pdf, groff and strip-nondeterminism "
                      "(Debian: img2pdf, groff-base, strip-nondeterminism)")
endif()
# print_at_actual_size.py uses pikepdf, as img2pdf does: the Python that
# runs img2pdf has it.
file(STRINGS ${GRIDLEAF_IMG2PDF} shebang LIMIT_COUNT 1)
string(REGEX REPLACE "^#! *([^ ]+).*" "\\1" GRIDLEAF_PDF_PYTHON "${shebang}")
execute_process(COMMAND ${GRIDLEAF_PDF_PYTHON} -c "import pikepdf" RESULT_VARIABLE no_pikepdf
                OUTPUT_QUIET ERROR_QUIET)
if(no_pikepdf)
  message(FATAL_ERROR "The Windows zip needs pikepdf for ${GRIDLEAF_PDF_PYTHON} (Debian: python3-pikepdf)")
endif()

set(zip ${CMAKE_CURRENT_BINARY_DIR}/zip)
add_custom_command(OUTPUT ${zip}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/LICENSE -DTO=${zip}/LICENSE.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE crlf.cmake
  VERBATIM)
configure_file(windows/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY)
add_custom_command(OUTPUT ${zip}/README.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_BINARY_DIR}/README.txt -DTO=${zip}/README.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/README.txt crlf.cmake
  VERBATIM)
# The manual page as plain text: no bold or underline by overstriking, no
# terminal escapes.
add_custom_command(OUTPUT ${zip}/gridleaf.txt
  COMMAND ${GRIDLEAF_GROFF} -man -Tascii -P-c -P-b -P-u ${PROJECT_BINARY_DIR}/driver/gridleaf.1 > ${zip}/gridleaf.man
  COMMAND ${CMAKE_COMMAND} -DFROM=${zip}/gridleaf.man -DTO=${zip}/gridleaf.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/driver/gridleaf.1 crlf.cmake
  VERBATIM)

# The six pages: PAPER, its option, and for each pattern its number and name.
# Each PDF's page is its paper's exact size, as img2pdf makes it when told
# the paper: A4 is 595.28 x 841.89 points, where the page's pixels at
# 600 dpi make 595.2 x 841.92, a size a print dialog may take for other
# paper.  The page's pixels sit centred on it, less than half a pixel from
# where they would be on a page of their own size, and render back as they
# are.
set(pages "")
foreach(paper letter a4)
  set(paper_option "")
  set(paper_size Letter)
  if(paper STREQUAL a4)
    set(paper_option -a4)
    set(paper_size A4)
  endif()
  foreach(pattern 1-grid 2-centre-line 3-corner-diagonals)
    string(REGEX MATCH "^[0-9]" number ${pattern})
    set(pdf ${zip}/${paper}-${pattern}.pdf)
    # img2pdf writes no date with --nodate, so that the same page makes the
    # same file; print_at_actual_size.py asks the print dialog for 100 %.
    add_custom_command(OUTPUT ${pdf}
      COMMAND ${GRIDLEAF_PAGES_FROM} ${paper_option} ${number} > ${pdf}.pbm
      COMMAND ${GRIDLEAF_IMG2PDF} -s 600dpi --pagesize ${paper_size} --nodate -o ${pdf}.img2pdf ${pdf}.pbm
      COMMAND ${GRIDLEAF_PDF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/print_at_actual_size.py ${pdf}.img2pdf ${pdf}
      COMMAND ${CMAKE_COMMAND} -E rm ${pdf}.pbm ${pdf}.img2pdf
      DEPENDS ${GRIDLEAF_PAGES_FROM} print_at_actual_size.py
      VERBATIM)
    list(APPEND pages ${pdf})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${zip}/measuring.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/docs/measuring.md -DTO=${zip}/measuring.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/measuring.md crlf.cmake
  VERBATIM)
set(texts ${zip}/LICENSE.txt ${zip}/README.txt ${zip}/gridleaf.txt ${zip}/measuring.txt)
add_custom_target(zip_files ALL DEPENDS ${texts} ${pages})

install(FILES ${texts} ${pages} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME gridleaf-${PROJECT_VERSION}-win64)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/zip_in_order.cmake)
