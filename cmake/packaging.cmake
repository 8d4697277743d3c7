# packaging.cmake - `make package`: a Debian package of the installed kit,
# laid out by the install rules of cmake/install.cmake (programs and tools,
# the sample kit in share/vora/kit, the manual pages, the guide, the
# copyright file and the changelog).  `make package` checks it with lintian.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORA kit maintainers")
set(CPACK_PACKAGE_CONTACT "VORA kit maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Validators for the staff returns of higher-education institutions")
set(CPACK_PACKAGE_DESCRIPTION
    "The programs 81047 (contract record) and 81046 (person record) check a staff
return line by line against the rules of its record and write an error report,
an information file and, on request, the institution's control file. The
package holds the programs, the kit's tools (working directories, sample
returns, message catalogues), a sample kit of reference lists and rule lists
in /usr/share/vora/kit, the manual pages and the guide.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
find_program(VORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
