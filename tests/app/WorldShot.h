// The world frame the running client drew last, drawn again alone over the
// whole window (no interface over it) and read back, for the in-world tests
// that judge the world's pixels; kept as a PPM file in the folder
// HLX_SCREENSHOTS names, for a look.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "tests/app/ClientWorldFrame.h"

namespace hlx::test {

// One drawn window (RGBA rows from the bottom) with its size.
struct WorldFrameShot {
  std::vector<uint8_t> pixels;
  int32_t width = 0, height = 0;
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Channel c (0 red, 1 green, 2 blue) at (x, y from the top).
  int32_t At(int32_t x, int32_t y, int c) const {
    return pixels[(static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                  static_cast<size_t>(c)];
  }
};

// A shot kept for a look in the folder HLX_SCREENSHOTS names.
inline void KeepShot(const WorldFrameShot& shot, const std::string& name) {
  const char* keep = std::getenv("HLX_SCREENSHOTS");
  if (keep == nullptr || shot.pixels.empty()) return;
  std::FILE* f = std::fopen((std::string(keep) + "/" + name + ".ppm").c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
  for (int32_t y = 0; y < shot.height; ++y) {
    for (int32_t x = 0; x < shot.width; ++x) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(shot.At(x, y, 0)),
                                    static_cast<unsigned char>(shot.At(x, y, 1)),
                                    static_cast<unsigned char>(shot.At(x, y, 2))};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  std::fclose(f);
}

// The world frame the client drew last, drawn again alone and read back.
inline WorldFrameShot DrawWorldShot(ClientApplication& app, const std::string& name) {
  WorldFrameShot shot;
  const WorldFrameDraw draw = test::ClientWorldFrame(app);
  ClientSceneRenderer* holder = ClientSceneEntry(app);
  RenderContext* main = app.MainContext();
  if (draw.world == nullptr || holder == nullptr || main == nullptr || !main->BeginFrame()) return shot;
  holder->DrawWorldFrame(draw);
  Gl().Finish();
  shot.width = main->Width();
  shot.height = main->Height();
  shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height) * 4);
  Gl().ReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, shot.pixels.data());
  main->EndFrame();
  KeepShot(shot, name);
  return shot;
}

}  // namespace hlx::test
