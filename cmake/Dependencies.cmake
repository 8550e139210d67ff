# Every third-party library the project uses, found once, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(spdlog REQUIRED)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
# Files and links open through the desktop's default handler for their type.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBEVENT REQUIRED IMPORTED_TARGET libevent libevent_pthreads)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pango)
# The image decoders: opened by the first image decoded (platform/graphics/Image.cpp), not linked; their
# headers for the platform, the library itself for the tests that make images with it.
pkg_check_modules(GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(JSC REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The data server keeps passwords as salted Argon2id hashes.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The web view: WebKitGTK, which shares the JavaScriptCore above.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The transport's event loop (libevent), its compression (LZ4) and the XML reader (pugixml) are linked
# from their static archives: each shared library costs every start-up of the terminal its mapping,
# relocations and symbol lookups before main(), used or not, and the terminal uses none of these three
# before its login window is drawn (the start-up bench in bench/frame).
find_library(HX_LIBEVENT_ARCHIVE NAMES libevent.a REQUIRED)
find_library(HX_LIBEVENT_PTHREADS_ARCHIVE NAMES libevent_pthreads.a REQUIRED)
find_library(HX_LZ4_ARCHIVE NAMES liblz4.a REQUIRED)
add_library(hx_libevent INTERFACE)
add_library(hx_lz4 INTERFACE)
if(HX_SANITIZE)
  # The sanitized build's areas are shared libraries, and Debian's libevent.a is not position-independent:
  # there they link the shared forms.
  target_link_libraries(hx_libevent INTERFACE PkgConfig::LIBEVENT Threads::Threads)
  target_link_libraries(hx_lz4 INTERFACE PkgConfig::LZ4)
else()
  target_include_directories(hx_libevent SYSTEM INTERFACE ${LIBEVENT_INCLUDE_DIRS})
  target_link_libraries(hx_libevent INTERFACE ${HX_LIBEVENT_PTHREADS_ARCHIVE} ${HX_LIBEVENT_ARCHIVE} Threads::Threads)
  target_include_directories(hx_lz4 SYSTEM INTERFACE ${LZ4_INCLUDE_DIRS})
  target_link_libraries(hx_lz4 INTERFACE ${HX_LZ4_ARCHIVE})
endif()
add_library(hx_pugixml INTERFACE)
target_link_libraries(hx_pugixml INTERFACE pugixml::static)

# Header-only lock-free queue from Debian's libconcurrentqueue-dev.
add_library(hx_concurrentqueue INTERFACE)
target_include_directories(hx_concurrentqueue SYSTEM INTERFACE /usr/include/concurrentqueue)
