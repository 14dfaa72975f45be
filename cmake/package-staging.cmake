# Run by cpack on the staged files of each package before it is made. The
# Debian files stay out of the archives and LICENSE out of the .deb, whose
# copyright file holds it.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB unwanted ${staged}/*/share/doc/az/LICENSE)
else()
  file(GLOB unwanted ${staged}/share/doc/az/copyright ${staged}/share/doc/az/changelog.gz ${staged}/share/lintian)
endif()
if(unwanted)
  file(REMOVE_RECURSE ${unwanted})
endif()
