# What `cmake --install` and `cpack -G DEB` put on a machine (GNUInstallDirs; see cmake/Layout.cmake for
# how the programs find these files relative to themselves). The programs install as halvex-terminal and
# halvex-dataserver: "terminal" and "dataserver" are too common names for a shared bin/.
set(hx_bin ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:terminal> DESTINATION ${hx_bin} RENAME halvex-terminal)
install(PROGRAMS $<TARGET_FILE:dataserver> DESTINATION ${hx_bin} RENAME halvex-dataserver)
# install(PROGRAMS) is not stripped by --strip (only install(TARGETS) are): strip them the same way.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program halvex-terminal halvex-dataserver)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hx_bin}/\${program}\")
    endforeach()
  endif()")
install(TARGETS hxwebengine LIBRARY DESTINATION ${HX_INSTALL_MODULE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${HX_INSTALL_SHARE_DIR}/resources)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/pages/ DESTINATION ${HX_INSTALL_SHARE_DIR}/pages)
if(HX_MARKET_SEED)
  # What the market importer reads of it.
  install(FILES ${HX_MARKET_SEED}/symbollist_shsz.js ${HX_MARKET_SEED}/shsz_stock_data.js
          DESTINATION ${HX_INSTALL_SHARE_DIR}/market)
  install(DIRECTORY ${HX_MARKET_SEED}/DayKLine ${HX_MARKET_SEED}/M1KLine DESTINATION ${HX_INSTALL_SHARE_DIR}/market
          PATTERN "*.export.js" EXCLUDE)
endif()

# The desktop: menu entry, icon theme, AppStream metainfo, manual pages, the data server's user unit.
set(hx_packaging ${CMAKE_SOURCE_DIR}/packaging)
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%cs OUTPUT_VARIABLE HX_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT HX_RELEASE_DATE)
  string(TIMESTAMP HX_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
configure_file(${hx_packaging}/halvex-terminal.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/halvex-terminal.metainfo.xml @ONLY)
configure_file(${hx_packaging}/halvex-dataserver.service.in ${CMAKE_BINARY_DIR}/packaging/halvex-dataserver.service
               @ONLY)
install(FILES ${hx_packaging}/halvex-terminal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/halvex-terminal.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${hx_packaging}/icons/${size}/halvex-terminal.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${hx_packaging}/icons/halvex-terminal.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${hx_packaging}/halvex-terminal.1 ${hx_packaging}/halvex-dataserver.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# systemd looks for user units under <prefix>/lib, never a multiarch folder.
install(FILES ${CMAKE_BINARY_DIR}/packaging/halvex-dataserver.service DESTINATION lib/systemd/user)
install(FILES ${hx_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${HX_PACKAGE_NAME})

# cpack -G DEB: halvex-terminal_<version>_<arch>.deb. dpkg-shlibdeps finds what the programs and the web
# engine link; the libraries opened at run time (platform/foundation/SystemLibrary.cpp's callers) and
# the CJK font the pages are drawn with are named here.
set(CPACK_PACKAGE_NAME ${HX_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Halvex Terminal")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop terminal for financial-market data, with its loopback data server")
set(CPACK_PACKAGE_DESCRIPTION "Logs in to a data service and shows quotes, watch lists, news, company pages and
price charts with indicators and drawing tools in docked, tabbed windows. The package also holds the
loopback data server the terminal logs in to by default.")
set(CPACK_PACKAGE_CONTACT "Halvex Terminal maintainers <maintainers@halvex.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the programs open when first needed (no linker sees them), the fonts, and the file types
# the rule for opening files reads (without them every file is of an unknown type and refused).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libjavascriptcoregtk-4.1-0, libsdl2-2.0-0, libcurl4, libgdk-pixbuf-2.0-0, libjpeg62-turbo, shared-mime-info, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_GENERATOR DEB)
include(CPack)
