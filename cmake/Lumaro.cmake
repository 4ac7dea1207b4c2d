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
# The libraries' header must be built with the fuzzer's coverage they carry.
if(LUMARO_FUZZ)
  target_compile_options(lumaro_pch PRIVATE -fsanitize=fuzzer-no-link)
endif()
# The test trees may optimise the libraries alone (scripts/build: -O1): the
# tests spend most of their time in library code, the checks stay in.
set(LUMARO_LIBRARY_OPTIMIZE "" CACHE STRING "Extra optimisation flag for the libraries only")
if(LUMARO_LIBRARY_OPTIMIZE)
  target_compile_options(lumaro_pch PRIVATE ${LUMARO_LIBRARY_OPTIMIZE})
endif()

# The test trees build the libraries shared, so that a hundred test programs
# link small executables instead of copying every library into each, and in
# unity batches, which compile a library in a fraction of the processes.
option(LUMARO_SHARED_LIBS "Build the libraries as shared libraries" OFF)
option(LUMARO_UNITY "Compile the libraries in unity batches" OFF)
set(LUMARO_UNITY_BATCH 12 CACHE STRING "Sources per unity batch")
if(LUMARO_SHARED_LIBS)
  set(_lumaro_library_type SHARED)
  # A changed library does not relink the programs that load it.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(_lumaro_library_type STATIC)
endif()

# lumaro_library(NAME <target> [DEPS ...])
# One library per source folder: every .cpp of the calling folder (not below).
function(lumaro_library)
  cmake_parse_arguments(L "" "NAME" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    # A folder whose classes are still to come: a carrier source keeps the target valid.
    set(_sources ${CMAKE_BINARY_DIR}/pch_dummy.cpp)
  endif()
  add_library(${L_NAME} ${_lumaro_library_type} ${_sources})
  if(LUMARO_UNITY)
    set_target_properties(${L_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMARO_UNITY_BATCH})
  endif()
  target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${L_NAME} PUBLIC lumaro_qt ${L_DEPS})
  target_precompile_headers(${L_NAME} REUSE_FROM lumaro_pch)
  if(LUMARO_FUZZ)
    target_compile_options(${L_NAME} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(LUMARO_LIBRARY_OPTIMIZE)
    target_compile_options(${L_NAME} PRIVATE ${LUMARO_LIBRARY_OPTIMIZE})
  endif()
endfunction()

# lumaro_tests(FOLDER <dir> DEPS ...): one QtTest executable per tst_*.cpp in tests/<dir>.
# Called from tests/CMakeLists.txt only, so that every test shares one precompiled header.
function(lumaro_tests)
  cmake_parse_arguments(T "" "FOLDER" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_FOLDER}/tst_*.cpp)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    # A test's one moc input is its own source, which includes the output:
    # moc run on it directly stands in for the target's automoc pass and the
    # empty unit that pass generates, two build steps a test. Without include
    # folders moc writes the same output, only sooner.
    set(_mocdir ${CMAKE_CURRENT_BINARY_DIR}/${_name}_moc)
    add_custom_command(OUTPUT ${_mocdir}/${_name}.moc
      COMMAND Qt6::moc ${_src} -o ${_mocdir}/${_name}.moc
      DEPENDS ${_src} Qt6::moc VERBATIM)
    add_executable(${_name} ${_src} ${_mocdir}/${_name}.moc)
    set_target_properties(${_name} PROPERTIES AUTOMOC OFF)
    target_include_directories(${_name} PRIVATE ${_mocdir})
    target_link_libraries(${_name} PRIVATE lumaro_testsupport ${T_DEPS} Qt6::Test)
    target_precompile_headers(${_name} REUSE_FROM lumaro_test_pch)
    add_test(NAME ${_name} COMMAND ${_name})
    # The time-out only stops a test that hangs: on two cores loaded beside
    # the run, sanitizer tests of 20 s have taken over 300 s.
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;LUMARO_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;LUMARO_BUNDLE=${LUMARO_APP_DIR}"
      TIMEOUT 900)
  endforeach()
endfunction()

# Every target's moc runs through cmake/moc-quick, which hides the system's
# include folders from it (see there). Called once, after every target exists.
get_target_property(LUMARO_REAL_MOC Qt6::moc IMPORTED_LOCATION)
configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-quick.in ${CMAKE_BINARY_DIR}/moc-quick @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(lumaro_use_quick_moc dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      set_target_properties(${_target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-quick)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    lumaro_use_quick_moc(${_subdir})
  endforeach()
endfunction()
