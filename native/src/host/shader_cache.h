// Mesa keeps a shader cache in the user's cache folder and maps its index file. On a
// full disk the first write into that mapping ends the web process (SIGBUS) at every
// start, so the page never shows. Without room for the cache, it is switched off for
// the web processes, which take the host's environment.
#pragma once

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace frerin::shell {

// Mesa's index alone is some 1.3 MB and the cache grows from there; a folder with less
// free space than this gets no cache.
inline constexpr unsigned long long kShaderCacheMinFreeBytes = 64ull * 1024 * 1024;

using EnvironmentLookup = std::function<const char*(const char*)>;

// The folder under which Mesa puts its cache, chosen as Mesa chooses it.
inline std::optional<std::string> mesa_cache_folder(const EnvironmentLookup& env) {
  for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"}) {
    if (const char* dir = env(name); dir != nullptr && *dir != '\0') return std::string(dir);
  }
  if (const char* xdg = env("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') return std::string(xdg);
  if (const char* home = env("HOME"); home != nullptr && *home != '\0') return std::string(home) + "/.cache";
  return std::nullopt;
}

// Whether the folder (or, while it does not exist, the nearest one above it, where Mesa
// would create it) can be written and has `min_free` bytes free.
inline bool folder_has_room(std::string path, unsigned long long min_free) {
  while (!path.empty()) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) == 0) {
      if ((fs.f_flag & ST_RDONLY) != 0 || ::access(path.c_str(), W_OK | X_OK) != 0) return false;
      return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= min_free;
    }
    if (errno != ENOENT) return false;
    if (path == "/") return false;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return false;
}

// Whether the web processes must run with Mesa's shader cache off. A choice the user
// made in the environment stands.
inline bool shader_cache_must_be_off(const EnvironmentLookup& env,
                                     unsigned long long min_free = kShaderCacheMinFreeBytes) {
  if (const char* set = env("MESA_SHADER_CACHE_DISABLE"); set != nullptr && *set != '\0') return false;
  const auto folder = mesa_cache_folder(env);
  if (!folder) return false;  // Mesa keeps no cache without a folder
  return !folder_has_room(*folder, min_free);
}

}  // namespace frerin::shell
