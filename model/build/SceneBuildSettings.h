// SceneBuildSettings: the world's settings record that render records built
// for a map square depend on, and the fingerprint that keys those builds so
// that a change of any setting makes earlier builds unmatchable.
//
// Plain values owned by the world; `tiers` points to a record the world
// owns for at least as long. Fingerprint reads every field in declaration
// order (0.0 and -0.0 hash alike). Any thread may read a record that is no
// longer changed.
#pragma once

#include <cstdint>

namespace hlx {

struct SceneBuildTiers {
  int32_t values[3] = {0, 0, 0};
};

struct SceneBuildSettings {
  static constexpr int kIntegers = 4;
  static constexpr int kFlags = 4;
  static constexpr int kFloats = 4;

  int32_t integers[kIntegers] = {0, 0, 0, 0};
  bool flags[kFlags] = {false, false, false, false};
  float floats[kFloats] = {0, 0, 0, 0};
  float vector[3] = {0, 0, 0};
  const SceneBuildTiers* tiers = nullptr;

  uint64_t Fingerprint() const;

  // seed XOR (v + 0x9e3779b9 + (seed << 6) + (seed >> 2)), unsigned 64-bit.
  static uint64_t Combine(uint64_t seed, uint64_t v) { return seed ^ (v + 0x9e3779b9ull + (seed << 6) + (seed >> 2)); }
  // The key of a square's build: the fingerprint combined with x, then y.
  static uint64_t SquareKey(uint64_t fingerprint, int32_t squareX, int32_t squareY) {
    return Combine(Combine(fingerprint, static_cast<uint64_t>(static_cast<int64_t>(squareX))),
                   static_cast<uint64_t>(static_cast<int64_t>(squareY)));
  }
  static uint64_t PackedSquare(int32_t squareX, int32_t squareY) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(squareY)) << 32) | static_cast<uint32_t>(squareX);
  }
};

// A stored build is found again only when its key, its packed square and the
// identity of the settings record it was built under all agree.
struct SceneBuildStamp {
  uint64_t key = 0;
  uint64_t packedSquare = 0;
  const SceneBuildSettings* settings = nullptr;

  static SceneBuildStamp For(const SceneBuildSettings& settings, int32_t squareX, int32_t squareY) {
    return SceneBuildStamp{SceneBuildSettings::SquareKey(settings.Fingerprint(), squareX, squareY),
                           SceneBuildSettings::PackedSquare(squareX, squareY), &settings};
  }
  bool Matches(const SceneBuildStamp& other) const {
    return key == other.key && packedSquare == other.packedSquare && settings == other.settings;
  }
};

}  // namespace hlx
