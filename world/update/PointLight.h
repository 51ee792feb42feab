// PointLight: one point light of a map square as its light file places it,
// with the noise table its flicker wave reads and the derivation of its
// animation parameters from its type.
//
// Records come from one process-wide fixed pool of 1024 lights (the heap
// serves when it is full) and are shared by the square's lists; a record is
// filled once by the decoder or CopyPlaced and then only read. The noise
// table is built once, on first use, thread-safe. Position x and z are local
// to the light's square; y is the height above ground until the loader lifts
// it onto the ground.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

struct PointLight {
  static constexpr int32_t kPoolSlots = 1024;
  static constexpr int32_t kNoiseEntries = 2048;
  static constexpr int32_t kMaxRadiusTiles = 10;

  int32_t level = -1;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint8_t fromGround = 0;
  uint8_t toTop = 0;
  std::vector<uint32_t> spans;  // (start << 8) | length, one per footprint row
  int32_t type = -1;
  int32_t waveform = -1;
  int32_t colour = 0;  // 24-bit RGB
  int32_t radius = 0;
  int32_t footprintSize = 0;
  int32_t reach = 0;
  int32_t definitionId = -1;
  int32_t signedValue = -1;
  int32_t constantOne = 1;
  int32_t speed = 0;
  int32_t phaseOffset = 0;
  int32_t amplitude = 0;
  int32_t base = 0;
  uint8_t enabled = 1;

  // The fresh values (and the noise table, made on first use).
  void Reset();
  // Every field the duplicate test compares is equal.
  bool SameAs(const PointLight& other) const;

  // Waveform, speed, amplitude and base from the type (types above 16 as 0).
  static void DeriveAnimation(PointLight& light);
  // `light` becomes a placed copy of `source` at `position`, on `level`
  // (-1: the source's level).
  static void CopyPlaced(PointLight& light, const PointLight& source, const float position[3], int32_t level);
};

using PointLightList = std::vector<SharedRef<PointLight>>;

// A fresh light from the light pool (heap when the pool is full).
SharedRef<PointLight> MakePointLight();
// The 2048 entries of the flicker noise; entry 0 is 0.45872.
const double* LightNoiseTable();

}  // namespace hlx
