// XScreen: what a user at the X display sees and does, for the end-to-end
// tests that drive the built client as a separate process. It finds the
// client's top-level window by size, reads its pixels back (Shot) and sends
// pointer and key input through the XTest extension, so the client receives
// it from the X server exactly as it would from a user. Display only: the
// test's own process draws nothing.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hlx::test {

// One screenshot of a window: 0xRRGGBB per pixel, row by row.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Pixels in the rectangle that the predicate accepts.
  int Count(int x, int y, int w, int h, const std::function<bool(uint32_t)>& accept) const {
    int n = 0;
    for (int j = y < 0 ? 0 : y; j < y + h && j < height; ++j) {
      for (int i = x < 0 ? 0 : x; i < x + w && i < width; ++i) n += accept(At(i, j)) ? 1 : 0;
    }
    return n;
  }
  int CountColour(int x, int y, int w, int h, uint32_t rgb, int tolerance = 8) const {
    return Count(x, y, w, h, [&](uint32_t p) {
      auto near = [&](int shift) {
        const int a = static_cast<int>((p >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        return a - b <= tolerance && b - a <= tolerance;
      };
      return near(16) && near(8) && near(0);
    });
  }
  // Distinct colours in the rectangle, up to `limit`: a blank area has one.
  int Colours(int x, int y, int w, int h, int limit = 64) const {
    std::vector<uint32_t> seen;
    for (int j = y < 0 ? 0 : y; j < y + h && j < height; ++j) {
      for (int i = x < 0 ? 0 : x; i < x + w && i < width; ++i) {
        const uint32_t p = At(i, j);
        bool known = false;
        for (uint32_t s : seen) known = known || s == p;
        if (!known) seen.push_back(p);
        if (static_cast<int>(seen.size()) >= limit) return limit;
      }
    }
    return static_cast<int>(seen.size());
  }
  // Writes a binary PPM, for looking at a failed step by eye.
  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (uint32_t p : pixels) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
  }
};

class XScreen {
 public:
  XScreen() : display_(XOpenDisplay(nullptr)) {
    // A window that goes away between the query and its attributes (an
    // earlier test's client closing) is an error reply, not the end of the
    // test program: the default handler would exit.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XScreen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool Open() const { return display_ != nullptr; }

  // The mapped top-level window of at least the given size (the client's;
  // the test runs on a display of its own). False while there is none.
  bool FindWindow(int minWidth, int minHeight) {
    if (display_ == nullptr) return false;
    ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    window_ = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return false;
    for (unsigned i = count; i-- > 0 && window_ == 0;) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) == 0) continue;
      if (a.map_state != IsViewable || a.width < minWidth || a.height < minHeight) continue;
      window_ = children[i];
      width_ = a.width;
      height_ = a.height;
      ::Window child = 0;
      XTranslateCoordinates(display_, window_, root, 0, 0, &left_, &top_, &child);
    }
    if (children != nullptr) XFree(children);
    return window_ != 0;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The window's pixels as the X server holds them now.
  Shot Grab() {
    Shot shot;
    if (window_ == 0) return shot;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left_, top_, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = width_;
    shot.height = height_;
    shot.pixels.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        shot.pixels[static_cast<size_t>(y) * width_ + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // Pointer input at window coordinates.
  void Move(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), left_ + x, top_ + y, CurrentTime);
    XFlush(display_);
  }
  void Press(int button, bool down) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(display_);
  }

  // One key by its X name ("Return", "a"), pressed and released.
  void Key(const char* name, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    const KeyCode shiftCode = XKeysymToKeycode(display_, XStringToKeysym("Shift_L"));
    if (code == 0) return;
    if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
    XFlush(display_);
  }
  // One key by its X name with a modifier key (its X name) held around it.
  void KeyWith(const char* modifier, const char* name) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    const KeyCode held = XKeysymToKeycode(display_, XStringToKeysym(modifier));
    if (code == 0 || held == 0) return;
    XTestFakeKeyEvent(display_, held, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XTestFakeKeyEvent(display_, held, False, CurrentTime);
    XFlush(display_);
  }
  // Lower-case letters and digits, as typed.
  void Type(const std::string& text) {
    for (char c : text) {
      const char name[2] = {c, 0};
      Key(name);
    }
  }

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

}  // namespace hlx::test
