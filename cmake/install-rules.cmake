# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What `cmake --install` puts under its prefix, in components:
#   az_Runtime  bin/az (bin/az.exe)
#   az_Documentation  README
#   az_ManualPage  the manual page az(1)
#   az_Development  lib/cmake/az: azConfig.cmake and azConfigVersion.cmake,
#               so that find_package(az) finds the installed az
#   az_License  LICENSE
# and, left out of a plain install, what only the .deb takes:
#   az_DebianRuntime  lib/az/bin/az: the .deb's az, in a folder of its own,
#               which the .deb offers as /usr/bin/az through Debian's
#               alternatives, so that it installs beside another package
#               that owns /usr/bin/az
#   az_DebianManualPage  lib/az/share/man/man1/az.1.gz: its manual page,
#               which the alternative offers as az(1) beside /usr/bin/az
#   az_DebianDevelopment  lib/az/cmake: the CMake package of that az
#   az_Debian   the copyright file in Debian's format (az's own),
#               changelog.gz and the lintian overrides
# The manual page is made with az, so any build of az can be installed.
# The notices of the code of others that the linker put into az are made
# by the release (release/tool), from the linker's map: it puts NOTICES
# beside LICENSE in each package and the components' notices into the
# .deb's copyright file. A plain install has README and LICENSE.

if(WIN32)
  set(doc_dir .)
else()
  set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(TARGETS az EXPORT azTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT az_Runtime)
install(FILES README.md DESTINATION ${doc_dir} COMPONENT az_Documentation)
install(FILES LICENSE DESTINATION ${doc_dir} COMPONENT az_License)

# find_package(az 1.0) gives the imported executable az::az.
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/az)
# A program serves a consumer of any pointer size: the version file checks no architecture.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/azConfigVersion.cmake COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
install(EXPORT azTargets NAMESPACE az:: FILE azConfig.cmake DESTINATION ${package_dir} COMPONENT az_Development)
install(FILES ${PROJECT_BINARY_DIR}/azConfigVersion.cmake DESTINATION ${package_dir} COMPONENT az_Development)
if(NOT WIN32)
  install(TARGETS az EXPORT azDebianTargets RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/az/bin
    COMPONENT az_DebianRuntime EXCLUDE_FROM_ALL)
  # In az's own folder too, where find_package looks (<prefix>/lib/<name>*/cmake).
  install(EXPORT azDebianTargets NAMESPACE az:: FILE azConfig.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/az/cmake
    COMPONENT az_DebianDevelopment EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_BINARY_DIR}/azConfigVersion.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/az/cmake
    COMPONENT az_DebianDevelopment EXCLUDE_FROM_ALL)
endif()

if(NOT WIN32)
  # Debian asks for manual pages and changelogs compressed with gzip -9n,
  # which keeps no name or time in the file.
  find_program(AZ_GZIP gzip REQUIRED)
  # The manual page names az's version in its header and footer.
  configure_file(man/az.1.in ${PROJECT_BINARY_DIR}/az.1 @ONLY)
  foreach(source ${PROJECT_BINARY_DIR}/az.1 ${PROJECT_SOURCE_DIR}/release/debian/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${name}.gz
      COMMAND ${AZ_GZIP} -9n -c ${source} > ${name}.gz
      DEPENDS ${source}
      VERBATIM)
  endforeach()
  add_custom_target(compressed-docs ALL DEPENDS ${PROJECT_BINARY_DIR}/az.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
  add_dependencies(az compressed-docs)
  install(FILES ${PROJECT_BINARY_DIR}/az.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT az_ManualPage)
  # The .deb's manual page stands beside its az, and az(1) is a link of the alternative, like /usr/bin/az.
  install(FILES ${PROJECT_BINARY_DIR}/az.1.gz DESTINATION ${CMAKE_INSTALL_LIBDIR}/az/share/man/man1
    COMPONENT az_DebianManualPage EXCLUDE_FROM_ALL)

  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz release/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT az_Debian EXCLUDE_FROM_ALL)
  install(FILES release/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME az
    COMPONENT az_Debian EXCLUDE_FROM_ALL)
endif()

# What the .deb holds, each component installed into the release's stage by itself (scripts/package.sh).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(AZ_DEBIAN_COMPONENTS az_DebianRuntime az_Documentation az_DebianManualPage az_DebianDevelopment az_Debian)
endif()
