# The layer check against a small tree with planted includes, and against the real app/: each
# planted include is named, the real tree passes.
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> -DQT_WIDGETS_DIR=<QtWidgets folder> -P layer_check_test.cmake
set(tree ${WORK_DIR}/planted_app)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/domain/rules.h "#pragma once\n#include \"ui/screen.h\"\n")
file(WRITE ${tree}/ui/screen.h "#pragma once\n#include <QWidget>\n")
file(WRITE ${tree}/data/store.cpp "#include <QtWidgets/QWidget>\n#include <vector>\n")
file(WRITE ${tree}/data/other.cpp "#include <QLabel>\n#include <QString>\n")
# The database object and SQLite's layer stay below ui and root, in either spelling; logic may
# have them, and ui any other data header.
file(WRITE ${tree}/ui/sync_panel.cpp "#include \"data/sqlite.h\"\n#include \"data/backup_files.h\"\n")
file(WRITE ${tree}/root/wiring.cpp "#include <data/app_database.h>\n")
file(WRITE ${tree}/logic/holder.cpp "#include \"data/app_database.h\"\n#include <data/sqlite.h>\n")
file(WRITE ${tree}/domain/money.h "#pragma once\n#include <logic/holder.h>\n")
file(WRITE ${tree}/logic/a.h "#pragma once\n#include \"logic/b.h\"\n")
file(WRITE ${tree}/logic/b.h "#pragma once\n#include \"logic/a.h\"\n")
set(check ${SOURCE_DIR}/cmake/check_layers.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${tree} -DQT_WIDGETS_DIR=${QT_WIDGETS_DIR} -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with planted includes:\n${out}")
endif()
foreach(expected
    "app/domain/rules.h: #include \"ui/screen.h\" runs against the layers"
    "app/data/store.cpp: #include <QtWidgets/QWidget> is Qt Widgets"
    "app/data/other.cpp: #include <QLabel> is Qt Widgets"
    "app/ui/sync_panel.cpp: #include \"data/sqlite.h\" is kept out of ui"
    "app/root/wiring.cpp: #include <data/app_database.h> is kept out of root"
    "app/domain/money.h: #include <logic/holder.h> runs against the layers"
    "files include each other in a circle")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(unexpected "<vector>" "<QString>" "ui/screen.h: #include <QWidget>" "data/backup_files.h" "app/logic/holder.cpp")
  string(FIND "${out}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused \"${unexpected}\", which is allowed:\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${SOURCE_DIR}/app -DQT_WIDGETS_DIR=${QT_WIDGETS_DIR} -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refused the real tree:\n${out}")
endif()
file(REMOVE_RECURSE ${tree})
