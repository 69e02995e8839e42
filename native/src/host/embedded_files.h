// The front-end files compiled into the program: Brotli-compressed bytes keyed by
// request path ("/index.html", "/assets/..."), fixed when the program is built.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace frerin::host {

struct EmbeddedFile {
  std::string_view path;   // request path with a leading "/"
  std::string_view bytes;  // the file's content, Brotli-compressed (RFC 7932)
};

// An immutable map from path to record; the generator emits the records sorted by path.
class EmbeddedTable {
 public:
  constexpr explicit EmbeddedTable(std::span<const EmbeddedFile> files) : files_(files) {}

  // Exact-text lookup; nullptr when no record has this path.
  constexpr const EmbeddedFile* find(std::string_view path) const {
    auto it = std::lower_bound(files_.begin(), files_.end(), path,
                               [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
    return it != files_.end() && it->path == path ? &*it : nullptr;
  }

  constexpr std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// The table of the built front end (generated from FRERIN_DIST_DIR).
const EmbeddedTable& embedded_dist();

}  // namespace frerin::host
