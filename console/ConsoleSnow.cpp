/*
 * Moves a fixed pool of flakes by elapsed time, turns landed ones into column heights and draws
 * both. Step does it all in order: move and land, pay out the spawn budget to a gust and to
 * ordinary snowfall, then draw. The first liveCount items of dense are the slots in use and the
 * rest are free; sparse maps a slot back to its place in dense, or -1.
 */
#include "console/ConsoleSnow.h"

#include <algorithm>
#include <cmath>

#include "console/DeveloperDrawSurface.h"
#include "core/random/Random30.h"

namespace hlx {

namespace {
float RandomFloat(float m) { return NextRandom30Float(gRandomState30, m); }
}  // namespace

ConsoleSnow::ConsoleSnow(uint64_t now)
    : flakes(kMaxFlakes), dense(kMaxFlakes), sparse(kMaxFlakes, -1) {
  for (int32_t i = 0; i < kMaxFlakes; ++i) dense[static_cast<size_t>(i)] = i;
  nextGust = now + static_cast<uint64_t>(NextRandom30(10000));
}

// The slot still carries its last flake's values, so the caller must set every field. Null means
// the pool is full.
ConsoleSnow::Flake* ConsoleSnow::Spawn() {
  if (liveCount >= kMaxFlakes) return nullptr;
  const int32_t slot = dense[static_cast<size_t>(liveCount)];
  sparse[static_cast<size_t>(slot)] = liveCount;
  ++liveCount;
  return &flakes[static_cast<size_t>(slot)];
}

// Swaps the removed slot with the last live one, so the live range has no gap. With three live and
// dense 4, 7, 2, removing index 0 gives 2, 7, 4 with two live.
void ConsoleSnow::Remove(int32_t denseIndex) {
  const int32_t slot = dense[static_cast<size_t>(denseIndex)];
  const int32_t last = liveCount - 1;
  const int32_t lastSlot = dense[static_cast<size_t>(last)];
  dense[static_cast<size_t>(denseIndex)] = lastSlot;
  sparse[static_cast<size_t>(lastSlot)] = denseIndex;
  dense[static_cast<size_t>(last)] = slot;
  // This has to follow the write for lastSlot: when the last flake itself is removed both are the
  // same slot, and -1 must win.
  sparse[static_cast<size_t>(slot)] = -1;
  --liveCount;
}

void ConsoleSnow::AddSnow(int32_t i) {
  const int32_t W = static_cast<int32_t>(piles.size());
  if (i < 0 || i >= W) return;
  // Rolls downhill to a column with no lower neighbour, trying left first. Each move goes to a
  // strictly lower pile, so the loop ends. Heights 3, 2, 5 entered at the 5 become 3, 3, 5.
  for (;;) {
    const uint16_t old = piles[static_cast<size_t>(i)];
    if (i > 0 && piles[static_cast<size_t>(i - 1)] < old) {
      --i;
      continue;
    }
    if (i < W - 1 && piles[static_cast<size_t>(i + 1)] < old) {
      ++i;
      continue;
    }
    if (old < 0xFFFF) piles[static_cast<size_t>(i)] = static_cast<uint16_t>(old + 1);
    return;
  }
}

void ConsoleSnow::Step(DeveloperDrawSurface* surface, uint64_t now, int32_t W, int32_t T) {
  if (W < 1) return;
  piles.resize(static_cast<size_t>(W), 0);
  if (previousUpdate != 0) {
    const float dt = static_cast<float>(now - previousUpdate) * 0.001f;
    for (int32_t d = 0; d < liveCount;) {
      Flake& f = flakes[static_cast<size_t>(dense[static_cast<size_t>(d)])];
      f.y += f.fallSpeed * dt;
      if (f.sideSpeed > 0.0f) f.baseX += f.sideSpeed * dt;
      f.x = f.baseX + 20.0f * std::sin((f.y + f.phase) * 0.05f);
      const int32_t i = static_cast<int32_t>(f.x);
      const int32_t yi = static_cast<int32_t>(f.y);
      if (i >= 0 && i < W) {
        // Lands when the pile reaches the flake: with T 300 and a pile of 4, at y 296.
        if (static_cast<int32_t>(piles[static_cast<size_t>(i)]) >= T - yi) {
          Remove(d);
          AddSnow(i);
          // d stays put, because Remove has moved another flake into this position.
          continue;
        }
      } else if (yi > T) {
        // A flake beside the screen has no column to land on, so it lives until it is below T.
        Remove(d);
        continue;
      }
      ++d;
    }
  }
  previousUpdate = now;
  // The budget grows by 100 flakes a second, so 16 ms add 1.6; the fraction carries over.
  accumulator += previousStep != 0 ? 100.0f * static_cast<float>(now - previousStep) * 0.001f : 1.0f;
  if (nextGust < now) {
    gustActive = true;
    gustX = -(W / 2);
    nextGust = now + 15000 + static_cast<uint64_t>(RandomFloat(30000.0f));
  } else if (gustActive) {
    gustX += std::max(1, static_cast<int32_t>(static_cast<float>(now - previousStep) * 0.001f * 120.0f));
    if (gustX > W) {
      gustX = -1;
      gustActive = false;
    } else {
      // The gust reads the budget without spending it, so it must run before the loop below uses
      // it up.
      const int32_t k = static_cast<int32_t>(RandomFloat(accumulator * 2.5f));
      for (int32_t n = 0; n < k; ++n) {
        Flake* f = Spawn();
        if (f == nullptr) break;
        f->sideSpeed = 200.0f + RandomFloat(100.0f);
        f->x = f->baseX = static_cast<float>(gustX + NextRandom30(std::max(1, W / 10)));
        f->y = 0.0f;
        f->phase = RandomFloat(90.0f);
        f->fallSpeed = (50.0f + RandomFloat(10.0f)) * 1.5f;
        f->alpha = NextRandom30(120);
      }
    }
  }
  while (accumulator >= 1.0f) {
    Flake* f = Spawn();
    if (f == nullptr) break;
    accumulator -= 1.0f;
    uint32_t s = gRandomState30.Step();
    f->x = f->baseX = static_cast<float>((static_cast<int64_t>(W - 1) * (s >> 15)) >> 15);
    f->y = 0.0f;
    f->sideSpeed = 0.0f;
    s = gRandomState30.Step();
    f->phase = static_cast<float>(s) * 45.0f * (1.0f / 536870912.0f);
    s = gRandomState30.Step();
    f->alpha = static_cast<int32_t>((120u * (s >> 15)) >> 15);
    s = gRandomState30.Step();
    f->fallSpeed = 50.0f + static_cast<float>(s) * 5.0f * (1.0f / 536870912.0f);
  }
  previousStep = now;
  // Without a surface the snow has still advanced; just the drawing is left out.
  if (surface == nullptr) return;
  for (int32_t d = 0; d < liveCount; ++d) {
    const Flake& f = flakes[static_cast<size_t>(dense[static_cast<size_t>(d)])];
    surface->FillRect(static_cast<int32_t>(f.x + 0.5f), static_cast<int32_t>(f.y + 0.5f), 2, 2,
                      0xFFFFFF00u + static_cast<uint32_t>(f.alpha));
  }
  for (int32_t x = 0; x < W; ++x) {
    const int32_t h = piles[static_cast<size_t>(x)];
    if (h > 0) surface->FillRect(x, T - h, 1, h, 0xFFFFFF28);
  }
}

}  // namespace hlx
