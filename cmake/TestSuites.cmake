# CTest tests made from a GoogleTest program's test suites.
#
# tavrel_add_test_suites(TARGET [ONE_PER_PROCESS suite...] [TIMEOUT seconds])
#
# Each test suite of the program (gtest's TestSuite, "Jobs/PrnDigests" for a
# parameterised one) is one CTest test, named after the suite and running the
# program with --gtest_filter=Suite.*: under the sanitizers a process start
# costs more than most test cases, so a suite's cases share one process. A
# suite listed in ONE_PER_PROCESS has one CTest test per case instead
# ("Suite.Case"), for cases that need a process of their own (e.g. state a
# process decides once, at its first log line).
#
# The suites are listed when CTest starts, from the program as built (the
# list is made again whenever the program is newer than it), like
# gtest_discover_tests' PRE_TEST mode. A program that cannot list its tests
# gives one failing test named <TARGET>_LIST_FAILED.

set(TAVREL_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

function(tavrel_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "ONE_PER_PROCESS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(include_file ${dir}/${target}_suites_include.cmake)
  set(list_file ${dir}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(_program [==[$<TARGET_FILE:${target}>]==])
set(_list [==[${list_file}]==])
if(EXISTS \"\${_program}\")
  if(NOT EXISTS \"\${_list}\" OR NOT \"\${_list}\" IS_NEWER_THAN \"\${_program}\" OR
     NOT \"\${_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${TAVREL_TEST_SUITES_SCRIPT}]==])
    tavrel_list_test_suites(\"\${_program}\" \"\${_list}\" [==[${target}]==] [==[${dir}]==] ${arg_TIMEOUT}
      [==[${arg_ONE_PER_PROCESS}]==])
  endif()
  include(\"\${_list}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
