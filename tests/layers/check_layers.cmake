# Checks that no #include runs up the layers of src/app:
#   models → services, platform interfaces → player, theme → widgets → screens
# and two narrower rules below: widgets include no store or client of services, and the
# player includes no settings.
# Run as: cmake -DSOURCE_DIR=<src/app> -P check_layers.cmake
# Each folder lists the folders of src/app it may include from (besides itself and the
# top-level config.h and l10n.h).
set(allowed_models "")
set(allowed_platform "models")
set(allowed_services "models;platform")
set(allowed_player "models;platform;services")
set(allowed_theme "models;platform;services")
set(allowed_widgets "models;platform;services;theme;player")
set(layers models platform services player theme widgets)

set(violations "")
foreach(layer ${layers})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL layer)
        continue()
      endif()
      list(FIND allowed_${layer} "${target}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        list(APPEND violations "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Widgets take what they show from their screen: of services they include only value types
# and pure helpers listed here, never a store or a client (a new services header is refused
# until it is listed).
set(widgets_allowed_services
  services/background_pool.h
  services/network_context.h
  services/xtream_exception.h
  services/browse/catalog_sort.h
  services/browse/prepared_list.h
  services/download.h
  services/download_request.h
  services/or_empty.h)
file(GLOB_RECURSE widget_files "${SOURCE_DIR}/widgets/*.h" "${SOURCE_DIR}/widgets/*.cpp")
foreach(file ${widget_files})
  file(STRINGS "${file}" includes REGEX "^#include \"services/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    list(FIND widgets_allowed_services "${header}" found)
    if(found EQUAL -1)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
      list(APPEND violations "${rel}: ${line} (a service object in a widget)")
    endif()
  endforeach()
endforeach()

# The player is handed its options by its screen and reads no settings itself.
file(GLOB_RECURSE player_files "${SOURCE_DIR}/player/*.h" "${SOURCE_DIR}/player/*.cpp")
foreach(file ${player_files})
  file(STRINGS "${file}" includes REGEX "^#include \"services/settings\\.h\"")
  foreach(line ${includes})
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
    list(APPEND violations "${rel}: ${line} (the player reads settings)")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
message(STATUS "Layers hold")
