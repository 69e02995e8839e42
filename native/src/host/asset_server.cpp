/*
 * Turns a request path into an unpacked front-end file with its content type. serve_asset runs the
 * chain: resolve_asset normalises the path and tries several table keys, brotli_decompress expands
 * the stored bytes, and content_type_for picks the type from the path of the file found, not from
 * the request. Nothing is kept between calls, and the file pointers handed out come from the
 * caller's table.
 */
#include "asset_server.h"

#include "ascii.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace frerin::host {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits is kept as it is.
std::string percent_decode(std::string_view text) {
  // Decodes in a single pass, so "%2541" becomes "%41" and not "A". The result is never longer
  // than the input.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%2F" this is 2 * 16 + 15 = 47, the code of "/". The loop's own step then passes the
        // last of the three characters.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Lookups use keys with a leading slash, so "index.html" and "/index.html" both end up as
// "/index.html".
std::string as_key(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

}  // namespace

std::string normalise_request_path(std::string_view request_path) {
  // Removes one slash at most, and does so before decoding: "/about/" becomes "/about" and "/"
  // becomes empty, while a final "%2F" survives as a slash.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  return percent_decode(request_path);
}

const EmbeddedFile* resolve_asset(const EmbeddedTable& table, std::string_view request_path) {
  std::string path = normalise_request_path(request_path);
  if (path.empty()) path = "index.html";
  // The order sets the priority: "about" tries "/about", then "/about.html", then
  // "/about/index.html", and the first hit wins.
  for (const std::string& candidate : {as_key(path), as_key(path + ".html"), as_key(path + "/index.html")}) {
    if (const EmbeddedFile* file = table.find(candidate)) return file;
  }
  // An unknown path gets the start page instead of an error, so the result is null only when the
  // table has no "/index.html".
  return table.find("/index.html");
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  // Keep the size equal to the number of entries; a larger one would leave blank entries that
  // match a name ending in a dot.
  static constexpr std::array<Type, 22> kTypes{{
      {"html", "text/html"},           {"htm", "text/html"},
      {"js", "text/javascript"},       {"mjs", "text/javascript"},
      {"css", "text/css"},             {"webp", "image/webp"},
      {"json", "application/json"},    {"map", "application/json"},
      {"svg", "image/svg+xml"},        {"png", "image/png"},
      {"jpg", "image/jpeg"},           {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},            {"avif", "image/avif"},
      {"ico", "image/vnd.microsoft.icon"}, {"txt", "text/plain"},
      {"woff", "font/woff"},           {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},             {"otf", "font/otf"},
      {"wasm", "application/wasm"},    {"webmanifest", "application/manifest+json"},
  }};
  // Only the last path segment is searched, so the dot in "/v1.2/readme" is not taken for an
  // extension, and "app.min.js" counts as "js".
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string_view extension = name.substr(dot + 1);
  for (const Type& type : kTypes) {
    if (ascii_iequals(type.extension, extension)) return type.content_type;
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Error{"Could not create the Brotli decoder"};

  std::string out;
  std::size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is saved before the result is examined, because the final successful pass can also
    // deliver bytes.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // Only the output window starts afresh on the next pass; the input position carries on from
    // where the decoder stopped.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole input was supplied at the start, so a request for more means that the stream ends
    // early; empty input ends here too.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return Error{"Embedded file is truncated"};
    return Error{std::string("Embedded file is corrupt: ") +
                      BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
  }
}

Result<ServedAsset> serve_asset(const EmbeddedTable& table, std::string_view request_path) {
  const EmbeddedFile* file = resolve_asset(table, request_path);
  if (file == nullptr) return Error{"The embedded front end has no index.html"};
  auto body = brotli_decompress(file->bytes);
  if (!body.ok()) return std::move(body).error();
  return ServedAsset{std::string(file->path), std::string(content_type_for(file->path)), std::move(body).value()};
}

}  // namespace frerin::host
