# Helpers that keep every area's library, tests, benchmarks and fuzzers alike.

# In the sanitized build each test program holding its own copy of every area below it made a program
# ~0.8 GB and the tree ~60 GB: there the areas (and the data server's libraries) are shared, one copy
# each. A shared library keeps all its objects, so every static registration still runs.
if(HX_SANITIZE)
  set(HX_LIBRARY_KIND SHARED)
else()
  set(HX_LIBRARY_KIND STATIC)
endif()

# hx_add_library(<area> SOURCES ... [DEPS <areas>...] [LIBS <third-party targets>...])
# Creates the static library of one area and refuses a link to a higher layer.
function(hx_add_library area)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  list(FIND HX_AREAS ${area} own_rank)
  if(own_rank EQUAL -1)
    message(FATAL_ERROR "unknown area '${area}'")
  endif()
  foreach(dep IN LISTS A_DEPS)
    list(FIND HX_AREAS ${dep} dep_rank)
    if(dep_rank EQUAL -1 OR NOT dep_rank LESS own_rank)
      message(FATAL_ERROR "area '${area}' may not link '${dep}': a library links only the layers below it")
    endif()
  endforeach()
  add_library(${area} ${HX_LIBRARY_KIND} ${A_SOURCES})
  target_include_directories(${area} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${area} PUBLIC ${A_DEPS} ${A_LIBS})
  hx_use_pch(${area} AREA ${area})
  hx_unity_library(${area})
endfunction()

# hx_unity_library(<target>): the library's files compile a batch at a time when HX_UNITY_LIBS is on.
function(hx_unity_library target)
  if(HX_UNITY_LIBS)
    # Most of a library file's compile is the headers and templates it shares with its neighbours:
    # a batch parses and instantiates them once.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HX_UNITY_LIBS_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

option(HX_UNITY_LIBS "Compile each library's files a few at a time" ON)
set(HX_UNITY_LIBS_BATCH 32 CACHE STRING "Library files per compile when HX_UNITY_LIBS is on")

option(HX_UNITY_TESTS "Compile each test program's files a few at a time" ON)
set(HX_UNITY_TESTS_BATCH 16 CACHE STRING "Test files per compile when HX_UNITY_TESTS is on")

# Test code is compiled once per change and runs briefly: -Og keeps its line tables and warnings at about
# four-fifths of -O2's compile time. The libraries the tests link keep the build's own level. Everything
# that reuses the test precompiled header must take this too (GCC drops a header built at another level).
option(HX_TEST_OG "Compile test code with -Og in the RelWithDebInfo build" ON)
function(hx_test_code_level target)
  if(HX_TEST_OG)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  endif()
  if(HX_SANITIZE)
    # The sanitized libraries are at -O1; test code compiles about a third cheaper at -O0 and its own
    # time is a small part of a test's.
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestDesktop.cmake)

# hx_build_tree_places(<target> <area>): a program of the build tree outside the install's layout finds
# the shipped files in the source tree (cmake/Layout.cmake); the areas below the platform have none.
function(hx_build_tree_places target area)
  if(NOT area MATCHES "^(net|zsql|tables)$")
    target_sources(${target} PRIVATE ${HX_BUILD_TREE_FILES})
    set_source_files_properties(${HX_BUILD_TREE_FILES} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# hx_add_test(<area> <name> SOURCES ... [LIBS ...])
# One GoogleTest binary; every test in it carries the area's label.
function(hx_add_test area name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${HX_TEST_DESKTOP_SOURCE})
  set_source_files_properties(${HX_TEST_DESKTOP_SOURCE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  hx_build_tree_places(${name} ${area})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  hx_test_code_level(${name})
  hx_use_pch(${name} TEST AREA ${area})
  if(HX_UNITY_TESTS)
    # Test files share most of their headers and GoogleTest's templates: a few per compile
    # parse and instantiate them once.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HX_UNITY_TESTS_BATCH})
    # GCC reads the included test files as headers and warns on their fixtures' anonymous-namespace
    # bases, which is right for a header and wrong here.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # Listing a test program's tests runs it; a sanitized program on a busy machine can take minutes.
  if(HX_SANITIZE)
    set(discovery_timeout 600)
  else()
    set(discovery_timeout 60)
  endif()
  if(HX_SANITIZE)
    # Each test process runs with the leak check that works with the script engine (CMakeLists.txt).
    gtest_discover_tests(${name} PROPERTIES LABELS ${area} ENVIRONMENT "ASAN_OPTIONS=${HX_SANITIZER_ASAN_OPTIONS}"
                         DISCOVERY_TIMEOUT ${discovery_timeout})
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS ${area} DISCOVERY_TIMEOUT ${discovery_timeout})
  endif()
endfunction()

# hx_add_bench(<area> [OWN_MAIN] SOURCES ... [LIBS ...]) -> bench_<area>; OWN_MAIN: a source defines main
# (to end shared state before the program's statics go).
function(hx_add_bench area)
  cmake_parse_arguments(A "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${area} ${A_SOURCES})
  hx_build_tree_places(bench_${area} ${area})
  target_link_libraries(bench_${area} PRIVATE ${A_LIBS} benchmark::benchmark)
  if(NOT A_OWN_MAIN)
    target_link_libraries(bench_${area} PRIVATE benchmark::benchmark_main)
  endif()
  target_include_directories(bench_${area} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  hx_use_pch(bench_${area} AREA ${area})
  set_property(GLOBAL APPEND PROPERTY HX_BENCH_TARGETS bench_${area})
endfunction()

# hx_add_fuzzer(<name> SOURCES ... [LIBS ...]): built only in the clang fuzz build (make fuzz).
function(hx_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT HX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  hx_build_tree_places(${name} ${area})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY HX_FUZZ_TARGETS ${name})
endfunction()
