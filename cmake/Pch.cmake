# Precompiled headers: the standard library, fmt and GoogleTest are most of what every file parses
# (a widget file reads ~118,000 lines, ~105,000 of them the standard library). A few shared headers,
# each built once and reused by every target with the same definitions; only with GCC, which ignores
# a precompiled header whose definitions differ (clang refuses it, and the fuzz build adds flags).
option(HX_PCH "Precompile the standard headers that nearly every file includes" ON)
set(HX_PCH_ACTIVE OFF)
if(HX_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT HX_FUZZ)
  set(HX_PCH_ACTIVE ON)
  set(hx_pch_std
      <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
      <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
      <unordered_map> <utility> <variant> <vector>)
  set(hx_pch_gtest <gtest/gtest.h> <gmock/gmock.h>)
  # hx_pch_make(<name> <headers> <libs>): the definitions come from the libraries the users link.
  function(hx_pch_make name headers libs)
    add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch/empty.cpp)
    target_link_libraries(${name} PRIVATE ${libs})
    target_precompile_headers(${name} PRIVATE ${headers})
  endfunction()
  # Everything above the network layer links spdlog (fmt) and Cairo (-D_REENTRANT).
  set(hx_pch_libs spdlog::spdlog PkgConfig::CAIRO Threads::Threads)
  hx_pch_make(hx_pch "${hx_pch_std};<fmt/format.h>" "${hx_pch_libs}")
  hx_pch_make(hx_pch_test "${hx_pch_std};<fmt/format.h>;${hx_pch_gtest}" "${hx_pch_libs};GTest::gtest;GTest::gmock")
  # The network layer links neither.
  hx_pch_make(hx_pch_plain "${hx_pch_std}" "")
  hx_pch_make(hx_pch_plain_test "${hx_pch_std};${hx_pch_gtest}" "GTest::gtest;GTest::gmock")
endif()

# hx_use_pch(<target> [TEST] [AREA <area>]): the target's files start from a shared precompiled
# header; the network area's links neither fmt nor Cairo.
function(hx_use_pch target)
  cmake_parse_arguments(A "TEST" "AREA" "" ${ARGN})
  if(NOT HX_PCH_ACTIVE)
    return()
  endif()
  set(name hx_pch)
  if(A_AREA STREQUAL "net")
    set(name hx_pch_plain)
  endif()
  if(A_TEST)
    set(name ${name}_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${name})
endfunction()
