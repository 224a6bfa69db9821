# How the game installs as a desktop program: the executable, its desktop entry, icon, AppStream
# metadata and manual page (GNUInstallDirs places them), and the Debian package CPack makes of
# them. The version is the project's (CMakeLists.txt); everything here that names one uses it.
include(GNUInstallDirs)

# The desktop entry, the metadata and the icon share the application's reverse-domain name, as
# the desktops look them up by it.
set(CITYDRIVE_APP_ID com.tessel.citydrive)
# The day PROJECT_VERSION was released: move it with the version.
set(CITYDRIVE_RELEASE_DATE 2027-01-04)
set(CITYDRIVE_HOMEPAGE "https://tessel-games.example/citydrive" CACHE STRING
  "The game's web page, named in the AppStream metadata and the package")
# The metadata's screenshots, by the docs' pictures (file in docs/, caption), the first the
# default; they are named under the web page's docs/.
set(CITYDRIVE_SCREENSHOTS
  "gameplay-driving.png|Driving up an avenue with a nitro burst"
  "gameplay-walking.png|On foot at the car park"
  "frontend-showroom-painted.png|The showroom with a painted car"
  "missions-running.png|A speed mission running"
  "scoring-drift.png|A drift scoring"
  "dog_fetch.png|The dog picking up the ball")

set_property(SOURCE app/runner/options.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS CITYDRIVE_VERSION="${PROJECT_VERSION}")

set(dist ${CMAKE_SOURCE_DIR}/dist)
set(made ${CMAKE_BINARY_DIR}/dist)
set(CITYDRIVE_DOC_EXAMPLE ${CMAKE_INSTALL_DOCDIR}/citydrive.toml)
set(CITYDRIVE_SCREENSHOTS_XML "")
set(kind " type=\"default\"")
foreach(shot ${CITYDRIVE_SCREENSHOTS})
  string(REPLACE "|" ";" parts "${shot}")
  list(GET parts 0 file)
  list(GET parts 1 caption)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/docs/${file})
    message(FATAL_ERROR "cmake/install.cmake: the screenshot docs/${file} does not exist")
  endif()
  # The picture's size, from its PNG header.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/${file})
  file(READ ${CMAKE_SOURCE_DIR}/docs/${file} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 width)
  string(SUBSTRING "${header}" 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  string(APPEND CITYDRIVE_SCREENSHOTS_XML
    "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
    "      <image type=\"source\" width=\"${width}\" height=\"${height}\">"
    "${CITYDRIVE_HOMEPAGE}/docs/${file}</image>\n    </screenshot>\n")
  set(kind "")
endforeach()
configure_file(${dist}/${CITYDRIVE_APP_ID}.metainfo.xml.in ${made}/${CITYDRIVE_APP_ID}.metainfo.xml @ONLY)
configure_file(${dist}/citydrive.6.in ${made}/citydrive.6 @ONLY)

install(TARGETS citydrive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dist}/${CITYDRIVE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/${CITYDRIVE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${made}/citydrive.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/config/citydrive.toml DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${dist}/${CITYDRIVE_APP_ID}.svg DESTINATION ${icons}/scalable/apps)

# The PNG icons are rendered from the SVG at the sizes the icon themes look in.
set(CITYDRIVE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(pngs)
  foreach(size ${CITYDRIVE_ICON_SIZES})
    set(png ${made}/icons/${size}/${CITYDRIVE_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${made}/icons/${size}
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${dist}/${CITYDRIVE_APP_ID}.svg
      DEPENDS ${dist}/${CITYDRIVE_APP_ID}.svg VERBATIM)
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
  endforeach()
  add_custom_target(citydrive_icons ALL DEPENDS ${pngs})
else()
  message(WARNING "rsvg-convert (Debian's librsvg2-bin) is missing: only the scalable icon installs")
endif()

# `cpack -G DEB` in the build folder. The libraries' packages are found by dpkg-shlibdeps; what
# the game opens without linking it is named by hand: the interface and icon fonts, and the OpenGL and EGL
# loaders that libepoxy and SDL open at run time.
set(CPACK_PACKAGE_NAME citydrive)
set(CPACK_PACKAGE_VENDOR Tessel)
set(CPACK_PACKAGE_CONTACT "Tessel <citydrive@tessel-games.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-player 3D driving game in an open city")
set(CPACK_PACKAGE_DESCRIPTION "An open city with computer-driven traffic, cars to drive and leave, a
walking character with a dog, fuel, damage, nitro, missions, speed cameras, drift points, coins,
a car showroom and a daily prize.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${CITYDRIVE_HOMEPAGE})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-material-design-icons-iconfont, libgl1, libegl1")
include(CPack)
