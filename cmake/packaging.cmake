# The Debian package: `cpack -G DEB` in the build folder (after building) makes
# corvel-player_<version>_<arch>.deb. The shared libraries the program links are found by
# dpkg-shlibdeps; what it loads or reads at run time is declared here by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvel-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvel Player")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for Xtream Codes compatible subscriptions")
set(CPACK_PACKAGE_DESCRIPTION "Corvel Player plays live TV channels with their programme guide, movies \
and series from an IPTV subscription on an Xtream Codes compatible server, with favourites, \
recents, resume positions, search, Arabic and English, and keyboard, mouse or TV-remote control.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvel Player developers <packaging@corvel-player.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://corvel-player.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmpv is opened by the first playback (by its soname, libmpv.so.2), not linked; the icon
# font is read from its file by the theme; the downloads' record store needs Qt SQL's SQLite
# driver, a plugin that libqt6sql6 only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2, fonts-material-design-icons-iconfont, libqt6sql6-sqlite")
# The interface font (Arabic and Latin), the keyring the passwords go to and the OpenGL
# drivers of the video surface; without them the program falls back to the system font, a
# private file and software drawing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, gnome-keyring | kwalletmanager, libgl1-mesa-dri")
include(CPack)
