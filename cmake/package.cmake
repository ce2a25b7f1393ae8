# The Debian package of the Linux program (scripts/package runs cpack with it):
# stakovin_<VERSION>_<arch>.deb, holding /usr/bin/stakovin and its data in /usr/share/stakovin/.
# The program finds its data there from its own folder (../share/stakovin/) and, failing that,
# at the data folder compiled in from CMAKE_INSTALL_PREFIX: so the package is made from a build
# configured with the prefix it installs to, /usr, and cpack refuses any other build
# (cmake/package_check.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stakovin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the stakovin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D box-stacking physics sandbox")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release build keeps its debugging information in build/; the package ships the program
# without it.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
set(CPACK_STK_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(STAKOVIN_MAINTAINER "stakovin developers <stakovin@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STAKOVIN_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description, under the summary line (CPack indents each line as Debian wants).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Up to 25 boxes fall, tumble, knock each other over, stack and slide on a
triangle-mesh terrain. You play through one box and orbit the camera around
it. Drawn with OpenGL through SDL2; `stakovin --headless` runs it offscreen.
The same seed and input give the same state file on every platform.")
# The runtime libraries: those the program links (SDL2, libOpenGL, FreeType, fontconfig, zlib,
# FFmpeg's, the C++ runtime) as dpkg-shlibdeps finds them, or the list below where it is
# missing; and those SDL opens at run time, which no tool sees: EGL for the offscreen context
# of --headless, GLX's libGL for the window.
set(STK_DLOPENED_DEPENDS "libegl1, libgl1")
find_program(STK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(STK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${STK_DLOPENED_DEPENDS}")  # shlibdeps' list is added to it
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${STK_DLOPENED_DEPENDS}, libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libopengl0, libfreetype6, libfontconfig1, zlib1g, libavcodec59, libavformat59, libswscale6, libavutil57")
endif()
# Mesa's drivers, the software renderer where there is no GPU driver (the headless runs use it),
# and the font the text is drawn with (fontconfig's "monospace").
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0, libglx-mesa0, fonts-dejavu-core")

include(CPack)
