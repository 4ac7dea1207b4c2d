# Installs the build into a temporary prefix and checks what a desktop needs:
# the programs of both demo editions on the PATH answering --version and
# refusing an unknown option, the application folders, the icon at every
# size, the document types with a desktop entry naming them, desktop entries
# that desktop-file-validate accepts and AppStream data that appstreamcli
# accepts (each checker where it is installed).
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(share ${WORK_DIR}/share)
set(entry ${share}/applications/lumaro.desktop)
set(korb_entry ${share}/applications/lumaro-korb.desktop)
set(metainfo ${share}/metainfo/org.lumaro.Lumaro.metainfo.xml)
set(expected ${entry} ${korb_entry} ${metainfo} ${share}/mime/packages/lumaro.xml
             ${share}/icons/hicolor/scalable/apps/lumaro.svg
             ${WORK_DIR}/lib/lumaro/Lumaro/Contents/Info.plist ${WORK_DIR}/bin/lumaro
             ${WORK_DIR}/lib/lumaro/LumaroKORB/Contents/Info.plist ${WORK_DIR}/bin/lumaro-korb)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected ${share}/icons/hicolor/${size}x${size}/apps/lumaro.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The desktop entry opens every document type the program installs.
file(READ ${share}/mime/packages/lumaro.xml mime)
string(REGEX MATCHALL "type=\"[^\"]+\"" types "${mime}")
file(READ ${entry} entry_text)
string(REGEX MATCH "\nMimeType=[^\n]*" mime_line "${entry_text}")
foreach(type ${types})
  string(REGEX REPLACE "type=\"([^\"]+)\"" "\\1" type "${type}")
  if(NOT mime_line MATCHES "[=;]${type};")
    message(FATAL_ERROR "${entry} does not open ${type}: ${mime_line}")
  endif()
endforeach()
find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
  execute_process(COMMAND ${UPDATE_MIME} ${share}/mime RESULT_VARIABLE result ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "update-mime-database: ${out}")
  endif()
endif()

find_program(VALIDATE desktop-file-validate REQUIRED)
foreach(desktop ${entry} ${korb_entry})
  execute_process(COMMAND ${VALIDATE} ${desktop} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${desktop}: ${out}")
  endif()
endforeach()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${out}")
  endif()
else()
  message(STATUS "appstreamcli is not installed: the AppStream data was not validated")
endif()

# --version, --help and a refused option answer without a display.
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
foreach(program lumaro lumaro-korb)
  execute_process(COMMAND ${no_display} ${WORK_DIR}/bin/${program} --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
  if(NOT result EQUAL 0 OR NOT version MATCHES "^Lumaro [0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${program} --version answered ${result}: ${version}")
  endif()
endforeach()
execute_process(COMMAND ${no_display} ${WORK_DIR}/bin/lumaro --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "Usage: lumaro")
  message(FATAL_ERROR "lumaro --help answered ${result}: ${help}")
endif()
execute_process(COMMAND ${no_display} ${WORK_DIR}/bin/lumaro --bogus RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE refusal)
if(NOT result EQUAL 2 OR NOT refusal MATCHES "unknown option '--bogus'" OR NOT refusal MATCHES "Usage: lumaro")
  message(FATAL_ERROR "lumaro --bogus answered ${result}: ${refusal}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
