# windows_zip.cmake - the target vora_windows_zip of the Windows build
# (`make windows`): build/windows/vora-kit-<version>-win64.zip with the
# three programs, the kit files, the README and the manual pages as text
# (see windows_zip.sh).  Included at the end of the top-level CMakeLists.txt
# when the build is for Windows.
set(vora_zip ${CMAKE_BINARY_DIR}/vora-kit-${PROJECT_VERSION}-win64.zip)
file(GLOB vora_zip_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
set(kit ${CMAKE_SOURCE_DIR}/kit)
set(built ${CMAKE_BINARY_DIR}/kit)
set(vora_zip_kit
  ${kit}/81047va.csv ${kit}/81046va.csv ${kit}/81047rl.csv ${kit}/81046rl.csv
  ${kit}/veldcode.csv ${kit}/postcode.csv
  ${built}/81047.bin ${built}/81046.bin ${built}/sample-contract.csv ${built}/sample-person.csv)
add_custom_command(
  OUTPUT ${vora_zip}
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/windows_zip.sh ${vora_zip} ${CMAKE_SOURCE_DIR}/README.md
          $<TARGET_FILE:contract_program> $<TARGET_FILE:person_program> $<TARGET_FILE:vora>
          -- ${vora_zip_kit} -- ${vora_zip_pages}
  DEPENDS contract_program person_program vora kit_files ${vora_zip_pages}
          ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/windows_zip.sh
  COMMENT "Zipping the Windows kit vora-kit-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_custom_target(vora_windows_zip ALL DEPENDS ${vora_zip})
# The kit files are made in tools/ (kit_files).
add_dependencies(vora_windows_zip kit_files)

# Helpers of the end-to-end table under Wine (tests/windows), not part of
# the zip: one holds a file open as a program that shows it would, the other
# checks the Windows side of the platform layer.
add_executable(vora_hold_open EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/windows/hold_open.cpp)
set_target_properties(vora_hold_open PROPERTIES OUTPUT_NAME hold_open
                                                RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_executable(vora_platform_check EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/windows/platform_check.cpp)
target_link_libraries(vora_platform_check PRIVATE vora_engine)
set_target_properties(vora_platform_check PROPERTIES OUTPUT_NAME platform_check
                                                    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
