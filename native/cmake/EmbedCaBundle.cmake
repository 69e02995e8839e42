# Script mode: turns a PEM bundle into a C++ source that returns it as text.
#   cmake -DINPUT=<bundle.pem> -DOUTPUT=<file.cpp> -P EmbedCaBundle.cmake
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "CA bundle not found: ${INPUT}")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "CA bundle is empty: ${INPUT}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the generated file readable by tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <string_view>

namespace frerin::relay::detail {
namespace {
constexpr unsigned char kBundle[] = {
${bytes}
};
}  // namespace

std::string_view builtin_ca_bundle() {
    return {reinterpret_cast<const char*>(kBundle), sizeof kBundle};
}

}  // namespace frerin::relay::detail
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
