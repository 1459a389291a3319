# The SQL-text check against a small tree with planted statements, and against the real app/:
# each statement outside data/ is named, data/'s own and other texts pass, the real tree passes.
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch> -P sql_place_test.cmake
set(tree ${WORK_DIR}/planted_sql_app)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/ui/sync/line.cpp "auto q = db.customSelect(\"SELECT reason FROM sync_problems\");\n")
file(WRITE ${tree}/logic/cubit.h "constexpr const char* kCount = \"PRAGMA user_version\";\n")
file(WRITE ${tree}/root/wiring.cpp "  c.execute(\"DELETE FROM bills WHERE id = ?\", {id});\n")
file(WRITE ${tree}/data/store.cpp "c.execute(\"INSERT INTO parties (id) VALUES (?)\", {id});\n")
file(WRITE ${tree}/ui/labels.cpp "QString a = \"SELECTED\"; QString b = \"Delete this bill?\";\n")
set(check ${SOURCE_DIR}/cmake/check_sql_place.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${tree} -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with planted statements:\n${out}")
endif()
foreach(expected
    "app/ui/sync/line.cpp: auto q = db.customSelect(\"SELECT reason"
    "app/logic/cubit.h: constexpr"
    "app/root/wiring.cpp: c.execute(\"DELETE FROM bills")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(unexpected "app/data/store.cpp" "app/ui/labels.cpp")
  string(FIND "${out}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused \"${unexpected}\", which is allowed:\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DAPP_DIR=${SOURCE_DIR}/app -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the check refused the real tree:\n${out}")
endif()
file(REMOVE_RECURSE ${tree})
