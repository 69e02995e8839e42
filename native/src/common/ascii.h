// ASCII case folding and classes, the one rule for names on the wire (schemes, hosts,
// header names, charset labels, file extensions): independent of the locale GTK sets at
// start-up, and never touching the bytes of UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace frerin {

constexpr bool ascii_is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool ascii_is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool ascii_is_alnum(char c) noexcept { return ascii_is_alpha(c) || ascii_is_digit(c); }

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace frerin
