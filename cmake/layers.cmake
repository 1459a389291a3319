# Sources are picked up per folder tree so a new file or sub-folder needs no build edit.
function(kestrava_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/layer_table.cmake)

# The layer check runs in every build, before any layer compiles, and again whenever a file of
# app/ changes: an include against the layers, a circle of includes or SQL text outside data/
# fails the build.
# Qt Widgets' own header folder, so the check knows `<QWidget>` as well as `<QtWidgets/QWidget>`.
set(KESTRAVA_QT_WIDGETS_DIR "")
if(TARGET Qt6::Widgets)
  get_target_property(qt_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  foreach(d ${qt_widgets_dirs})
    if(d MATCHES "/QtWidgets$")
      set(KESTRAVA_QT_WIDGETS_DIR "${d}")
    endif()
  endforeach()
endif()
file(GLOB_RECURSE KESTRAVA_APP_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/layers.checked
  COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${PROJECT_SOURCE_DIR}/app
          -DQT_WIDGETS_DIR=${KESTRAVA_QT_WIDGETS_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
  COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${PROJECT_SOURCE_DIR}/app -P ${CMAKE_CURRENT_LIST_DIR}/check_sql_place.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/layers.checked
  DEPENDS ${KESTRAVA_APP_FILES} ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
          ${CMAKE_CURRENT_LIST_DIR}/check_sql_place.cmake ${CMAKE_CURRENT_LIST_DIR}/layer_table.cmake
  COMMENT "Checking the includes of app/ against its layers, and where its SQL lies" VERBATIM)
add_custom_target(kestrava_layer_check ALL DEPENDS ${PROJECT_BINARY_DIR}/layers.checked)

# One static library per layer folder of app/, `kestrava_<layer>`, linking the layers the table
# gives it. Every file includes from app/ ("data/app_database.h").
function(kestrava_layer layer)
  kestrava_sources(src ${PROJECT_SOURCE_DIR}/app/${layer})
  add_library(kestrava_${layer} STATIC ${src})
  target_include_directories(kestrava_${layer} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  foreach(dep ${KESTRAVA_LAYER_DEPS_${layer}})
    target_link_libraries(kestrava_${layer} PUBLIC kestrava_${dep})
  endforeach()
  add_dependencies(kestrava_${layer} kestrava_layer_check)
endfunction()
