# Precompiled headers: the standard library, Qt, QCoro and the program's most included headers
# are parsed once per flavour of target instead of once per file. Each flavour is built by a small
# host library with the same flags as the targets that reuse it (same Qt modules, -fPIC,
# optimisation level). A file still includes what it uses: the cross build, whose default is
# KESTRAVA_PCH=OFF, fails on a file that only compiled because the header came precompiled.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CROSSCOMPILING)
  set(kestrava_pch_default ON)
else()
  set(kestrava_pch_default OFF)
endif()
option(KESTRAVA_PCH "Precompile the standard library, Qt and QCoro headers" ${kestrava_pch_default})

set(KESTRAVA_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <deque> <exception>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <stdexcept> <string>
  <string_view> <thread> <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>)
set(KESTRAVA_PCH_CORE ${KESTRAVA_PCH_STD}
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QObject> <QPointer> <QString> <QStringList>
  <QTimer> <future> <qcoro/qcorotask.h>)
# The row types, which most files of the layers from data up parse, and the open book, which
# data and logic parse: stable headers of the program's own, after the libraries'. The layers
# below data never get them; the screens and the root never get the open book, which they may
# not include.
set(KESTRAVA_PCH_ROWS ${KESTRAVA_PCH_CORE} <domain/rows.h> <data/companions.h>)
set(KESTRAVA_PCH_DATA ${KESTRAVA_PCH_ROWS} <data/app_database.h>)
# The ledger's snapshot and its reports (domain/ and base/ containers), for logic and above.
set(KESTRAVA_PCH_LOGIC ${KESTRAVA_PCH_DATA} <logic/ledger_state.h>)
set(KESTRAVA_PCH_WIDGETS ${KESTRAVA_PCH_ROWS} <logic/ledger_state.h>
  <QAbstractButton> <QApplication> <QCheckBox> <QColor> <QEvent> <QFrame> <QHBoxLayout>
  <QKeyEvent> <QLabel> <QLineEdit> <QListView> <QMouseEvent> <QPainter> <QPushButton>
  <QResizeEvent> <QScrollArea> <QScrollBar> <QStyle> <QToolButton> <QVBoxLayout> <QWidget>)
set(KESTRAVA_PCH_TEST_STD ${KESTRAVA_PCH_STD} <gtest/gtest.h>)
set(KESTRAVA_PCH_TEST ${KESTRAVA_PCH_WIDGETS} <data/app_database.h> <gtest/gtest.h> <QTemporaryDir> <QTest>)

# Test bodies compile at -O1 in an optimised build: they run once, and the program they check
# keeps its own flags.
set(KESTRAVA_TEST_OPT $<$<AND:$<CONFIG:Release>,$<NOT:$<CXX_COMPILER_ID:MSVC>>>:-O1>)

# kestrava_pch_host(<flavour> <list variable> <link libraries...>): the host of one flavour.
function(kestrava_pch_host flavour headers)
  if(NOT KESTRAVA_PCH)
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/pch/${flavour}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Host of the ${flavour} precompiled header.\n")
  endif()
  add_library(kestrava_pch_${flavour} OBJECT ${src})
  target_link_libraries(kestrava_pch_${flavour} PRIVATE ${ARGN})
  target_include_directories(kestrava_pch_${flavour} PRIVATE ${PROJECT_SOURCE_DIR}/app)
  set(list)
  foreach(h ${${headers}})
    list(APPEND list "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(kestrava_pch_${flavour} PRIVATE ${list})
endfunction()

# kestrava_use_pch(<target> <flavour>): the target's files start from that flavour's header.
function(kestrava_use_pch target flavour)
  if(KESTRAVA_PCH AND TARGET kestrava_pch_${flavour})
    target_precompile_headers(${target} REUSE_FROM kestrava_pch_${flavour})
  endif()
endfunction()
