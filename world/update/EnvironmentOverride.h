// EnvironmentOverride: the server's override of the scene environment's
// parameters (colours, scalars, vectors, texture references and their
// weights) and the time the scene takes to blend to them; and the world's
// slot that holds the pending one until its environment update applies it.
//
// Plain data: every field has a presence flag (by the bit of the packet's
// flags that carries it) and each of the eight groups a group-present flag.
// The slot owns at most one record. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace hlx {

struct EnvironmentOverride {
  static constexpr int32_t kFieldBits = 45;
  static constexpr int32_t kGroups = 8;

  std::array<uint8_t, kFieldBits> present{};  // by flag bit
  std::array<uint8_t, kGroups> groupPresent{};  // groups 1-8 at 0-7

  uint32_t colourA = 0;  // RGBA
  float scalarA1 = 0, scalarA2 = 0, scalarA3 = 0;
  std::array<float, 3> directionA{};
  float scalarA4 = 0;
  uint32_t colourB = 0;  // RGBA
  uint16_t referenceB = 0;
  std::array<float, 4> scalarsB{};
  std::array<float, 3> scalarsC{};
  uint16_t referenceD1 = 0, referenceD2 = 0;
  std::array<uint16_t, 3> referencesE{};
  std::array<float, 3> weightsE{};
  uint8_t switchF = 0;
  int32_t valueF = 0;
  std::array<float, 5> scalarsF{};
  uint8_t switchG = 0;
  std::array<float, 4> scalarsG{};
  std::array<std::array<float, 3>, 3> vectorsG{};
  std::array<float, 8> scalarsH{};
  std::array<float, 3> colourH1{}, colourH2{};  // red, green, blue 0..1

  uint16_t transitionDuration = 0;
  uint8_t nonEmpty = 0;

  // The group (1-8) of a flag bit (0-44).
  static int32_t GroupOf(int32_t bit);
};

struct EnvironmentOverrideSlot {
  std::unique_ptr<EnvironmentOverride> pending;
  uint8_t changed = 0;
  // Replaces the pending record (a later packet wins) and marks it changed.
  void Set(std::unique_ptr<EnvironmentOverride> record) {
    pending = std::move(record);
    changed = 1;
  }
};

inline int32_t EnvironmentOverride::GroupOf(int32_t bit) {
  static constexpr int32_t kGroupStarts[kGroups] = {0, 6, 12, 15, 17, 20, 27, 35};
  int32_t group = 1;
  for (int32_t g = 1; g < kGroups; ++g) {
    if (bit >= kGroupStarts[g]) group = g + 1;
  }
  return group;
}

}  // namespace hlx
