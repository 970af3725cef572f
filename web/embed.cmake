# Writes OUTPUT, a C++ file that holds the given web FILES as byte strings (cmake -P script).
# Usage: cmake -DOUTPUT=out.cpp "-DFILES=a.html;b.js" -P embed.cmake
set(types_html "text/html; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_ico "image/x-icon")

set(body "")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  get_filename_component(ext "${file}" LAST_EXT)
  string(SUBSTRING "${ext}" 1 -1 ext)
  set(type "${types_${ext}}")
  if(type STREQUAL "")
    set(type "application/octet-stream")
  endif()
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Every byte as a \xNN escape, 32 bytes to a line (the line breaks hold no hex digit).
  string(REGEX REPLACE "(................................................................)" "\\1\"\n    \"" lines "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${lines}")
  string(APPEND body "const char file${index}[] =\n    \"${escaped}\";\n")
  string(APPEND table "    {\"${name}\", {file${index}, ${size}}, \"${type}\"},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from the web folder at build time. Do not edit.
#include \"web/web_files.h\"

#include <cstddef>

namespace marvolin {

namespace {
${body}}  // namespace

extern const WebFile embeddedWebFiles[] = {
${table}};
extern const std::size_t embeddedWebFileCount = ${index};

}  // namespace marvolin
")
# Rewrite only on change, so an unchanged dashboard does not rebuild the program.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
