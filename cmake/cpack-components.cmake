# Read by CPack for each generator: the Debian package holds its copyright and changelog besides
# what every package holds.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
else()
  set(CPACK_COMPONENTS_ALL program)
endif()
