# Writes a C++ source that holds every file of a package folder as bytes, so
# that the installer carries the built-in package without a copy of it by
# hand. Run as: cmake -DFOLDER=<package folder> -DOUTPUT=<source> -P embed_package.cmake
file(GLOB_RECURSE files RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)
set(body "")
set(table "")
set(index 0)
foreach(name ${files})
  file(READ ${FOLDER}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char kFile${index}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new
  "// Generated from the files of ${FOLDER} by cmake/embed_package.cmake; do not edit.\n"
  "#include \"package/builtin.h\"\n\n"
  "namespace package {\n"
  "namespace {\n${body}}  // namespace\n\n"
  "const Embedded_File kBuiltin_Files[] = {\n${table}};\n"
  "const size_t kBuiltin_File_Count = ${index};\n\n"
  "}  // namespace package\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
