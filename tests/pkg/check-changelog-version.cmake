# Fails unless the top entry of the Debian changelog carries the project's
# version. Run as: cmake -DCHANGELOG=path -DVERSION=x.y.z -P this-file
file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
if(NOT top MATCHES "^dirpad \\(([^)]+)\\) ")
  message(FATAL_ERROR "no version in the first line of ${CHANGELOG}: '${top}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog has ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
