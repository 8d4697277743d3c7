# install.cmake - the install rules of the kit, used by `make install` and by
# `make package` (cpack):
#
#   bin/                                  81047, 81046 and the kit's tools
#   share/vora/kit/                       the sample kit: lists, rule lists,
#                                         catalogues, two sample returns
#   share/man/man1/*.1.gz                 every page of docs/, compressed
#   share/doc/vora/README.md              the guide, as it reads for the
#                                         installed kit
#   share/doc/vora/copyright, changelog.gz
#   share/doc/vora/vora-report-json.schema.json   the shape of vora report --json
#   share/doc/vora/vora-crosscheck.schema.json   the shape of crosscheck --json
#   share/doc/vora/vora-error.schema.json   the error document of a --json that failed
#   share/doc/vora/vora-inspect.schema.json, vora-explain.schema.json,
#   vora-show.schema.json                 the shapes of those commands' --json
#   share/bash-completion/completions/vora
#
# Included from tools/CMakeLists.txt, whose kit files it installs
# (VORA_KIT_SOURCE and kit_outputs).
include(GNUInstallDirs)
# Directories made by the install are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(vora_install_build ${CMAKE_BINARY_DIR}/install-files)

# The programs: the two validators and every executable of the tools whose
# name begins with "vora".  Decided when the whole tree has been read, so
# that tools added in directories below tools/ are found.
function(vora_install_programs)
  # Run in the top directory's scope: the directory modes are set again.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(programs contract_program person_program)
  vora_targets_below(${CMAKE_SOURCE_DIR}/tools tool_targets)
  foreach(t ${tool_targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^vora")
      list(APPEND programs ${t})
    endif()
  endforeach()
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vora_install_programs)

install(FILES
  ${VORA_KIT_SOURCE}/81047va.csv ${VORA_KIT_SOURCE}/81046va.csv
  ${VORA_KIT_SOURCE}/81047rl.csv ${VORA_KIT_SOURCE}/81046rl.csv
  ${VORA_KIT_SOURCE}/veldcode.csv ${VORA_KIT_SOURCE}/postcode.csv
  ${kit_outputs}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vora/kit)

# Compressed copies of the manual pages and the changelog (gzip -9n: the
# same bytes at every build), the installed guide and the completion file.
function(vora_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vora_install_build}/man
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1.new\" && mv \"$1.new\" \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

file(GLOB vora_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
set(vora_man_outputs)
foreach(page ${vora_man_pages})
  get_filename_component(name ${page} NAME)
  vora_gzip(${page} ${vora_install_build}/man/${name}.gz)
  list(APPEND vora_man_outputs ${vora_install_build}/man/${name}.gz)
endforeach()

vora_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${vora_install_build}/changelog.gz)

# The guide: README.md without the parts that concern the source tree, and
# with the parts written for the installed kit (see cmake/guide.awk).
add_custom_command(
  OUTPUT ${vora_install_build}/README.md
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vora_install_build}
  COMMAND sh -c "awk -f \"$0\" \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\""
          ${CMAKE_SOURCE_DIR}/cmake/guide.awk
          ${CMAKE_SOURCE_DIR}/README.md ${vora_install_build}/README.md
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/guide.awk
  VERBATIM)

add_custom_target(vora_install_files ALL
  DEPENDS ${vora_man_outputs} ${vora_install_build}/changelog.gz ${vora_install_build}/README.md)

install(FILES ${vora_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vora_install_build}/README.md ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
              ${vora_install_build}/changelog.gz
              ${CMAKE_SOURCE_DIR}/docs/vora-report-json.schema.json
              ${CMAKE_SOURCE_DIR}/docs/vora-crosscheck.schema.json
              ${CMAKE_SOURCE_DIR}/docs/vora-error.schema.json
              ${CMAKE_SOURCE_DIR}/docs/vora-inspect.schema.json
              ${CMAKE_SOURCE_DIR}/docs/vora-explain.schema.json
              ${CMAKE_SOURCE_DIR}/docs/vora-show.schema.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

file(GLOB vora_completion CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/vora/completion.bash)
if(vora_completion)
  install(FILES ${vora_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME vora)
endif()
