// Serving rules for the embedded front end: request path -> file record, independent
// of any web view.
#pragma once

#include "embedded_files.h"
#include "result.h"

#include <string>
#include <string_view>

namespace frerin::host {

struct ServedAsset {
  std::string path;          // the record that answered, e.g. "/index.html"
  std::string content_type;  // e.g. "text/javascript"
  std::string body;          // decompressed bytes
};

// Drops one trailing "/" and percent-decodes the rest; "" stays "".
std::string normalise_request_path(std::string_view request_path);

// The record for a request path (without query): the path as it is, then + ".html",
// then + "/index.html", then the start page. nullptr only when the table has no start page.
const EmbeddedFile* resolve_asset(const EmbeddedTable& table, std::string_view request_path);

// The standard content type of a file by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

Result<std::string> brotli_decompress(std::string_view compressed);

// Every path gets an answer: unknown paths (everything under "/api/" too) get the start page.
Result<ServedAsset> serve_asset(const EmbeddedTable& table, std::string_view request_path);

}  // namespace frerin::host
