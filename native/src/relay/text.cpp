// Byte-level text rules: body decoding, header values, address normalising.
#include <cstdint>

#include "ascii.h"
#include "detail.h"

namespace frerin::relay::detail {
namespace {

// U+FFFD, the replacement character, as UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_c0_or_space(unsigned char byte) { return byte <= 0x20; }

// The special-query percent-encode set of the URL Standard, applied to bytes
// (non-ASCII bytes are the UTF-8 of non-ASCII code points).
bool in_special_query_set(unsigned char byte) {
    // The two range tests take in the space, the controls, DEL and the non-ASCII bytes. "%" is not
    // in the set, so an escape such as %20 already in the text is not encoded twice.
    return byte < 0x21 || byte > 0x7E || byte == '"' || byte == '#' || byte == '\'' || byte == '<' || byte == '>';
}

// The path percent-encode set.
bool in_path_set(unsigned char byte) {
    // Unlike the query set this one leaves the single quote alone, so "it's" keeps its quote in a
    // path and gets %27 in a query.
    return byte < 0x21 || byte > 0x7E || byte == '"' || byte == '#' || byte == '<' || byte == '>' || byte == '?' ||
           byte == '`' || byte == '{' || byte == '}';
}

// Does not check its input: the caller must keep surrogates and values above 0x10FFFF out. For
// 0x20AC the three-byte branch gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        // Four bytes for code points beyond 16 bits: 0x1F600 gives F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// 0x80 to 0x9F of windows-1252; the rest of its bytes are their own code points.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Eight positions differ from ISO-8859-1; elsewhere the byte is its own code point.
std::uint32_t iso8859_15(unsigned char byte) {
    switch (byte) {
        case 0xA4: return 0x20AC;
        case 0xA6: return 0x0160;
        case 0xA8: return 0x0161;
        case 0xB4: return 0x017D;
        case 0xB8: return 0x017E;
        case 0xBC: return 0x0152;
        case 0xBD: return 0x0153;
        case 0xBE: return 0x0178;
        default: return byte;
    }
}

// Meant for the two single-byte charsets only: whatever is not Windows1252 is read as ISO-8859-15.
// Each byte maps to one code point, so nothing is ever replaced.
std::string decode_single_byte(std::string_view bytes, Charset charset) {
    std::string out;
    // Only a starting size: a high byte grows to two or three bytes, and the string extends itself
    // if half as much again is too little.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else if (charset == Charset::Windows1252) {
            // 0x80 picks entry 0, 0x20AC; 0xE9 lies past the table and stays 0xE9.
            append_utf8(out, byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
        } else {
            append_utf8(out, iso8859_15(byte));
        }
    }
    return out;
}

// Expects the byte order mark to be gone already; one left in would be decoded as a character.
std::string decode_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    // Reads two bytes, so each caller first makes sure that i + 1 is inside. Going through
    // unsigned char keeps bytes from 0x80 up from turning negative.
    const auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little_endian ? (b << 8) | a : (a << 8) | b;
    };
    std::size_t i = 0;
    // Written as i + 1 < size because size - 1 would wrap around for an empty body.
    for (; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t next = unit_at(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // Skips the second half; the loop's own step skips the first.
                i += 2;
                continue;
            }
        }
        // Only this unit is replaced. A high surrogate followed by "A" gives one replacement, and
        // the "A" is decoded on the next turn.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += kReplacement;  // a surrogate without its other half
        } else {
            append_utf8(out, unit);
        }
    }
    if (i < bytes.size()) out += kReplacement;  // an odd byte at the end
    return out;
}

std::string_view trim_http_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Follows the web's reading of labels: "iso-8859-1" and "ascii" mean windows-1252, and plain
// "utf-16" means little-endian. An unknown label gives no value, leaving the fallback to the
// caller.
std::optional<Charset> charset_of_label(std::string_view label) {
    struct Label {
        std::string_view name;
        Charset charset;
    };
    static constexpr Label kLabels[] = {
        {"utf-8", Charset::Utf8},          {"utf8", Charset::Utf8},
        {"unicode-1-1-utf-8", Charset::Utf8}, {"unicode11utf8", Charset::Utf8},
        {"unicode20utf8", Charset::Utf8},  {"x-unicode20utf8", Charset::Utf8},
        {"windows-1252", Charset::Windows1252}, {"iso-8859-1", Charset::Windows1252},
        {"iso8859-1", Charset::Windows1252}, {"iso88591", Charset::Windows1252},
        {"iso_8859-1", Charset::Windows1252}, {"iso_8859-1:1987", Charset::Windows1252},
        {"iso-ir-100", Charset::Windows1252}, {"latin1", Charset::Windows1252},
        {"l1", Charset::Windows1252},      {"csisolatin1", Charset::Windows1252},
        {"cp1252", Charset::Windows1252},  {"x-cp1252", Charset::Windows1252},
        {"cp819", Charset::Windows1252},   {"ibm819", Charset::Windows1252},
        {"us-ascii", Charset::Windows1252}, {"ascii", Charset::Windows1252},
        {"ansi_x3.4-1968", Charset::Windows1252},
        {"iso-8859-15", Charset::Iso8859_15}, {"iso8859-15", Charset::Iso8859_15},
        {"iso885915", Charset::Iso8859_15}, {"iso_8859-15", Charset::Iso8859_15},
        {"csisolatin9", Charset::Iso8859_15}, {"l9", Charset::Iso8859_15},
        {"utf-16le", Charset::Utf16Le},    {"utf-16", Charset::Utf16Le},
        {"ucs-2", Charset::Utf16Le},       {"unicode", Charset::Utf16Le},
        {"csunicode", Charset::Utf16Le},   {"iso-10646-ucs-2", Charset::Utf16Le},
        {"unicodefeff", Charset::Utf16Le},
        {"utf-16be", Charset::Utf16Be},    {"unicodefffe", Charset::Utf16Be},
    };
    for (const Label& known : kLabels) {
        if (ascii_iequals(known.name, label)) return known.charset;
    }
    return std::nullopt;
}

}  // namespace

// No value means either that no charset was named or that its label is unknown. An unknown first
// charset ends the search, so a later one is not tried. For text/xml; charset="ISO-8859-1" the
// result is Windows1252.
std::optional<Charset> declared_charset(std::string_view content_type) {
    // Parameters follow the first ";"; the first charset parameter counts.
    for (auto semicolon = content_type.find(';'); semicolon != std::string_view::npos;
         semicolon = content_type.find(';')) {
        // Shortening the view past the semicolon also moves the loop on: the next search starts
        // behind it.
        content_type.remove_prefix(semicolon + 1);
        const std::string_view parameter = trim_http_space(content_type.substr(0, content_type.find(';')));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (!ascii_iequals(trim_http_space(parameter.substr(0, equals)), "charset")) continue;
        // Cut from the rest of the header rather than from the parameter, which stops at the next
        // ";" and could split a quoted value. The first "=" is the same one, since only spaces
        // were trimmed before it.
        std::string_view value = content_type.substr(content_type.find('=') + 1);
        value = trim_http_space(value);
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            // With no closing quote, find gives npos and the rest of the header is taken.
            value = value.substr(0, value.find('"'));
        } else {
            value = value.substr(0, value.find(';'));
        }
        return charset_of_label(trim_http_space(value));
    }
    return std::nullopt;
}

// A byte order mark outranks the header and is left out of the text: FF FE 61 00 gives "a" even
// when the header says utf-8. substr shortens itself on small bodies, so an empty one passes these
// tests and gives an empty string.
std::string decode_body(std::string_view bytes, const std::optional<std::string>& content_type) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8_lossy(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), true);
    // No header, no charset and an unknown label all end up as UTF-8.
    const Charset charset = content_type ? declared_charset(*content_type).value_or(Charset::Utf8) : Charset::Utf8;
    switch (charset) {
        case Charset::Windows1252:
        case Charset::Iso8859_15:
            return decode_single_byte(bytes, charset);
        case Charset::Utf16Le:
            return decode_utf16(bytes, true);
        case Charset::Utf16Be:
            return decode_utf16(bytes, false);
        case Charset::Utf8:
            break;
    }
    return decode_utf8_lossy(bytes);
}

// The result is valid UTF-8 whatever comes in: sound sequences are copied and broken ones
// replaced. E2 82 41 gives one replacement and then "A".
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
        // The two bounds apply to the first continuation byte only, where some lead bytes allow
        // less than 80 to BF.
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // After E0, a byte below A0 would be an overlong form; after ED, one above 9F would be
            // a surrogate.
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            // After F0, a byte below 90 would be overlong; after F4, one above 8F would pass
            // U+10FFFF.
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or F5 and above cannot start a sequence. Each is
            // replaced by itself, so 80 80 gives two replacements.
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
            // Input that stops inside a sequence gets one replacement for the whole remainder.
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
        // j is at least i + 1, so the loop moves forward even when the first continuation byte is
        // wrong.
        i = j;
    }
    return out;
}

// Passes the value on only if it is entirely printable ASCII, spaces and tabs. A single other byte
// drops the whole value instead of being replaced.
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
    // Tabs and line breaks go wherever they stand, before the scheme is looked for, so one inside
    // "ht tp" cannot hide it.
    for (std::size_t i = begin; i < end; ++i) {
        const char c = address[i];
        if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
    }

    // Scheme and authority stay as they are; encoding starts at the path.
    std::size_t path_start = 0;
    std::size_t scheme_end = 0;
    while (scheme_end < text.size() &&
           (ascii_is_alnum(text[scheme_end]) || text[scheme_end] == '+' ||
            text[scheme_end] == '-' || text[scheme_end] == '.')) {
        ++scheme_end;
    }
    // A scheme has to start with a letter, so "1a:b" has none. The length test comes first and
    // keeps both index reads inside the text.
    const bool has_scheme = scheme_end > 0 && scheme_end < text.size() && text[scheme_end] == ':' &&
                            ascii_is_alpha(text[0]);
    const std::size_t after_scheme = has_scheme ? scheme_end + 1 : 0;
    path_start = after_scheme;
    // after_scheme is at most the text's size, which compare accepts; a shorter remainder is
    // simply unequal.
    if (text.compare(after_scheme, 2, "//") == 0) {
        const auto authority_end = text.find_first_of("/?#", after_scheme + 2);
        path_start = authority_end == std::string::npos ? text.size() : authority_end;
    }

    std::string out = text.substr(0, path_start);
    bool in_query = false;
    for (std::size_t i = path_start; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '#') break;  // a fragment is never sent
        // Only the first "?" switches to the query rules; later ones are ordinary query bytes and
        // stay.
        if (!in_query && byte == '?') {
            in_query = true;
            out.push_back('?');
            continue;
        }
        // Works byte by byte, so a two-byte letter gives two escapes: C3 A9 becomes %C3%A9.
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
