// An Xvfb display for the window tests and what the tests read from it.
#pragma once

#include "process.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace frerin::test {

class VirtualDisplay {
 public:
  // Starts Xvfb on a free display; nullopt when it is not installed or does not start.
  static std::optional<VirtualDisplay> start(const std::string& log_dir);
  const std::string& name() const { return name_; }  // e.g. ":42"
  void stop() { server_.stop(); }

 private:
  Subprocess server_;
  std::string name_;
};

// Opens a connection that ignores X errors about windows that have gone.
::_XDisplay* open_display(const std::string& name);

struct WindowInfo {
  unsigned long id = 0;
  std::string title;
  int width = 0;
  int height = 0;
  std::vector<int> icon_sizes;  // widths of the _NET_WM_ICON images
};

// The mapped top-level window with this title, waiting up to `timeout_ms`.
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title, int timeout_ms);
// Writes the window's pixels as PNG.
bool save_window_png(const std::string& display, unsigned long window, const std::string& path);
// The colour of one pixel of the window as {red, green, blue}; nullopt when it cannot be read.
std::optional<std::array<int, 3>> window_pixel(const std::string& display, unsigned long window, int x, int y);
// A primary-button click with the real pointer at a point of the window.
bool click(const std::string& display, unsigned long window, int x, int y);
// Asks the window to close, as a window manager's close button does.
bool request_close(const std::string& display, unsigned long window);

}  // namespace frerin::test
