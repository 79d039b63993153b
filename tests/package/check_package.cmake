# Builds the Debian package from the build tree with CPack and checks it: control fields
# (the shared-library dependencies found by dpkg-shlibdeps plus what is declared by hand),
# the file list, the desktop entry and metainfo in their installed places, and that the
# program installed from it answers --version from its own private libraries.
# -DBINARY_DIR=<build> -DVERSION=<x.y.z>
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect text what)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing '${what}' in:\n${text}")
  endif()
endfunction()

function(refuse text what)
  string(FIND "${text}" "${what}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "unexpected '${what}' in:\n${text}")
  endif()
endfunction()

set(work ${BINARY_DIR}/package-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
run(${CMAKE_CPACK_COMMAND} -G DEB -B ${work} --config ${BINARY_DIR}/CPackConfig.cmake)
file(GLOB debs ${work}/corvel-player_${VERSION}_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one corvel-player_${VERSION}_<arch>.deb in ${work}, found: ${debs}")
endif()
list(GET debs 0 deb)

run(dpkg-deb -f ${deb} Package Version Architecture Section Maintainer Depends Recommends)
set(control "${out}")
expect("${control}" "Package: corvel-player\n")
expect("${control}" "Version: ${VERSION}\n")
expect("${control}" "Section: video\n")
# Found by dpkg-shlibdeps in the linked libraries.
foreach(dep libc6 libqt6widgets6 libqt6dbus6 libqt6network6 libqt6svg6 libstdc++6)
  expect("${control}" "${dep} (>=")
endforeach()
# Declared by hand: loaded or read at run time.
expect("${control}" "libmpv2")
expect("${control}" "libqt6sql6-sqlite")
expect("${control}" "fonts-material-design-icons-iconfont")
# The program's own libraries are inside the package, never a dependency.
refuse("${control}" "libapp")
refuse("${control}" "corvel-core")

run(dpkg-deb -c ${deb})
set(files "${out}")
foreach(path
    ./usr/bin/corvel-player
    ./usr/lib/corvel-player/libapp.so
    ./usr/lib/corvel-player/libcorvel-core.so
    ./usr/share/applications/corvel-player.desktop
    ./usr/share/metainfo/org.corvelplayer.CorvelPlayer.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/corvel-player.svg
    ./usr/share/icons/hicolor/16x16/apps/corvel-player.png
    ./usr/share/icons/hicolor/48x48/apps/corvel-player.png
    ./usr/share/icons/hicolor/256x256/apps/corvel-player.png)
  expect("${files}" " ${path}\n")
endforeach()
# Nothing of the build's tools or tests.
foreach(path corvel-bench corvel-demo-signin corvel-render-icon tst_ /include/ .a\n)
  refuse("${files}" "${path}")
endforeach()

set(root ${work}/root)
run(dpkg-deb -x ${deb} ${root})
run(desktop-file-validate ${root}/usr/share/applications/corvel-player.desktop)
run(appstreamcli validate-tree --no-net ${root})
# The installed program finds its private libraries by itself, and needs no display here.
run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=DISPLAY --unset=WAYLAND_DISPLAY
    ${root}/usr/bin/corvel-player --version)
if(NOT out STREQUAL "Corvel Player ${VERSION}\n")
  message(FATAL_ERROR "--version answered '${out}'")
endif()
# An icon drawn from the brand mark, at its size.
file(READ ${root}/usr/share/icons/hicolor/48x48/apps/corvel-player.png head LIMIT 24 HEX)
string(SUBSTRING "${head}" 32 16 size)
if(NOT size STREQUAL "0000003000000030")
  message(FATAL_ERROR "the 48x48 icon is not 48 x 48 (${head})")
endif()
message(STATUS "checked ${deb}")
