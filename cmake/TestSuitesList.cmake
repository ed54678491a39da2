# Run by CTest (see TestSuites.cmake): lists a GoogleTest program's suites and
# writes the add_test() lines for them into LIST_FILE.
function(tavrel_list_test_suites program list_file target workdir timeout one_per_process)
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" TIMEOUT 120
    RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(WARNING "${program} --gtest_list_tests failed (${rc}): ${errors}")
    file(WRITE "${list_file}"
      "add_test([==[${target}_LIST_FAILED]==] [==[${program}]==] --gtest_list_tests)\n")
    return()
  endif()

  # "Suite." lines, each followed by its cases indented by two spaces; a
  # parameterised case or typed suite carries a "# ..." comment, dropped here
  # (its text may hold anything, list separators included).
  string(REGEX REPLACE "[ \t]+#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(out "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      # list(FIND) rather than if(IN_LIST): CTest reads this without policies.
      list(FIND one_per_process "${suite}" alone)
      if(alone EQUAL -1)
        string(APPEND out "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] TIMEOUT ${timeout})\n")
      endif()
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite AND NOT alone EQUAL -1)
      set(name "${suite}.${CMAKE_MATCH_1}")
      string(APPEND out "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${name}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] TIMEOUT ${timeout}"
        " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    endif()
  endforeach()
  file(WRITE "${list_file}" "${out}")
endfunction()
