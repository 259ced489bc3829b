# Run by cpack once it has made the zip (CPACK_POST_BUILD_SCRIPTS), before
# it sums it.  cpack puts the files in the order the file system lists them,
# with the builder's user and group, so that two machines, or two users,
# make two zips; strip-nondeterminism, Debian's tool for this, sorts the
# files by name, and sets every time to SOURCE_DATE_EPOCH and every owner
# to root.
find_program(GRIDLEAF_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT GRIDLEAF_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The zips need strip-nondeterminism (Debian: strip-nondeterminism)")
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${GRIDLEAF_STRIP_NONDETERMINISM} --type zip --timestamp $ENV{SOURCE_DATE_EPOCH} ${zip}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
