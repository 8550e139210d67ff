# A desktop of its own for every test program: its default handlers for documents and links are a
# recorder that appends what it was handed to the file $HX_TEST_OPENED names (nothing else opens), and
# its downloads folder is a localised one in the build tree. Tests then open files and links through the
# desktop's real rules (GIO) without starting anything on the machine's own desktop.
set(HX_TEST_DESKTOP ${CMAKE_BINARY_DIR}/test-desktop)
set(hx_recorder ${HX_TEST_DESKTOP}/record)
file(WRITE ${hx_recorder} "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"\${HX_TEST_OPENED:-/dev/null}\"\n")
file(CHMOD ${hx_recorder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
# Runnable types get the handler too, so a refusal is the terminal's own and not a missing handler.
set(hx_file_types text/plain text/csv application/pdf image/png application/zip application/x-shellscript
    text/x-python application/x-executable application/x-desktop application/x-java-archive
    application/vnd.debian.binary-package application/octet-stream)
set(hx_link_types x-scheme-handler/http x-scheme-handler/https x-scheme-handler/mailto)
list(JOIN hx_file_types ";" hx_file_list)
list(JOIN hx_link_types ";" hx_link_list)
file(WRITE ${HX_TEST_DESKTOP}/share/applications/hx-test-files.desktop
     "[Desktop Entry]\nType=Application\nName=Test files\nExec=\"${hx_recorder}\" %F\nMimeType=${hx_file_list};\n")
file(WRITE ${HX_TEST_DESKTOP}/share/applications/hx-test-links.desktop
     "[Desktop Entry]\nType=Application\nName=Test links\nExec=\"${hx_recorder}\" %U\nMimeType=${hx_link_list};\n")
set(hx_defaults "[Default Applications]\n")
foreach(type IN LISTS hx_file_types)
  string(APPEND hx_defaults "${type}=hx-test-files.desktop\n")
endforeach()
foreach(type IN LISTS hx_link_types)
  string(APPEND hx_defaults "${type}=hx-test-links.desktop\n")
endforeach()
file(WRITE ${HX_TEST_DESKTOP}/config/mimeapps.list "${hx_defaults}")
file(MAKE_DIRECTORY ${HX_TEST_DESKTOP}/下载)
file(WRITE ${HX_TEST_DESKTOP}/config/user-dirs.dirs "XDG_DOWNLOAD_DIR=\"${HX_TEST_DESKTOP}/下载\"\n")
# Linked into every test program: it points the program at this desktop before main.
set(HX_TEST_DESKTOP_SOURCE ${CMAKE_SOURCE_DIR}/tests/platform/support/TestDesktop.cpp)
