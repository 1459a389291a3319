# Fails, naming each file and line, when a source of app/ outside data/ holds SQL text: statements
# live in data/, and screens, holders and the root call its functions. The same test as
#   grep -rnE '"(SELECT|INSERT|UPDATE|DELETE|CREATE|PRAGMA) ' app --include=*.cpp --include=*.h | grep -v '^app/data/'
#   cmake -DAPP_DIR=<app folder> -P check_sql_place.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files RELATIVE ${APP_DIR} ${APP_DIR}/*.h ${APP_DIR}/*.cpp)
list(SORT files)
set(sql_regex "\"(SELECT|INSERT|UPDATE|DELETE|CREATE|PRAGMA) ")
set(errors "")
foreach(file ${files})
  if(file MATCHES "^data/")
    continue()
  endif()
  file(STRINGS ${APP_DIR}/${file} lines REGEX "${sql_regex}")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND errors "\n  app/${file}: ${line}")
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "SQL text outside app/data/:${errors}")
endif()
