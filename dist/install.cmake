# ---- install and package --------------------------------------------------------------------
# `cmake --install` lays the app out as a desktop program: bin/rovnodukh-lite finds its assets in
# ../share/rovnodukh-lite/assets; the desktop entry, icons, metadata and man page carry the app id
# of platform/identity.h. `make deb` packs the same tree with CPack.
include(GNUInstallDirs)
set(DIST ${CMAKE_SOURCE_DIR}/dist/linux)
set(DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(APP_ID ${ROVNODUKH_APP_ID})
set(VERSION ${ROVNODUKH_VERSION})
set(BIN rovnodukh-lite)
# Who answers for the package and where its home page is: set by whoever publishes it. The
# home page follows the deployed site when there is one.
set(ROVNODUKH_MAINTAINER "BXQ <dev@bxq.example>" CACHE STRING "Package maintainer: Name <address>")
if(ROVNODUKH_SITE_URL STREQUAL "")
  set(ROVNODUKH_HOMEPAGE_DEFAULT "https://bxq.example/rovnodukh-lite/")
else()
  set(ROVNODUKH_HOMEPAGE_DEFAULT "${ROVNODUKH_SITE_URL}")
endif()
set(ROVNODUKH_HOMEPAGE "${ROVNODUKH_HOMEPAGE_DEFAULT}" CACHE STRING "Package home page, ending in /")
set(MAINTAINER "${ROVNODUKH_MAINTAINER}")
string(REGEX REPLACE "/$" "" HOMEPAGE "${ROVNODUKH_HOMEPAGE}")
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${APP_ID})

configure_file(${DIST}/app.desktop.in ${DIST_OUT}/${APP_ID}.desktop @ONLY)
configure_file(${DIST}/app.metainfo.xml.in ${DIST_OUT}/${APP_ID}.metainfo.xml @ONLY)
configure_file(${DIST}/rovnodukh-lite.1.in ${DIST_OUT}/rovnodukh-lite.1 @ONLY)
configure_file(${DIST}/changelog.in ${DIST_OUT}/changelog @ONLY)
configure_file(${DIST}/copyright.in ${DIST_OUT}/copyright @ONLY)

# Debian wants the man page and the changelog compressed, without a time stamp in the header.
find_program(GZIP gzip REQUIRED)
foreach(f rovnodukh-lite.1 changelog)
  add_custom_command(OUTPUT ${DIST_OUT}/${f}.gz
                     COMMAND ${GZIP} -9nc ${DIST_OUT}/${f} > ${DIST_OUT}/${f}.gz
                     DEPENDS ${DIST_OUT}/${f} VERBATIM)
endforeach()
add_custom_target(dist-files ALL DEPENDS ${DIST_OUT}/rovnodukh-lite.1.gz ${DIST_OUT}/changelog.gz)

install(TARGETS rovnodukh-lite RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(ASSETS_DIR ${CMAKE_INSTALL_DATADIR}/rovnodukh-lite/assets)
if(ROVNODUKH_SYSTEM_FONTS)
  # The package takes the fonts from Debian's fonts-roboto-unhinted, whose files are the very
  # bytes bundled in assets/fonts, instead of shipping a second copy.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${ASSETS_DIR} PATTERN "*.ttf" EXCLUDE)
  file(GLOB FONTS RELATIVE ${CMAKE_SOURCE_DIR}/assets/fonts ${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf)
  foreach(f ${FONTS})
    # relative, from share/rovnodukh-lite/assets/fonts to share/fonts
    install(CODE "file(CREATE_LINK ../../../fonts/truetype/roboto/unhinted/RobotoTTF/${f}
                  \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ASSETS_DIR}/fonts/${f} SYMBOLIC)")
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-roboto-unhinted)
else()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${ASSETS_DIR})
endif()
# The project's own pages, which the app opens as local files: share/rovnodukh-lite/site.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/site/ DESTINATION ${CMAKE_INSTALL_DATADIR}/rovnodukh-lite/site)
install(FILES ${DIST_OUT}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DIST_OUT}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${DIST}/icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${APP_ID}.svg)
foreach(n 16 24 32 48 64 128 256 512)
  install(FILES ${DIST}/icons/${n}x${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
          RENAME ${APP_ID}.png)
endforeach()
install(FILES ${DIST_OUT}/rovnodukh-lite.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DIST_OUT}/copyright ${DIST_OUT}/changelog.gz DESTINATION ${DOC_DIR})

# ---- the Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${APP_ID})
set(CPACK_PACKAGE_VERSION ${VERSION})
set(CPACK_PACKAGE_VENDOR BXQ)
set(CPACK_PACKAGE_CONTACT "${MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-help app for panic attacks (in Russian)")
set(CPACK_PACKAGE_DESCRIPTION "Ровнодух Lite helps a person understand panic attacks and get through them:
short articles, a narrated diagram of the vicious circle of panic and of the
fight-or-flight reaction, paced-breathing and attention exercises, 29 coping
cards whose calming answers the user saves and rereads during an attack, a
yes/no game and an audio narration for the worst minutes. The interface is in
Russian, and the app works offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HOMEPAGE}")
# The runtime libraries (SDL2 and its image, font and mixer parts) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# ---- the installed tree, checked like a user's machine would see it ----------------------------
if(ROVNODUKH_TESTS)
  add_test(NAME Install.TreeRunsFromItsPrefixWithTheCheckoutHidden
           COMMAND bash ${CMAKE_SOURCE_DIR}/dist/check_install.sh --prefix ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
  set_tests_properties(Install.TreeRunsFromItsPrefixWithTheCheckoutHidden PROPERTIES
                       SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endif()
