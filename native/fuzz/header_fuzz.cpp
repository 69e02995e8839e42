// The raw header lines of a reply as libcurl hands them over, block by block: interim
// and redirect blocks, the final one, trailers, and a declared length against the limit.
// Input: one byte choosing the body limit, then header bytes, cut into lines at each "\n"
// as libcurl does; a status line sets the code that the next empty line ends a block with.
#include "detail.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The code of a status line ("HTTP/1.1 204 No Content"), as the HTTP layer reads it.
std::optional<long> status_code(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
  long code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  using namespace frerin::relay::detail;
  HeaderState state;
  state.body_limit = static_cast<std::size_t>(data[0]) * 16;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  long code = 200;
  bool stopped = false;
  std::optional<HeaderState> at_final;
  while (!rest.empty() && !stopped) {
    const auto end = rest.find('\n');
    const std::string_view line = end == std::string_view::npos ? rest : rest.substr(0, end + 1);
    rest.remove_prefix(line.size());
    if (const auto parsed = status_code(line); parsed && !state.final_headers) code = *parsed;
    const bool go_on = read_header_line(state, line, [&] { return code; });
    if (state.final_headers && !at_final) at_final = state;
    if (!go_on) {
      // Only a redirect, a declared length past the limit or lengths that disagree stop the transfer.
      FUZZ_CHECK(state.redirect || state.too_large || (state.final_headers && state.conflicting_length));
      stopped = true;
    }
  }

  if (state.redirect) {
    FUZZ_CHECK(!state.final_headers);
    FUZZ_CHECK(state.location.has_value());
    FUZZ_CHECK(state.status == 301 || state.status == 302 || state.status == 303 || state.status == 307 ||
               state.status == 308);
  }
  if (state.final_headers) {
    FUZZ_CHECK(state.status < 100 || state.status >= 200);
    FUZZ_CHECK(state.too_large == (state.declared_length && *state.declared_length > state.body_limit));
    // Trailers after the final block change nothing.
    FUZZ_CHECK(at_final && at_final->content_type == state.content_type && at_final->location == state.location &&
               at_final->declared_length == state.declared_length && at_final->status == state.status);
  } else {
    FUZZ_CHECK(!state.too_large);
  }
  for (const auto* value : {&state.content_type, &state.location}) {
    if (!*value || (*value)->empty()) continue;
    FUZZ_CHECK(!is_space_or_tab((*value)->front()) && !is_space_or_tab((*value)->back()));
    FUZZ_CHECK((*value)->find('\n') == std::string::npos);
  }
  return 0;
}
