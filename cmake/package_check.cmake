# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE, cmake/package.cmake). The program
# carries its installed data folder as configured (CMAKE_INSTALL_PREFIX/share/stakovin/): a
# package installing to another prefix would ship a program looking for its data in the wrong
# place when its own folder does not lead there, so such a build is refused.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_STK_INSTALL_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "this build is configured with CMAKE_INSTALL_PREFIX=${CPACK_STK_INSTALL_PREFIX}, "
                      "the package installs to ${CPACK_PACKAGING_INSTALL_PREFIX}: configure it with "
                      "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} (scripts/package does)")
endif()
