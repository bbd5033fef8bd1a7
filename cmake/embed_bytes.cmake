# Writes a C++ source holding a file's bytes as an array, so a build for any
# target carries them without reading files at run time.
# Usage: cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<symbol> -P embed_bytes.cmake
if(NOT IN OR NOT OUT OR NOT NAME)
  message(FATAL_ERROR "usage: cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<symbol> -P embed_bytes.cmake")
endif()
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# 24 bytes a line
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
get_filename_component(inName "${IN}" NAME)
file(WRITE "${OUT}.tmp"
  "// The bytes of ${inName}, written by cmake/embed_bytes.cmake.\n"
  "#include <cstddef>\n#include <cstdint>\n\n"
  "extern const uint8_t ${NAME}[];\nextern const size_t ${NAME}Size;\n"
  "const uint8_t ${NAME}[] = {\n${bytes}};\nconst size_t ${NAME}Size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
