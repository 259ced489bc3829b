# Builds one probe for each header in INTERNAL and CHIEF, a file that only
# includes it, compiled as a user of the libraries is (header_probe_NAME in
# tests/CMakeLists.txt): every internal header must not be found, and every
# chief header must be.
#   cmake -DBUILD_DIR=... -DINTERNAL=a.h;b.h -DCHIEF=c.h -P header_probes.cmake
cmake_minimum_required(VERSION 3.20)
set(faults "")
foreach(header IN LISTS INTERNAL CHIEF)
  string(MAKE_C_IDENTIFIER ${header} probe)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target header_probe_${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(header IN_LIST INTERNAL)
    # g++ says "No such file", clang++ "file not found".
    if(status EQUAL 0 OR NOT out MATCHES "${header}[^\n]*(No such file|not found)")
      list(APPEND faults "the internal ${header} is seen from outside its library")
    else()
      message(STATUS "ok: ${header} is not seen from outside its library")
    endif()
  elseif(NOT status EQUAL 0)
    list(APPEND faults "the chief header ${header} does not build from outside:\n${out}")
  else()
    message(STATUS "ok: ${header} is seen by the libraries' users")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
