# Runs one fuzz target for SECONDS over a fresh copy of its seed corpus, so the corpus in the source
# tree is never written; the grown corpus stays in WORK/corpus until the next run.
#   cmake -DFUZZER=<program> -DSEEDS=<seed folder> -DWORK=<folder> -DSECONDS=<n> [-DOPTIONS=<file>]
#         -P run_fuzz.cmake
# OPTIONS names a file of libFuzzer settings, "name = value" a line (for example max_len = 8192 or
# dict = download_fuzz.dict, a path relative to the file). A finding fails the run; the input that
# caused it is left in WORK/findings.
set(settings)
if(OPTIONS)
  get_filename_component(options_dir ${OPTIONS} DIRECTORY)
  file(STRINGS ${OPTIONS} lines REGEX "^[a-z_]+ *=")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z_]+) *= *(.*)$" _ "${line}")
    set(value "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "dict")
      set(value ${options_dir}/${value})
    endif()
    list(APPEND settings "-${CMAKE_MATCH_1}=${value}")
  endforeach()
endif()

file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
file(COPY ${SEEDS}/ DESTINATION ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -print_final_stats=1
          -artifact_prefix=${WORK}/findings/ ${settings} ${WORK}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} stopped with ${result}; the input is in ${WORK}/findings")
endif()
