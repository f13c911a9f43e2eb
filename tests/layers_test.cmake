# Checks the layers: no source file includes a header of a folder its layer may not use.
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P layers_test.cmake
#
# Each folder lists the folders it may include from (besides itself). The layers, bottom up:
# common; then the protocol and I/O folders rtu, net and commands (whose catalogues read digits with
# the protocol's own parser in net/); then procedures; then the test report's PDF (report, on Qt
# Gui); then the front ends app (with selftest on it), cli and sim; then programs, the entry points,
# which link a whole front end and may start what it offers beside it (the self-test, the simulated
# cards of the window probe). The window draws its reports with report; the simulated cards speak
# the protocol only; cli links no graphical library, so it may not use report.
set(allowed_common "")
set(allowed_rtu common)
set(allowed_net common)
set(allowed_commands common net)
set(allowed_procedures common rtu net commands)
set(allowed_report common procedures)
set(allowed_sim common rtu net)
set(allowed_cli common rtu net commands procedures)
set(allowed_app common rtu net commands procedures report)
set(allowed_selftest common rtu net commands procedures app)
set(allowed_programs common rtu net commands procedures report sim cli app selftest)

set(faults "")
foreach(folder common rtu net commands procedures report sim cli app selftest programs)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z_]+)/.*" "\\1" used "${line}")
      if(used STREQUAL folder)
        continue()
      endif()
      list(FIND allowed_${folder} "${used}" at)
      if(at EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND faults "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "A layer includes a header from above it or beside it:\n${faults}")
endif()
