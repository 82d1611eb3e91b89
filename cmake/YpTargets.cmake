# Helpers shared by every folder's CMakeLists.txt.
#
#   yp_sources(VAR)            the folder's *.cpp without tests, fuzzers, benchmarks
#   yp_tests(NAME LIBS ... [SANITIZE] [OWN_MAIN] [SOURCES ...])
#                              a GoogleTest program of the folder's *_test.cpp
#                              (OWN_MAIN: the sources bring their own main())
#   yp_fuzzer(NAME SOURCES ... LIBS ...)
#                              a libFuzzer harness (only with YP_FUZZ; with
#                              YP_TESTS too, the same build has the tests)
#   yp_bench(NAME SOURCES ... LIBS ...)
#                              a Google Benchmark program (built, not run by the tests)

find_program(YP_CCACHE ccache)
if(YP_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${YP_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${YP_CCACHE})
endif()

add_library(yp_warnings INTERFACE)
# -Wno-restrict: GCC 12 reports std::string concatenation falsely at -O3
# (GCC bug 105329).
target_compile_options(yp_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# Relative paths in __FILE__ and debug info, so that a clone in another folder
# produces the same objects (and hits the compiler cache).
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

if(YP_SANITIZE OR YP_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(YP_FUZZ)
  # Coverage for libFuzzer in every object; only the harnesses link its main
  # (yp_fuzzer), so the tests of the same build link from the same libraries.
  # Undefined behaviour stays recoverable here: the tests make it fatal at run
  # time (UBSAN_OPTIONS=halt_on_error=1, scripts/test.sh).
  add_compile_options(-fsanitize=fuzzer-no-link)
elseif(YP_SANITIZE)
  add_compile_options(-fno-sanitize-recover=undefined)
endif()

# lld links the many test programs several times faster than the default
# linker; YP_LINK_JOBS bounds how many links run at once (each takes memory).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld YP_HAVE_LLD)
option(YP_LLD "Link with lld when the compiler can" ON)
if(YP_LLD AND YP_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
set(YP_LINK_JOBS 2 CACHE STRING "Links run at once")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS yp_link=${YP_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK yp_link)

set_property(GLOBAL PROPERTY YP_SANITIZE_TESTS "")
set_property(GLOBAL PROPERTY YP_FUZZERS "")

function(yp_sources var)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER all EXCLUDE REGEX "(_test|_fuzz|_bench)\\.cpp$")
  set(${var} ${all} PARENT_SCOPE)
endfunction()

function(yp_tests name)
  if(NOT YP_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "SANITIZE;OWN_MAIN;WINDOW_MANAGER" "" "LIBS;SOURCES;ENV" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  # Window-manager tests (*_wm_test.cpp) build into programs of their own
  # (yp_wm_tests): their windows live on a display with a window manager.
  if(NOT T_WINDOW_MANAGER)
    list(FILTER T_SOURCES EXCLUDE REGEX "_wm_test\\.cpp$")
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} yp_testing GTest::gtest GTest::gmock yp_warnings)
  # The test code itself builds at -O1 (a third of the time of -O3); the
  # libraries it tests keep the build's own optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                            BUILD_RPATH "${YP_BIN_DIR}")
  # One label per test, the program's name: gtest_discover_tests splits list
  # values. The sanitizer run selects programs by label (sanitize_labels.txt).
  set(labels ${name})
  if(T_SANITIZE)
    set_property(GLOBAL APPEND PROPERTY YP_SANITIZE_TESTS ${name})
  endif()
  include(GoogleTest)
  # gtest_discover_tests passes only one ENVIRONMENT entry through; the
  # test support library sets the rest itself (testing/TestHome.cpp).
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# The window-manager tests of a folder (*_wm_test.cpp): each test process
# starts Xvfb and openbox (testing/WindowManagerDisplay.h) and skips when they
# are missing.
function(yp_wm_tests name)
  cmake_parse_arguments(W "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_wm_test.cpp)
  if(NOT sources)
    return()
  endif()
  yp_tests(${name} WINDOW_MANAGER OWN_MAIN SOURCES ${sources} ${CMAKE_SOURCE_DIR}/testing/WindowManagerTestMain.cpp
           LIBS ${W_LIBS} yp_test_wm_display)
endfunction()

# A harness or benchmark whose source is missing (a rename that missed its
# line here) stops the configuration: left out, it would quietly not run.
function(yp_sources_exist out)
  set(ok TRUE)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${abs})
      message(FATAL_ERROR "${abs} is missing")
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(yp_fuzzer name)
  if(NOT YP_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  yp_sources_exist(ok ${F_SOURCES})
  if(NOT ok)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY YP_FUZZERS ${name})
endfunction()

function(yp_bench name)
  if(NOT YP_BENCH OR YP_FUZZ OR YP_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  yp_sources_exist(ok ${B_SOURCES})
  if(NOT ok)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark yp_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Precompiled headers: the standard library's, and OpenCV's and GoogleTest's
# for the targets that link them, are parsed once per target instead of once
# per source. Set from here on every target, so folders need not name them.
# Targets of fewer than YP_PCH_MIN_SOURCES sources go without.
option(YP_PCH "Precompile the common headers" ON)
set(YP_PCH_MIN_SOURCES 3 CACHE STRING "Sources a target needs for its own precompiled header")
# With the standard headers precompiled, GCC 12 no longer takes the std::string
# code it inlines for system code and reports its copies falsely at -O3, as
# -Wrestrict above (GCC bug 105329).
if(YP_PCH)
  target_compile_options(yp_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds>)
endif()
set(YP_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib>
    <cstring> <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
    <string> <thread> <unordered_map> <vector>)

function(yp_directory_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    yp_directory_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every target the target links, directly or through others.
function(yp_linked_targets out target)
  set(seen "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo "")
  endif()
  while(todo)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    # Imported targets of a folder's find_package are not seen from here:
    # their names still count.
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(next ${lib} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(yp_precompile_headers)
  if(NOT YP_PCH)
    return()
  endif()
  yp_directory_targets(targets ${CMAKE_SOURCE_DIR})
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    if(count LESS YP_PCH_MIN_SOURCES OR own)
      continue()
    endif()
    yp_linked_targets(linked ${t})
    set(headers ${YP_PCH_STD})
    if(opencv_core IN_LIST linked OR opencv_imgproc IN_LIST linked)
      list(APPEND headers <opencv2/core.hpp>)
    endif()
    if(opencv_imgproc IN_LIST linked)
      list(APPEND headers <opencv2/imgproc.hpp>)
    endif()
    if(GTest::gtest IN_LIST linked)
      list(APPEND headers <gtest/gtest.h>)
    endif()
    set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS ${headers})
  endforeach()
endfunction()

# Aggregate targets, filled once every folder has been read.
function(yp_finish)
  yp_precompile_headers()
  get_property(st GLOBAL PROPERTY YP_SANITIZE_TESTS)
  if(st)
    add_custom_target(sanitize_tests DEPENDS ${st})
    list(JOIN st "|" regex)
    file(WRITE ${CMAKE_BINARY_DIR}/sanitize_labels.txt "^(${regex})$")
  endif()
  get_property(fz GLOBAL PROPERTY YP_FUZZERS)
  if(fz)
    add_custom_target(fuzzers DEPENDS ${fz})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL yp_finish)
