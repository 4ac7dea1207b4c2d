# Installing as a Linux user expects: the application folder under lib/, the
# program on the PATH, and a desktop entry with its icon in the hicolor theme,
# so that Lumaro shows in the desktop's menu.
include(GNUInstallDirs)
set(LUMARO_INSTALL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/lumaro)

install(DIRECTORY ${LUMARO_APP_DIR} DESTINATION ${LUMARO_INSTALL_APP_DIR} USE_SOURCE_PERMISSIONS)
# The program finds its application folder from its own resolved location.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${LUMARO_INSTALL_APP_DIR}/Lumaro/Contents/bin/lumaro\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumaro\" SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/lumaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Resources/lumaro.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

if(LUMARO_BUILD_TESTS)
  add_test(NAME tst_Install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/install-test
                   -P ${CMAKE_SOURCE_DIR}/tests/install/CheckInstall.cmake)
  # It copies the whole application folder, which other tests read and write beside it.
  set_tests_properties(tst_Install PROPERTIES RUN_SERIAL TRUE)
endif()
