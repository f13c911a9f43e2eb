# Windows resources of the programs: a version resource for each, the icon for the window. The icon
# file is made from the same 256 x 256 picture the Linux desktop shows.
find_program(VELQUOR_CONVERT convert)
if(NOT VELQUOR_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert is needed to make the Windows icon (scripts/setup.sh)")
endif()
set(VELQUOR_WINDOWS_ICON ${PROJECT_BINARY_DIR}/programs/windows/velquor-app-icon.ico
  CACHE INTERNAL "The window's icon for Windows, also the installer's")
add_custom_command(OUTPUT ${VELQUOR_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/programs/windows
  COMMAND ${VELQUOR_CONVERT} ${PROJECT_SOURCE_DIR}/resources/velquor-app-icon.png
          -define icon:auto-resize=256,64,48,32,24,16 ${VELQUOR_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/velquor-app-icon.png
  VERBATIM)
add_custom_target(velquor_windows_icon DEPENDS ${VELQUOR_WINDOWS_ICON})

# Gives TARGET its version resource, saying DESCRIPTION; ICON adds the window's icon.
function(velquor_windows_resource target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "ICON" "" "")
  set(VELQUOR_RC_NAME ${target})
  set(VELQUOR_RC_DESCRIPTION "${description}")
  set(VELQUOR_RC_ICON "")
  set(rc ${PROJECT_BINARY_DIR}/programs/windows/${target}.rc)
  if(arg_ICON)
    set(VELQUOR_RC_ICON "1 ICON \"${VELQUOR_WINDOWS_ICON}\"")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VELQUOR_WINDOWS_ICON})
    add_dependencies(${target} velquor_windows_icon)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/programs/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
