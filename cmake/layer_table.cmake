# The layers of app/, lowest first, and the layers each one links and may include besides its
# own (those layers' own lower layers come with them). The libraries are made from this table
# (app/CMakeLists.txt) and the layer check (cmake/check_layers.cmake) holds every include in app/
# to it, so the two cannot drift apart. Files directly in app/ (main.cpp) are the layer `app`.
set(KESTRAVA_LAYERS base domain config l10n data logic printing ui root app)
set(KESTRAVA_LAYER_DEPS_base "")
set(KESTRAVA_LAYER_DEPS_domain base)
set(KESTRAVA_LAYER_DEPS_config "")
set(KESTRAVA_LAYER_DEPS_l10n domain)
set(KESTRAVA_LAYER_DEPS_data domain config)
set(KESTRAVA_LAYER_DEPS_logic data l10n)
set(KESTRAVA_LAYER_DEPS_printing l10n)
set(KESTRAVA_LAYER_DEPS_ui logic printing)
set(KESTRAVA_LAYER_DEPS_root ui)
set(KESTRAVA_LAYER_DEPS_app root)
# The layers that may use Qt Widgets (the check refuses a Widgets header anywhere else).
set(KESTRAVA_WIDGETS_LAYERS ui root app)
# Headers a layer may not include although it links their layer: above logic, screens and the
# root reach the book only through the functions of data/ and the holders, never by SQL of their own.
set(KESTRAVA_LAYER_REFUSED_ui data/app_database.h data/sqlite.h)
set(KESTRAVA_LAYER_REFUSED_root ${KESTRAVA_LAYER_REFUSED_ui})
set(KESTRAVA_LAYER_REFUSED_app ${KESTRAVA_LAYER_REFUSED_ui})
# Headers the screens may not reach through the headers they include either (a header of logic/
# that includes the database object hands it to every screen including that header): the
# holders' headers declare it instead. The root makes the object, and reaches it through logic/.
set(KESTRAVA_LAYER_REFUSED_REACH_ui ${KESTRAVA_LAYER_REFUSED_ui} sqlite3.h)
# Include folders from outside app/ that a layer may use: the Win32 support of runner/windows.
set(KESTRAVA_LAYER_OUTSIDE_root windows)
set(KESTRAVA_LAYER_OUTSIDE_app windows)

# Every layer `layer` may include: itself and its links', followed down.
function(kestrava_layer_reach layer out)
  set(reach ${layer})
  set(pending ${KESTRAVA_LAYER_DEPS_${layer}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND pending ${KESTRAVA_LAYER_DEPS_${next}})
    endif()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()
