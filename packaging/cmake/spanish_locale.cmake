# Compiles the es_ES.UTF-8 locale into a folder of the build (LOCPATH), so help2man can write Spanish
# section names and dates without a locale installed on the system. Run as a build step:
#   cmake -DLOCALEDEF=... -DLOCALE_DIR=... -P spanish_locale.cmake
cmake_minimum_required(VERSION 3.25)

set(target "${LOCALE_DIR}/es_ES.UTF-8")
file(REMOVE_RECURSE "${target}")
file(MAKE_DIRECTORY "${LOCALE_DIR}")
# localedef ends with 1 for mere warnings about the source definitions; the files are what counts.
execute_process(COMMAND "${LOCALEDEF}" --inputfile=es_ES --charmap=UTF-8 --force "${target}"
  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT EXISTS "${target}/LC_CTYPE" OR NOT EXISTS "${target}/LC_TIME")
  message(FATAL_ERROR "localedef could not make ${target} (${status}): ${errors}")
endif()
