# Checks the folders inside app/: each includes only from the folders below it, so the window's
# flow reads top down. Run as: cmake -DSOURCE_DIR=<top of the tree> -P app_folders_test.cmake
#
# Top down: the window (the application object, its pump, its options, the probe of the tabs);
# the tabs, one folder each, which never include one another; the kit they share (what a tab is,
# what it may ask of the window, the records, the serial component); the widgets. A source file
# directly in app/, or in a folder not listed here, is a fault too: it has no place in the order.
# The probes (tab_probe.h, shell_probe.h) are the way in for the tests, the self-test and the
# benchmarks alone: nothing in app/ includes one.
set(app_folders window rtu outputs inputs kit widgets)
set(below_window rtu outputs inputs kit widgets)
set(below_rtu kit widgets)
set(below_outputs kit widgets)
set(below_inputs kit widgets)
set(below_kit widgets)
set(below_widgets "")

set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/app" "${SOURCE_DIR}/app/*.h"
     "${SOURCE_DIR}/app/*.cpp")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+/" folder "${file}")
  string(REGEX REPLACE "/$" "" folder "${folder}")
  list(FIND app_folders "${folder}" known)
  if(known EQUAL -1)
    string(APPEND faults "  app/${file}: not in one of the folders ${app_folders}\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/app/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"app/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"app/([^\"]*)\".*" "\\1" path "${line}")
    string(REGEX MATCH "^[^/]+/" used "${path}")
    string(REGEX REPLACE "/$" "" used "${used}")
    if(path MATCHES "_probe\\.h$")
      string(APPEND faults "  app/${file}: ${line} (a probe is for the tests)\n")
      continue()
    endif()
    if(used STREQUAL folder)
      continue()
    endif()
    list(FIND below_${folder} "${used}" at)
    if(used STREQUAL "" OR at EQUAL -1)
      string(APPEND faults "  app/${file}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A file of app/ includes what its folder may not:\n${faults}")
endif()
