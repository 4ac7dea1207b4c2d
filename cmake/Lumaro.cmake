# Every target links the same Qt modules so that one precompiled header serves all.
add_library(lumaro_qt INTERFACE)
target_link_libraries(lumaro_qt INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus Qt6::PrintSupport Qt6::Concurrent)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/BuildSettings.h @ONLY)
target_include_directories(lumaro_qt INTERFACE ${CMAKE_BINARY_DIR}/generated)

set(_lumaro_pch_headers <vector> <map> <memory> <functional> <optional> <mutex> <string>
  <QtCore/QString> <QtCore/QVariant> <QtCore/QVariantMap> <QtCore/QByteArray> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QDir> <QtCore/QObject> <QtGui/QImage> <QtGui/QPainter> <QtWidgets/QWidget>)
file(WRITE ${CMAKE_BINARY_DIR}/pch_dummy.cpp "// precompiled header carrier\n")
add_library(lumaro_pch OBJECT ${CMAKE_BINARY_DIR}/pch_dummy.cpp)
target_link_libraries(lumaro_pch PUBLIC lumaro_qt)
target_precompile_headers(lumaro_pch PRIVATE ${_lumaro_pch_headers})

# lumaro_library(NAME <target> [DEPS ...])
# One library per source folder: every .cpp of the calling folder (not below).
function(lumaro_library)
  cmake_parse_arguments(L "" "NAME" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    # A folder whose classes are still to come: a carrier source keeps the target valid.
    set(_sources ${CMAKE_BINARY_DIR}/pch_dummy.cpp)
  endif()
  add_library(${L_NAME} STATIC ${_sources})
  target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${L_NAME} PUBLIC lumaro_qt ${L_DEPS})
  target_precompile_headers(${L_NAME} REUSE_FROM lumaro_pch)
endfunction()

# lumaro_tests(FOLDER <dir> DEPS ...): one QtTest executable per tst_*.cpp in tests/<dir>.
# Called from tests/CMakeLists.txt only, so that every test shares one precompiled header.
function(lumaro_tests)
  cmake_parse_arguments(T "" "FOLDER" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_FOLDER}/tst_*.cpp)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE lumaro_testsupport ${T_DEPS} Qt6::Test)
    target_precompile_headers(${_name} REUSE_FROM lumaro_test_pch)
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;LUMARO_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;LUMARO_BUNDLE=${LUMARO_APP_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()
