# cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=name -P embed_text.cmake
# Writes a source file whose function `std::string_view orbsieve::FUNCTION()` returns the bytes
# of INPUT: data the program carries in itself, never read from the source tree at run time.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${bytes}")
# One line of source per 32 bytes, so that the file stays readable to the compiler's messages.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" chars "${chars}")
file(WRITE ${OUTPUT}
  "// Made at build time from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace orbsieve {\n"
  "namespace {\n"
  "constexpr char bytes[${length} + 1] = {\n${chars}'\\0'};\n"
  "}  // namespace\n"
  "std::string_view ${FUNCTION}() { return std::string_view(bytes, ${length}); }\n"
  "}  // namespace orbsieve\n")
