# Checks the labels and environment variables that the tests of a few
# programs carry, as CTest lists them: programs added under tests/ and
# outside it, with one label and with several. A program this build has not
# made is passed over.
#   cmake -DCTEST=ctest -DBUILD_DIR=build -P check_test_properties.cmake
cmake_minimum_required(VERSION 3.20)

# program, then its labels, then the names of its environment's variables,
# each a list with commas.
set(expected
  "lifecycle_tests|threads|SPECTREL2_SOURCE_DIR"
  "render_command_tests||SPECTREL2_SOURCE_DIR"
  "gst_element_tests|gst|SPECTREL2_SOURCE_DIR,LSAN_OPTIONS"
  "gst_thread_tests|gst,threads|SPECTREL2_SOURCE_DIR,LSAN_OPTIONS"
  "python_frame_stream_tests|python|SPECTREL2_SOURCE_DIR")

execute_process(COMMAND ${CTEST} --show-only=json-v1 WORKING_DIRECTORY ${BUILD_DIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest cannot list the tests")
endif()

set(failures "")
string(JSON count LENGTH "${listing}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON test GET "${listing}" tests ${i})
  string(JSON command ERROR_VARIABLE none GET "${test}" command 0)
  get_filename_component(program "${command}" NAME)
  foreach(entry ${expected})
    string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" fields "${entry}")
    if(NOT program STREQUAL CMAKE_MATCH_1)
      continue()
    endif()
    string(REPLACE "," ";" labels_wanted "${CMAKE_MATCH_2}")
    string(REPLACE "," ";" variables_wanted "${CMAKE_MATCH_3}")
    set(labels "")
    set(variables "")
    string(JSON properties_count ERROR_VARIABLE none LENGTH "${test}" properties)
    if(properties_count)
      math(EXPR properties_last "${properties_count} - 1")
      foreach(p RANGE ${properties_last})
        string(JSON name GET "${test}" properties ${p} name)
        if(name STREQUAL "LABELS" OR name STREQUAL "ENVIRONMENT")
          string(JSON values_count LENGTH "${test}" properties ${p} value)
          math(EXPR values_last "${values_count} - 1")
          foreach(v RANGE ${values_last})
            string(JSON value GET "${test}" properties ${p} value ${v})
            if(name STREQUAL "LABELS")
              list(APPEND labels "${value}")
            else()
              string(REGEX REPLACE "=.*" "" value "${value}")
              list(APPEND variables "${value}")
            endif()
          endforeach()
        endif()
      endforeach()
    endif()
    string(JSON name GET "${test}" name)
    if(NOT labels STREQUAL labels_wanted)
      string(APPEND failures "${name} (${program}): labels '${labels}', not '${labels_wanted}'\n")
    endif()
    if(NOT variables STREQUAL variables_wanted)
      string(APPEND failures "${name} (${program}): environment '${variables}', not '${variables_wanted}'\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
