# Installing as a Linux user expects: the application folder under lib/, the
# program on the PATH, a desktop entry with its icon in the hicolor theme at
# every size, the types of the program's own documents, and an AppStream
# description, so that Lumaro shows in the desktop's menu and software centre.
# The KORB demo edition installs beside it with an entry of its own.
include(GNUInstallDirs)
set(LUMARO_INSTALL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/lumaro)
set(_lumaro_desktop_dir ${CMAKE_SOURCE_DIR}/resources/desktop)

# The program finds its application folder from its own resolved location.
function(lumaro_install_edition folder command)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${LUMARO_INSTALL_APP_DIR}/${folder}/Contents/bin/lumaro\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\" SYMBOLIC)")
endfunction()

install(DIRECTORY ${LUMARO_APP_DIR} DESTINATION ${LUMARO_INSTALL_APP_DIR} USE_SOURCE_PERMISSIONS)
lumaro_install_edition(Lumaro lumaro)
install(DIRECTORY ${CMAKE_BINARY_DIR}/LumaroKORB DESTINATION ${LUMARO_INSTALL_APP_DIR} USE_SOURCE_PERMISSIONS)
lumaro_install_edition(LumaroKORB lumaro-korb)

install(FILES ${_lumaro_desktop_dir}/lumaro.desktop ${_lumaro_desktop_dir}/lumaro-korb.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(_size 16 22 24 32 48 64 128 256 512)
  install(FILES ${_lumaro_desktop_dir}/icons/lumaro-${_size}.png RENAME lumaro.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
install(FILES ${_lumaro_desktop_dir}/lumaro.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_lumaro_desktop_dir}/lumaro-mime.xml RENAME lumaro.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The release date is the day the version was set, kept beside it.
set(LUMARO_RELEASE_DATE 2026-12-15)
configure_file(${_lumaro_desktop_dir}/org.lumaro.Lumaro.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/org.lumaro.Lumaro.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.lumaro.Lumaro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(LUMARO_BUILD_TESTS)
  add_test(NAME tst_Install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test
                   -P ${CMAKE_SOURCE_DIR}/tests/install/CheckInstall.cmake)
  # It copies the whole application folder, which other tests read and write beside it.
  set_tests_properties(tst_Install PROPERTIES RUN_SERIAL TRUE)
endif()
