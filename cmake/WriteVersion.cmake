# Writes the version source: the project's version and, in a git checkout, `git describe`. Run at
# configure and at every build; the file is rewritten only when its text changes, so an unchanged
# checkout recompiles nothing.
#   cmake -DHX_VERSION=1.2.3 -DHX_SOURCE=<source folder> -DHX_OUT=<file> -P WriteVersion.cmake
set(describe "")
find_program(hx_git git)
if(hx_git AND EXISTS "${HX_SOURCE}/.git")
  execute_process(COMMAND ${hx_git} -C "${HX_SOURCE}" describe --always --dirty --tags
                  OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(describe "")
  endif()
endif()
set(text "// Written by cmake/WriteVersion.cmake at build time.\n#include \"platform/Version.h\"\n\nnamespace platform {\n\nconst char* version() { return \"${HX_VERSION}\"; }\nconst char* buildDescription() { return \"${describe}\"; }\n\n}  // namespace platform\n")
if(EXISTS "${HX_OUT}")
  file(READ "${HX_OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${HX_OUT}" "${text}")
endif()
