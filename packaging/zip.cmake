# The release's two zips, made from a Windows build by `cpack -G ZIP`, each
# in one folder.  The pages zip, for any computer: the six pages as PDFs
# ready to print at actual size, two more of the grid on both sides of a
# sheet, a README on printing them, the measuring guide and the licence, as
# text.  The Windows zip holds the same and gridleaf.exe (static, needing no
# DLL beside it) and its manual, in Windows' terms.  The texts have Windows'
# line ends, which every other system's editors read too.  The pages come
# from GRIDLEAF_PAGES_FROM, a gridleaf of the same source that runs here,
# by the documents' own route, img2pdf at 600 dpi.
if(NOT WIN32)
  message(FATAL_ERROR "GRIDLEAF_ZIP is for a Windows build (cmake/mingw-w64-x86_64.cmake)")
endif()
if(NOT EXISTS "${GRIDLEAF_PAGES_FROM}")
  message(FATAL_ERROR "GRIDLEAF_ZIP needs GRIDLEAF_PAGES_FROM, a gridleaf that runs here, for its PDFs")
endif()
find_program(GRIDLEAF_IMG2PDF img2pdf)
find_program(GRIDLEAF_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT GRIDLEAF_IMG2PDF OR NOT GRIDLEAF_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The zips need img2pdf and strip-nondeterminism (Debian: img2pdf, strip-nondeterminism)")
endif()
# print_at_actual_size.py uses pikepdf, as img2pdf does: the Python that
# runs img2pdf has it, and runs markdown_to_text.py too.
file(STRINGS ${GRIDLEAF_IMG2PDF} shebang LIMIT_COUNT 1)
string(REGEX REPLACE "^#! *([^ ]+).*" "\\1" GRIDLEAF_PDF_PYTHON "${shebang}")
execute_process(COMMAND ${GRIDLEAF_PDF_PYTHON} -c "import pikepdf" RESULT_VARIABLE no_pikepdf
                OUTPUT_QUIET ERROR_QUIET)
if(no_pikepdf)
  message(FATAL_ERROR "The zips need pikepdf for ${GRIDLEAF_PDF_PYTHON} (Debian: python3-pikepdf)")
endif()

set(zip ${CMAKE_CURRENT_BINARY_DIR}/zip)
add_custom_command(OUTPUT ${zip}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/LICENSE -DTO=${zip}/LICENSE.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE crlf.cmake
  VERBATIM)
# Each zip's README: how to print at actual size is the same text in both,
# docs/actual-size.md as a section of it, which the source's readers read
# as Markdown.
set(actual_size_md ${PROJECT_SOURCE_DIR}/docs/actual-size.md)
execute_process(COMMAND ${GRIDLEAF_PDF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/markdown_to_text.py --section
                        ${actual_size_md} ${CMAKE_CURRENT_BINARY_DIR}/actual-size.txt
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${CMAKE_CURRENT_BINARY_DIR}/actual-size.txt GRIDLEAF_ACTUAL_SIZE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${actual_size_md} markdown_to_text.py)
foreach(kind windows pages)
  configure_file(${kind}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/${kind}/README.txt @ONLY)
  add_custom_command(OUTPUT ${zip}/${kind}/README.txt
    COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_BINARY_DIR}/${kind}/README.txt -DTO=${zip}/${kind}/README.txt
            -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${kind}/README.txt crlf.cmake
    VERBATIM)
endforeach()
# The Windows zip's manual: the program in cmd's terms, not the Linux
# manual page, whose signals, limits and lp are not Windows'.
configure_file(windows/gridleaf.txt.in ${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf.txt @ONLY)
add_custom_command(OUTPUT ${zip}/gridleaf.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf.txt -DTO=${zip}/gridleaf.txt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf.txt crlf.cmake
  VERBATIM)

# gridleaf-measure.exe's manual, in the same terms, and the licences of
# the decoders it is linked with, which ask for their notices to go with it.
set(gridleaf_measure_files)
if(TARGET gridleaf-measure)
  file(STRINGS ${PROJECT_SOURCE_DIR}/scans/include/scans.h scan_limits REGEX "scan_most_(pixels|side_px) = ")
  foreach(limit pixels side_px)
    string(REGEX MATCH "scan_most_${limit} = ([0-9']+)" found "${scan_limits}")
    string(REPLACE "'" "," limit_text ${CMAKE_MATCH_1})
    string(TOUPPER ${limit} limit)
    set(GRIDLEAF_SCAN_MOST_${limit} ${limit_text})
  endforeach()
  configure_file(windows/gridleaf-measure.txt.in ${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf-measure.txt @ONLY)
  add_custom_command(OUTPUT ${zip}/gridleaf-measure.txt
    COMMAND ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf-measure.txt
            -DTO=${zip}/gridleaf-measure.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/windows/gridleaf-measure.txt crlf.cmake
    VERBATIM)
  list(APPEND gridleaf_measure_files ${zip}/gridleaf-measure.txt)
  foreach(library libjpeg libpng tiff zlib)
    add_custom_command(OUTPUT ${zip}/licences/${library}.txt
      COMMAND ${CMAKE_COMMAND} -DFROM=${GRIDLEAF_DECODERS_DIR}/prefix/copyright/${library}.txt
              -DTO=${zip}/licences/${library}.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
      DEPENDS ${GRIDLEAF_DECODERS_DIR}/prefix/copyright/${library}.txt crlf.cmake
      VERBATIM)
    list(APPEND gridleaf_licences ${zip}/licences/${library}.txt)
  endforeach()
endif()

# The pages: for each PDF, its name, the options of the page and how many
# times the page is in it: once, or twice for the two sides of a sheet.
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
  foreach(pattern 1-grid 2-centre-line 3-corner-diagonals 1-grid-two-sided)
    string(REGEX MATCH "^[0-9]" number ${pattern})
    set(pdf ${zip}/${paper}-${pattern}.pdf)
    set(files ${pdf}.pbm)
    if(pattern MATCHES "two-sided$")
      list(APPEND files ${pdf}.pbm)
    endif()
    # img2pdf writes no date with --nodate, so that the same page makes the
    # same file; print_at_actual_size.py asks the print dialog for 100 %,
    # and for both sides of the sheet where the page is there twice.
    add_custom_command(OUTPUT ${pdf}
      COMMAND ${GRIDLEAF_PAGES_FROM} ${paper_option} ${number} > ${pdf}.pbm
      COMMAND ${GRIDLEAF_IMG2PDF} -s 600dpi --pagesize ${paper_size} --nodate -o ${pdf}.img2pdf ${files}
      COMMAND ${GRIDLEAF_PDF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/print_at_actual_size.py ${pdf}.img2pdf ${pdf}
      COMMAND ${CMAKE_COMMAND} -E rm ${pdf}.pbm ${pdf}.img2pdf
      DEPENDS ${GRIDLEAF_PAGES_FROM} print_at_actual_size.py
      VERBATIM)
    list(APPEND pages ${pdf})
  endforeach()
endforeach()
# The measuring guide as plain text, its printing steps those of the PDFs.
add_custom_command(OUTPUT ${zip}/measuring.txt
  COMMAND ${GRIDLEAF_PDF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/markdown_to_text.py
          ${PROJECT_SOURCE_DIR}/docs/measuring.md ${zip}/measuring.md.txt
  COMMAND ${CMAKE_COMMAND} -DFROM=${zip}/measuring.md.txt -DTO=${zip}/measuring.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E rm ${zip}/measuring.md.txt
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/measuring.md markdown_to_text.py crlf.cmake
  VERBATIM)
add_custom_target(zip_files ALL DEPENDS ${zip}/LICENSE.txt ${zip}/windows/README.txt ${zip}/pages/README.txt
                                       ${zip}/gridleaf.txt ${zip}/measuring.txt ${pages}
                                       ${gridleaf_measure_files} ${gridleaf_licences})

# One zip a component, each holding one folder of its own name.
# gridleaf.exe is the Windows zip's, as is whatever else has no component.
foreach(kind win64 pages)
  set(gridleaf_${kind} gridleaf-${PROJECT_VERSION}-${kind})
endforeach()
install(FILES ${zip}/windows/README.txt ${zip}/LICENSE.txt ${zip}/gridleaf.txt ${zip}/measuring.txt ${pages}
              ${gridleaf_measure_files}
        DESTINATION ${gridleaf_win64} COMPONENT windows)
if(gridleaf_licences)
  install(FILES ${gridleaf_licences} DESTINATION ${gridleaf_win64}/licences COMPONENT windows)
endif()
install(FILES ${zip}/pages/README.txt ${zip}/LICENSE.txt ${zip}/measuring.txt ${pages}
        DESTINATION ${gridleaf_pages} COMPONENT pages)

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows pages)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME ${gridleaf_win64})
set(CPACK_ARCHIVE_PAGES_FILE_NAME ${gridleaf_pages})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/zip_in_order.cmake)
