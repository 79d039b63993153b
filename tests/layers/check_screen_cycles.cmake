# Checks that the screens do not include one another in a loop.
# Run as: cmake -DSOURCE_DIR=<src/app> -P check_screen_cycles.cmake
# A file pair (name.h and name.cpp) under screens/ is one unit; an #include of another unit's
# header from either file is an edge. A loop of edges fails, with one loop named. A screen may
# open its own sub-pages; which screen shows after another is the app flow's (app_router), the
# only unit that includes the screens it decides between.
#
# Edges left out of the check, as "from -> to" units. The player's overlay reads its screen
# back (a view and its owner in one folder), until the playback session takes over both.
set(tolerated "screens/player/player_overlay -> screens/player/player_screen")

cmake_policy(VERSION 3.20)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/screens/*.h" "${SOURCE_DIR}/screens/*.cpp")
set(units "")
foreach(file ${files})
  string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${file}")
  list(APPEND units "${unit}")
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^#include \"screens/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"(screens/.*)\\.h\".*" "\\1" target "${line}")
    if(target STREQUAL unit OR target STREQUAL line)
      continue()
    endif()
    list(FIND tolerated "${unit} -> ${target}" skip)
    if(skip EQUAL -1)
      list(APPEND "deps_${unit}" "${target}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES units)

# Take away, round after round, every unit whose includes are all taken away already; what
# is left after the last round is on a loop or leads to one.
set(left ${units})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(next "")
  foreach(unit ${left})
    set(blocked FALSE)
    foreach(dep ${deps_${unit}})
      list(FIND left "${dep}" found)
      if(NOT found EQUAL -1)
        set(blocked TRUE)
        break()
      endif()
    endforeach()
    if(blocked)
      list(APPEND next "${unit}")
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(left ${next})
endwhile()

if(left)
  # Walk from a unit that is left along includes that are left until a unit comes again.
  list(GET left 0 at)
  set(path "")
  while(TRUE)
    list(FIND path "${at}" seen)
    if(NOT seen EQUAL -1)
      break()
    endif()
    list(APPEND path "${at}")
    foreach(dep ${deps_${at}})
      list(FIND left "${dep}" found)
      if(NOT found EQUAL -1)
        set(at "${dep}")
        break()
      endif()
    endforeach()
  endwhile()
  list(SUBLIST path ${seen} -1 loop)
  list(APPEND loop "${at}")
  list(JOIN loop " -> " text)
  list(LENGTH left count)
  message(FATAL_ERROR "Screens include one another in a loop (${count} units on or behind loops), e.g.:\n  ${text}")
endif()
message(STATUS "No include loop among the screens")
