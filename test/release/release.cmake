# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The release tooling's unit tests (release/tool), on small fixtures of
# their own: maps of each linker, copyright files without the paragraphs
# or holders that the table of components quotes, a map with an object
# that no component claims, a machine without dpkg-query. They read the
# copyright files with python3-debian.
az_find_python_with(AZ_DEBIAN_PYTHON debian "Debian's data formats" python3-debian)
add_test(NAME release_tooling_unit_tests
  COMMAND ${AZ_DEBIAN_PYTHON} -m unittest discover -s ${CMAKE_CURRENT_LIST_DIR} -p test_release_tooling.py -v)
set_tests_properties(release_tooling_unit_tests PROPERTIES ENVIRONMENT PYTHONPATH=${PROJECT_SOURCE_DIR})
