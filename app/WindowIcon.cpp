#include "app/WindowIcon.h"

#include <SDL2/SDL.h>

#include "core/image/Image.h"
#include "core/image/Png.h"

namespace hlx {

bool DecodeWindowIcon(Image& image) {
  uint64_t consumed = 0;
  return DecodePng(image, kWindowIconPng, kWindowIconPngSize, consumed);
}

bool SetWindowIcon(SDL_Window* window) {
  if (window == nullptr) return false;
  Image icon;
  if (!DecodeWindowIcon(icon)) return false;
  // The masks read the bytes R, G, B, A as they lie in memory (little-endian).
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(icon.Pixels(), icon.Width(), icon.Height(), 32, icon.Width() * 4,
                                                  0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  if (surface == nullptr) return false;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
  return true;
}

}  // namespace hlx
