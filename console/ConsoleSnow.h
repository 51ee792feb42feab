// ConsoleSnow: snowflakes that fall over the open console's output, sway,
// land on the separator above the input line and pile up there, with a gust
// from the left edge now and then.
//
// Owned by the console: made at the first draw with snow enabled, freed when
// the console closes. At most kMaxFlakes live at once (a spawn without room
// is skipped); storage is allocated once. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class DeveloperDrawSurface;

class ConsoleSnow {
 public:
  static constexpr int32_t kMaxFlakes = 1000;

  explicit ConsoleSnow(uint64_t now);
  // One step at frame time now over a screen of width W whose input area starts at T.
  void Step(DeveloperDrawSurface* surface, uint64_t now, int32_t W, int32_t T);
  void AddSnow(int32_t column);
  int32_t LiveCount() const { return liveCount; }

  struct Flake {
    float x = 0, y = 0, baseX = 0, fallSpeed = 0, phase = 0, sideSpeed = 0;
    int32_t alpha = 0;
  };
  std::vector<uint16_t> piles;
  uint64_t previousUpdate = 0;
  std::vector<Flake> flakes;
  std::vector<int32_t> dense, sparse;
  int32_t liveCount = 0;
  uint64_t nextGust = 0;
  float accumulator = 0.0f;
  bool gustActive = false;
  int32_t gustX = -1;
  uint64_t previousStep = 0;

 private:
  Flake* Spawn();
  void Remove(int32_t denseIndex);
};

}  // namespace hlx
