# Compiles one probe for each header in INTERNAL and CHIEF, a file that only
# includes it, compiled as a user of the libraries is (header_probe_NAME in
# tests/CMakeLists.txt): every internal header must not be found, and every
# chief header must be.
#   cmake -DBUILD_DIR=... -DINTERNAL=a.h;b.h -DCHIEF=c.h -P header_probes.cmake
# Each probe's compile command is the build's own, from the build folder's
# compile_commands.json, run here with its object written beside the probe:
# one compiler run a header, where a build of the probe's target took the
# build tool a second to see that the libraries it links are up to date.
# A generator that writes no such file builds each probe's target instead.
cmake_minimum_required(VERSION 3.20)
set(commands "[]")
if(EXISTS ${BUILD_DIR}/compile_commands.json)
  file(READ ${BUILD_DIR}/compile_commands.json commands)
endif()
string(JSON count LENGTH "${commands}")

# compile(PROBE STATUS OUT): compiles the probe PROBE, its exit status in
# STATUS and what the compiler said in OUT.
function(compile probe status_var out_var)
  set(i 0)
  while(i LESS count)
    string(JSON file GET "${commands}" ${i} file)
    if(file MATCHES "/header_probes/${probe}\\.cpp$")
      string(JSON dir GET "${commands}" ${i} directory)
      string(JSON command GET "${commands}" ${i} command)
      separate_arguments(args UNIX_COMMAND "${command}")
      list(FIND args -o output)
      if(output EQUAL -1)
        message(FATAL_ERROR "the compile command of ${probe} names no object: ${command}")
      endif()
      math(EXPR output "${output} + 1")
      get_filename_component(probe_dir ${file} DIRECTORY)
      list(REMOVE_AT args ${output})
      list(INSERT args ${output} ${probe_dir}/${probe}.o)
      execute_process(COMMAND ${args} WORKING_DIRECTORY ${dir}
                      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
      set(${status_var} "${status}" PARENT_SCOPE)
      set(${out_var} "${out}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target header_probe_${probe}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(header IN LISTS INTERNAL CHIEF)
  string(MAKE_C_IDENTIFIER ${header} probe)
  compile(${probe} status out)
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
