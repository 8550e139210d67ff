# Precompiled headers: the standard library, fmt and GoogleTest are most of what a file above the
# data layer parses (a widget file reads ~118,000 lines, ~105,000 of them the standard library). Two
# shared headers, each built once and reused by every target; only with GCC, which ignores a
# precompiled header whose definitions differ (clang refuses it, and the fuzz build adds flags).
# The network, ZSQL and table areas' small files would spend more loading it than they save.
option(HX_PCH "Precompile the standard headers that nearly every file includes" ON)
set(HX_PCH_ACTIVE OFF)
set(HX_PCH_SKIPPED_AREAS net zsql tables)
if(HX_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT HX_FUZZ)
  set(HX_PCH_ACTIVE ON)
  set(hx_pch_headers
      <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
      <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
      <unordered_map> <utility> <variant> <vector> <fmt/format.h>)
  # The definitions of the libraries that read it: spdlog's, and Cairo's -D_REENTRANT.
  set(hx_pch_libs spdlog::spdlog PkgConfig::CAIRO Threads::Threads)
  add_library(hx_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/empty.cpp)
  target_link_libraries(hx_pch PRIVATE ${hx_pch_libs})
  target_precompile_headers(hx_pch PRIVATE ${hx_pch_headers})
  add_library(hx_pch_test STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/empty.cpp)
  target_link_libraries(hx_pch_test PRIVATE ${hx_pch_libs} GTest::gtest)
  hx_test_code_level(hx_pch_test)
  # No test uses GoogleMock; with it, loading the header cost each test compile about a fifth more
  # (its pending template instantiations run again in every file that reads the header).
  target_precompile_headers(hx_pch_test PRIVATE ${hx_pch_headers} <gtest/gtest.h>)
endif()

# hx_use_pch(<target> [TEST] [AREA <area>]): the target's files start from the shared precompiled
# header (the one with GoogleTest for TEST).
function(hx_use_pch target)
  cmake_parse_arguments(A "TEST" "AREA" "" ${ARGN})
  if(NOT HX_PCH_ACTIVE OR (A_AREA AND A_AREA IN_LIST HX_PCH_SKIPPED_AREAS))
    return()
  endif()
  if(A_TEST)
    target_precompile_headers(${target} REUSE_FROM hx_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM hx_pch)
  endif()
endfunction()

# hx_pch_false_positive(<sources>...): with the precompiled header, GCC 12 inlines std::string's code
# in these files differently and reports -Warray-bounds / -Wstringop-overflow / -Wstringop-overread on
# paths that cannot run: the move constructor's copy of the short-string buffer (taken only for at most
# 15 characters, the warning assumes the appended length; silencing one of the first two names it by the
# other) and find()'s memchr bound size() - pos (the warning assumes size() can be SIZE_MAX). From the
# text headers the same files compile clean. Only those warnings, only in these files, only with the
# precompiled header.
function(hx_pch_false_positive)
  if(HX_PCH_ACTIVE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread")
  endif()
endfunction()
