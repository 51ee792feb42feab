// MaterialEntry and MaterialTable: what the model build reads of the scene
// renderer's materials, and the three material classes.
//
// Plain values; the renderer owns its table and passes it to the build by
// reference. The build only reads it. Any thread may read a table that is no
// longer changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace hlx {

// 0: opaque default; 1: alpha-tested (carries an alpha reference byte);
// 2: blended (forced for meshes whose faces carry alpha values).
using MaterialClass = int32_t;

struct MaterialEntry {
  uint8_t valid = 0;
  uint8_t alternateMode = 0;   // mesh flag bit 0
  uint32_t bindingKey = 0;
  int32_t firstTexture = -1;
  uint8_t secondTextureEnable = 0;
  uint8_t thirdEnableA = 0;    // mesh flag bit 5 when not alternate
  uint8_t thirdEnableB = 0;    // mesh flag bit 4 when not alternate
  uint8_t flagBit1 = 0;
  uint8_t flagBit2 = 0;
  uint8_t flagBit3 = 0;
  int32_t secondTexture = -1;
  int32_t thirdTexture = -1;
  int32_t alternateTextures[6] = {-1, -1, -1, 0, 0, 0};
  const void* parameters = nullptr;
  uint32_t parameter = 0;
  uint8_t flagBits6to9[4] = {0, 0, 0, 0};  // the last also takes part in texture selection
  float p1 = 0.0f;
  float p2 = 1.0f;
  float p3 = 0.0f;
  const void* secondParameters = nullptr;
  MaterialClass materialClass = 0;
  uint8_t alphaReference = 0;
  uint64_t billboardParameters[2] = {0, 0};
  // Colour baking (ApplyMaterialColours).
  uint8_t blend = 0;
  uint8_t brightness = 0;
  float blendFraction = 0.0f;
};

struct MaterialTable {
  MaterialEntry defaultEntry;
  std::vector<MaterialEntry> entries;
};

// The entry of material `index`: -1, an index past the table or an entry
// without its valid flag gives the default entry.
inline const MaterialEntry& ResolveMaterial(const MaterialTable& table, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= table.entries.size()) return table.defaultEntry;
  const MaterialEntry& entry = table.entries[static_cast<size_t>(index)];
  return entry.valid ? entry : table.defaultEntry;
}

// The table colour baking looks materials up in, by exact index.
using MaterialColourTable = std::map<int32_t, MaterialEntry>;

}  // namespace hlx
