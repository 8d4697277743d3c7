# kit.cmake - the target `vora_kit`: everything a user of the kit runs (the
# two programs, the tools of tools/ and the kit files built from kit/), and
# nothing of the test suite.  `make demo`, `make install` and `make package`
# build this target only, so that none of them needs GoogleTest or waits for
# the tests to compile.
#
# Included at the end of the top-level CMakeLists.txt, when every directory
# has been read.

# The targets of a directory and of every directory below it.
function(vora_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vora_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(vora_kit_parts contract_program person_program)
vora_targets_below(${CMAKE_SOURCE_DIR}/tools tool_targets)
foreach(t ${tool_targets})
  get_target_property(type ${t} TYPE)
  get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
  if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT excluded)
    list(APPEND vora_kit_parts ${t})
  endif()
endforeach()
add_custom_target(vora_kit)
add_dependencies(vora_kit ${vora_kit_parts})
