/*
 * Starts a virtual X server and lets tests find, photograph, click and close windows on it from
 * outside the program. The display name from the server is passed to the other helpers, and
 * find_window gives the window number that the rest of them take. Each of these helpers opens a
 * connection of its own and closes it on return, so no connection is shared between calls.
 * Protocol errors are swallowed by a handler for the whole process and show up as failed return
 * values.
 */
#include "x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace frerin::test {
namespace {

// Lets the helpers return early at any point without leaving the connection open.
struct DisplayCloser {
  void operator()(Display* display) const {
    if (display != nullptr) XCloseDisplay(display);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Windows come and go while they are looked at; an error about one that has just
// gone is no reason to end the test.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Reads the UTF-8 title first and falls back to the older WM_NAME through XFetchName when that
// property is missing, empty or of another type.
std::string window_title(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 4096 bytes of title are read.
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return {};
}

// Collects only the width of each icon, in the order in which the window lists them.
std::vector<int> icon_sizes(Display* display, Window window) {
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<int> sizes;
  if (XGetWindowProperty(display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success || data == nullptr) {
    return sizes;
  }
  // Xlib hands 32-bit items as longs: width, height, then width * height pixels.
  const auto* items = reinterpret_cast<const long*>(data);
  // A 16 by 16 icon fills items 0 to 257, so the next width is at 2 + 256 = 258. The condition
  // makes sure that both the width and the height are there to read.
  for (unsigned long i = 0; i + 2 <= count;) {
    const long width = items[i], height = items[i + 1];
    // Such a size gives no usable step to the next icon, so reading ends with what was found.
    if (width <= 0 || height <= 0) break;
    sizes.push_back(static_cast<int>(width));
    i += 2 + static_cast<unsigned long>(width * height);
  }
  XFree(data);
  return sizes;
}

}  // namespace

Display* open_display(const std::string& name) {
  // Xlib's own handler prints the error and ends the process. The handler applies to every
  // connection, so setting it again on each call changes nothing.
  XSetErrorHandler(ignore_errors);
  return XOpenDisplay(name.c_str());
}

std::optional<VirtualDisplay> VirtualDisplay::start(const std::string& log_dir) {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) return std::nullopt;
  // The server inherits the write end under the same number, which is why the number can be passed
  // as an argument.
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  VirtualDisplay display;
  auto server = Subprocess::start({*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"},
                                  {"PATH=/usr/bin:/bin"}, log_dir + "/xvfb.out", log_dir + "/xvfb.err", fds[1]);
  ::close(fds[1]);
  // The parent's write end is closed by now. Were it still open, the read below would never see
  // the end of the pipe if the server died early.
  if (!server) {
    ::close(fds[0]);
    return std::nullopt;
  }
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  // Read byte by byte up to the newline: "99" and a newline give the name ":99".
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // The pipe ended without a number, so the server did not come up; the local Subprocess stops
  // what is left of it.
  if (number.empty()) return std::nullopt;
  display.server_ = std::move(*server);
  display.name_ = ":" + number;
  return display;
}

std::optional<WindowInfo> find_window(const std::string& display_name, const std::string& title, int timeout_ms) {
  DisplayPtr display(open_display(display_name));
  if (!display) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Looks at least once, even when the timeout is zero.
  do {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Asks for the direct children of the root window; windows nested deeper are not searched.
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) {
      std::optional<WindowInfo> found;
      for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window may have gone since the list was made, and one that is not shown does not count
        // as found.
        if (!XGetWindowAttributes(display.get(), children[i], &attributes) || attributes.map_state != IsViewable) {
          continue;
        }
        const std::string name = window_title(display.get(), children[i]);
        if (name == title) {
          found = WindowInfo{children[i], name, attributes.width, attributes.height,
                             icon_sizes(display.get(), children[i])};
        }
      }
      // The list belongs to Xlib's caller and is freed in each round, before a find returns.
      if (children != nullptr) XFree(children);
      if (found) return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool save_window_png(const std::string& display_name, unsigned long window, const std::string& path) {
  DisplayPtr display(open_display(display_name));
  if (!display) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display.get(), window, &attributes)) return false;
  // The server refuses this for a window that is not on screen; the error is ignored and the image
  // comes back null.
  XImage* image = XGetImage(display.get(), window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const int width = attributes.width, height = attributes.height;
  // Three bytes for each pixel without padding between rows, which is why the row length given to
  // the pixbuf is width * 3.
  std::vector<guchar> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // In a window 800 wide, the pixel at x 2, y 1 starts at (800 + 2) * 3 = 2406.
      guchar* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // The shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 gives 51, 102 and 153.
      out[0] = static_cast<guchar>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<guchar>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<guchar>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  // The pixbuf uses the vector's memory without copying it, so the vector has to live until the
  // pixbuf is released.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3, nullptr, nullptr);
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

std::optional<std::array<int, 3>> window_pixel(const std::string& display_name, unsigned long window, int x, int y) {
  DisplayPtr display(open_display(display_name));
  if (!display) return std::nullopt;
  // Fetches a single pixel, so x and y are relative to the window here and the image is read at 0,
  // 0.
  XImage* image = XGetImage(display.get(), window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const std::array<int, 3> rgb{static_cast<int>((pixel & image->red_mask) >> 16),
                               static_cast<int>((pixel & image->green_mask) >> 8),
                               static_cast<int>(pixel & image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

bool click(const std::string& display_name, unsigned long window, int x, int y) {
  DisplayPtr display(open_display(display_name));
  if (!display) return false;
  int root_x = 0, root_y = 0;
  Window child = 0;
  // XTest moves the pointer in screen coordinates, so the point inside the window is translated
  // first.
  if (!XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), x, y, &root_x, &root_y,
                             &child)) {
    return false;
  }
  XTestFakeMotionEvent(display.get(), DefaultScreen(display.get()), root_x, root_y, 0);
  // Waits until the server has handled the move; the pause then gives the program time to notice
  // the pointer before the button goes down.
  XSync(display.get(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display.get(), 1, True, 0);
  // The release follows the press after 30 milliseconds.
  XTestFakeButtonEvent(display.get(), 1, False, 30);
  XSync(display.get(), False);
  return true;
}

// Sends the message a window manager sends for its close button. The program decides what to do
// with it, so the window may still be there on return.
bool request_close(const std::string& display_name, unsigned long window) {
  DisplayPtr display(open_display(display_name));
  if (!display) return false;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  // Format 32 says that the data is held in the long items filled below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. The result
  // tells that it could be sent, not that the window closed.
  const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
  XFlush(display.get());
  return sent;
}

}  // namespace frerin::test
