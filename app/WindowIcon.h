// WindowIcon: the client's own window icon, a 256 x 256 PNG made at build
// time (cmake/embed_window_icon.py) and embedded in the program, and its
// installation on an SDL window.
//
// The PNG bytes are constant data of the program. Installing decodes them
// into 8-bit RGBA, wraps the pixels in an SDL surface (byte order R, G, B, A
// in memory) and hands it to SDL, which copies it; nothing is kept. A
// picture that does not decode, or a surface SDL cannot make, leaves the
// window with its default icon. Main thread only (SDL's window calls).
#pragma once

#include <cstddef>

struct SDL_Window;

namespace hlx {

class Image;

extern const unsigned char kWindowIconPng[];
extern const size_t kWindowIconPngSize;

// The icon's pixels (RGBA); false (image empty) when the embedded PNG does
// not decode.
bool DecodeWindowIcon(Image& image);
// Gives the window the icon; false when it keeps its default one (no
// window, or the picture or its surface could not be made).
bool SetWindowIcon(SDL_Window* window);

}  // namespace hlx
