// Byte-level text rules: body decoding, header values, address normalising.
#include <cctype>

#include "detail.h"

namespace frerin::relay::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_c0_or_space(unsigned char byte) { return byte <= 0x20; }

// The special-query percent-encode set of the URL Standard, applied to bytes
// (non-ASCII bytes are the UTF-8 of non-ASCII code points).
bool in_special_query_set(unsigned char byte) {
    return byte < 0x21 || byte > 0x7E || byte == '"' || byte == '#' || byte == '\'' || byte == '<' || byte == '>';
}

// The path percent-encode set.
bool in_path_set(unsigned char byte) {
    return byte < 0x21 || byte > 0x7E || byte == '"' || byte == '#' || byte == '<' || byte == '>' || byte == '?' ||
           byte == '`' || byte == '{' || byte == '}';
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // Walk the continuation bytes; the first one out of range ends the
        // maximal subpart, which becomes one replacement, and is looked at
        // again as a lead byte.
        std::size_t seen = 0;
        std::size_t j = i + 1;
        bool broken = false;
        while (seen < needed) {
            if (j >= n) {
                broken = true;
                break;
            }
            const auto byte = static_cast<unsigned char>(bytes[j]);
            if (byte < lower || byte > upper) {
                broken = true;
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            ++seen;
            ++j;
        }
        if (broken) {
            out += kReplacement;
        } else {
            out.append(bytes.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

std::optional<std::string> content_type_text(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    for (const char c : *raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    return *raw;
}

std::string normalize_address(std::string_view address) {
    std::size_t begin = 0;
    std::size_t end = address.size();
    while (begin < end && is_c0_or_space(static_cast<unsigned char>(address[begin]))) ++begin;
    while (end > begin && is_c0_or_space(static_cast<unsigned char>(address[end - 1]))) --end;
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char c = address[i];
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
    }

    // Scheme and authority stay as they are; encoding starts at the path.
    std::size_t path_start = 0;
    std::size_t scheme_end = 0;
    while (scheme_end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[scheme_end])) || text[scheme_end] == '+' ||
            text[scheme_end] == '-' || text[scheme_end] == '.')) {
        ++scheme_end;
    }
    const bool has_scheme = scheme_end > 0 && scheme_end < text.size() && text[scheme_end] == ':' &&
                            std::isalpha(static_cast<unsigned char>(text[0]));
    const std::size_t after_scheme = has_scheme ? scheme_end + 1 : 0;
    path_start = after_scheme;
    if (text.compare(after_scheme, 2, "//") == 0) {
        const auto authority_end = text.find_first_of("/?#", after_scheme + 2);
        path_start = authority_end == std::string::npos ? text.size() : authority_end;
    }

    std::string out = text.substr(0, path_start);
    bool in_query = false;
    for (std::size_t i = path_start; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '#') break;  // a fragment is never sent
        if (!in_query && byte == '?') {
            in_query = true;
            out.push_back('?');
            continue;
        }
        if (in_query ? in_special_query_set(byte) : in_path_set(byte)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
            continue;
        }
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

}  // namespace frerin::relay::detail
