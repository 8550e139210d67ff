# Where the programs' files lie, installed and in the build tree. The programs find them relative to
# their own executable (platform/AppFiles.cpp), so only relative paths are compiled in; the build tree
# mirrors the install: terminal and dataserver sit one folder deep (build/app, build/server) as in bin/,
# the shared files are staged in build/share/halvex-terminal and the web engine in
# build/lib/.../halvex-terminal.
include(GNUInstallDirs)
set(HX_PACKAGE_NAME halvex-terminal)
set(HX_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/${HX_PACKAGE_NAME})
set(HX_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${HX_PACKAGE_NAME})
file(RELATIVE_PATH HX_RELATIVE_SHARE_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/${HX_PACKAGE_NAME})
file(RELATIVE_PATH HX_RELATIVE_MODULE_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/${HX_PACKAGE_NAME})
cmake_path(ABSOLUTE_PATH HX_RELATIVE_SHARE_DIR BASE_DIRECTORY ${CMAKE_BINARY_DIR}/app NORMALIZE
           OUTPUT_VARIABLE HX_STAGED_SHARE_DIR)
cmake_path(ABSOLUTE_PATH HX_RELATIVE_MODULE_DIR BASE_DIRECTORY ${CMAKE_BINARY_DIR}/app NORMALIZE
           OUTPUT_VARIABLE HX_STAGED_MODULE_DIR)

# The market data the data server builds its default market from, shipped with the programs: a folder
# in the layout of scripts/fetch-market-data's (symbollist_shsz.js, shsz_stock_data.js, DayKLine/,
# M1KLine/). Empty: none is shipped, and the server imports the user's fetched data or generates one.
set(HX_MARKET_SEED "" CACHE PATH "Market data folder shipped as the data server's default market")
if(HX_MARKET_SEED AND NOT EXISTS ${HX_MARKET_SEED}/symbollist_shsz.js)
  message(FATAL_ERROR "HX_MARKET_SEED=${HX_MARKET_SEED} holds no symbollist_shsz.js")
endif()

# The shared files staged in the build tree, copied so that a moved build tree keeps them; a change in
# the sources copies them again at the next build.
file(GLOB_RECURSE hx_resource_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
file(GLOB_RECURSE hx_page_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/pages/*)
set(hx_stage_commands
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${HX_STAGED_SHARE_DIR}/resources ${HX_STAGED_SHARE_DIR}/pages
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${HX_STAGED_SHARE_DIR}/resources
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/pages ${HX_STAGED_SHARE_DIR}/pages)
if(HX_MARKET_SEED)
  # The build tree links the seed (tens of megabytes) rather than copying it.
  list(APPEND hx_stage_commands COMMAND ${CMAKE_COMMAND} -E create_symlink ${HX_MARKET_SEED}
       ${HX_STAGED_SHARE_DIR}/market)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share-staged.stamp
  ${hx_stage_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/share-staged.stamp
  DEPENDS ${hx_resource_files} ${hx_page_files}
  COMMENT "Staging the shared files in ${HX_STAGED_SHARE_DIR}")
add_custom_target(hx_share_files DEPENDS ${CMAKE_BINARY_DIR}/share-staged.stamp)

# The version source, rewritten at every build when the checkout moved on.
set(HX_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/VersionInfo.cpp)
set(hx_write_version ${CMAKE_COMMAND} -DHX_VERSION=${PROJECT_VERSION} -DHX_SOURCE=${CMAKE_SOURCE_DIR}
    -DHX_OUT=${HX_VERSION_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/WriteVersion.cmake)
execute_process(COMMAND ${hx_write_version})
add_custom_target(hx_version BYPRODUCTS ${HX_VERSION_SOURCE} COMMAND ${hx_write_version} VERBATIM)

# The test, bench and fuzz programs of the build tree lie outside the layout: they name the source
# tree's files and the build's web engine (tests/support/BuildTreeFiles.cpp.in).
set(HX_BUILD_TREE_FILES ${CMAKE_BINARY_DIR}/generated/BuildTreeFiles.cpp)
configure_file(${CMAKE_SOURCE_DIR}/tests/support/BuildTreeFiles.cpp.in ${HX_BUILD_TREE_FILES} @ONLY)
