# targets.cmake - the fuzz targets of tests/fuzz (libFuzzer), built only when
# VORA_FUZZ is ON and the compiler is clang; tests/fuzz/run.sh (make fuzz)
# configures such a build in build/fuzz and runs every target.
#
# In a fuzz build the engine and the rule sets are compiled with coverage
# instrumentation and the address and undefined-behaviour sanitizers, and
# every program that links the engine links the sanitizer runtimes.
option(VORA_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)
if(NOT VORA_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "VORA_FUZZ needs clang (found ${CMAKE_CXX_COMPILER_ID}); no fuzz targets")
  return()
endif()

set(VORA_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
foreach(lib vora_engine contract_rules person_rules vora_report vora_report_page)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE ${VORA_FUZZ_FLAGS})
  endif()
endforeach()
target_link_options(vora_engine INTERFACE -fsanitize=address,undefined)

# The pieces the targets share: the scratch directory, the small record, and
# the line harness and fixture lists of the ordinary tests (which need
# nothing but the engine).
add_library(fuzz_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_support.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/support/line_harness.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/support/fixture_lists.cpp)
target_include_directories(fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/engine ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
                                               ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(fuzz_support PUBLIC vora_engine)
target_compile_options(fuzz_support PRIVATE ${VORA_FUZZ_FLAGS})

# One target per source tests/fuzz/<name>.cpp; the arguments after the name
# are libraries it needs, and a target whose library is missing is left out.
set(VORA_FUZZ_TARGET_NAMES "")
function(vora_fuzz_target name)
  foreach(dep ${ARGN})
    if(NOT TARGET ${dep})
      message(STATUS "Fuzz target ${name} left out: no ${dep}")
      return()
    endif()
  endforeach()
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp)
  target_compile_options(${name} PRIVATE ${VORA_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE fuzz_support ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(VORA_FUZZ_TARGET_NAMES ${VORA_FUZZ_TARGET_NAMES} ${name} PARENT_SCOPE)
endfunction()

vora_fuzz_target(fuzz_split)
vora_fuzz_target(fuzz_dates)
vora_fuzz_target(fuzz_checks)
vora_fuzz_target(fuzz_ini)
vora_fuzz_target(fuzz_catalogue)
vora_fuzz_target(fuzz_reference)
vora_fuzz_target(fuzz_contract_line contract_rules)
vora_fuzz_target(fuzz_person_line person_rules)
vora_fuzz_target(fuzz_report vora_report contract_rules)

add_custom_target(fuzz_targets DEPENDS ${VORA_FUZZ_TARGET_NAMES})
string(REPLACE ";" "\n" VORA_FUZZ_TARGET_LINES "${VORA_FUZZ_TARGET_NAMES}")
file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${VORA_FUZZ_TARGET_LINES}\n")
