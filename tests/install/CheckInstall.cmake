# Installs the build into a temporary prefix and checks what a desktop needs:
# the program on the PATH answering --version, the application folder, the
# icon, and a desktop entry that desktop-file-validate accepts.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(entry ${WORK_DIR}/share/applications/lumaro.desktop)
foreach(path ${entry} ${WORK_DIR}/share/icons/hicolor/256x256/apps/lumaro.png
             ${WORK_DIR}/lib/lumaro/Lumaro/Contents/Info.plist ${WORK_DIR}/bin/lumaro)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
# --version and --help answer without a display.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        ${WORK_DIR}/bin/lumaro --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^Lumaro [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "lumaro --version answered ${result}: ${version}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        ${WORK_DIR}/bin/lumaro --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "Usage: lumaro")
  message(FATAL_ERROR "lumaro --help answered ${result}: ${help}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
