# Checks that no #include runs up the layers of src/app:
#   models → services, platform interfaces → player, theme → widgets → screens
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

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that run up the layers:\n  ${text}")
endif()
message(STATUS "Layers hold")
