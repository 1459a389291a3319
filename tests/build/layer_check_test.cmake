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
# Nor through the headers they include: a holder's header that includes the database object, or
# a data header that includes SQLite's, hands it to every screen including it; the root makes the
# object and may reach it so, and a header that declares it forward hands over nothing.
file(WRITE ${tree}/data/app_database.h "#pragma once\n#include \"data/sqlite.h\"\n")
file(WRITE ${tree}/data/sqlite.h "#pragma once\n#include <sqlite3.h>\n")
file(WRITE ${tree}/data/rows_reader.h "#pragma once\n#include <sqlite3.h>\n")
file(WRITE ${tree}/logic/ledger.h "#pragma once\n#include \"data/app_database.h\"\n")
file(WRITE ${tree}/logic/rows_view.h "#pragma once\n#include \"data/rows_reader.h\"\n")
file(WRITE ${tree}/logic/forward.h "#pragma once\nclass AppDatabase;\n")
file(WRITE ${tree}/ui/ledger_page.cpp "#include \"logic/ledger.h\"\n#include \"logic/forward.h\"\n")
file(WRITE ${tree}/ui/rows_page.h "#pragma once\n#include \"logic/rows_view.h\"\n")
file(WRITE ${tree}/ui/plain_page.cpp "#include \"logic/forward.h\"\n#include <sqlite3.h>\n")
file(WRITE ${tree}/root/book.cpp "#include \"logic/ledger.h\"\n")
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
    "app/ui/ledger_page.cpp: brings in data/app_database.h through logic/ledger.h, which ui may not reach"
    "app/ui/ledger_page.cpp: brings in data/sqlite.h through logic/ledger.h > data/app_database.h, which ui"
    "app/ui/ledger_page.cpp: brings in sqlite3.h through logic/ledger.h > data/app_database.h > data/sqlite.h,"
    "app/ui/rows_page.h: brings in sqlite3.h through logic/rows_view.h > data/rows_reader.h, which ui"
    "app/ui/plain_page.cpp: #include <sqlite3.h> is kept out of ui"
    "files include each other in a circle")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(unexpected "<vector>" "<QString>" "ui/screen.h: #include <QWidget>" "data/backup_files.h" "app/logic/holder.cpp"
    "app/root/book.cpp" "app/logic/ledger.h" "app/logic/rows_view.h" "logic/forward.h" "app/ui/plain_page.cpp: brings")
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
