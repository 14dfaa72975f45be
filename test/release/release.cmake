# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The release tooling's unit tests (release/tool), on small fixtures of
# their own: maps of each linker, copyright files without the paragraphs
# they should have, a machine without dpkg-query.
az_require_for_tests(AZ_PYTHON "Python 3.9 or later" python3)
add_test(NAME release_tooling_unit_tests
  COMMAND ${AZ_PYTHON} -m unittest discover -s ${CMAKE_CURRENT_LIST_DIR} -p test_release_tooling.py -v)
set_tests_properties(release_tooling_unit_tests PROPERTIES ENVIRONMENT PYTHONPATH=${PROJECT_SOURCE_DIR})
