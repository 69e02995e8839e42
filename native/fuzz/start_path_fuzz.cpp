// A request path of the application's origin, as the web view hands it over (still
// percent-encoded): every path gets a file, and the file is one of the table's own.
#include "asset_server.h"
#include "embedded_files.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frerin::host {
const EmbeddedTable& fixture_dist();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frerin::host;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string decoded = normalise_request_path(path);
  FUZZ_CHECK(decoded.size() <= path.size());
  const EmbeddedTable& table = fixture_dist();
  const EmbeddedFile* file = resolve_asset(table, path);
  FUZZ_CHECK(file != nullptr && table.find(file->path) == file);
  FUZZ_CHECK(!content_type_for(path).empty());
  const auto served = serve_asset(table, path);
  FUZZ_CHECK(served.ok() && served.value().path == file->path);
  return 0;
}
