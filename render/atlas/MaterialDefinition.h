// MaterialDefinition and MaterialDefinitionTable: what the material texture
// atlas reads of the game's material definitions (the records themselves are
// the definitions layer's; the scene renderer fills this table from them),
// and the process-wide "Texturing" mode that chooses which textures a
// material keeps.
//
// Plain values owned by the table's holder; read on the main thread. The
// texturing mode and the material flags are atomic values; the flags are
// written by the setting's change callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

// Wrap modes are 0 to 3; kNoWrap marks a definition without one.
inline constexpr int32_t kNoWrap = -1;

struct MaterialParameters {
  bool threeTexture = false;
  float specular = 0.0f;
  float specularScale = 1.0f;
  float normalScale = 1.0f;
  float refraction = 0.0f;
  uint32_t emissiveColour = 0;  // 0xRRGGBB
  float emissiveScale = 1.0f;
  float fresnelExponent = 0.0f;
  float nonMetalSpecular = 0.0f;
  float uvAnimation[2] = {0.0f, 0.0f};
  float viewportUvScale[2] = {0.0f, 0.0f};
  float viewportUvAnimation[2] = {0.0f, 0.0f};
  int32_t wrapU = kNoWrap;
  int32_t wrapV = kNoWrap;
};

struct MaterialDefinition {
  bool present = false;
  int32_t materialId = -1;
  // Two-texture layout.
  int32_t textureSize = 0;
  bool hasTexture0 = false;
  bool hasTexture1 = false;
  bool hasTexture1Alt = false;  // the second flag that also enables texture 1
  int32_t texture0 = -1;
  int32_t texture1 = -1;
  // Three-texture layout (params.threeTexture).
  int32_t textureIds[3] = {-1, -1, -1};
  int32_t textureSizes[3] = {0, 0, 0};
  bool keepAllTextures = false;
  bool cubeMap = false;  // texture 0 is a cube map (two-texture layout)
  int32_t typeKey = 0;
  MaterialParameters params;
};

struct MaterialDefinitionTable {
  std::vector<MaterialDefinition> records;  // by material id
  MaterialDefinition defaultRecord;

  // The record of an id, or the default record for -1, an id past the end
  // or a record that is not present.
  const MaterialDefinition& Resolve(int32_t id) const {
    if (id >= 0 && static_cast<uint64_t>(id) < records.size() && records[static_cast<size_t>(id)].present) {
      return records[static_cast<size_t>(id)];
    }
    return defaultRecord;
  }
};

// The "Texturing" mode: 0 drops second textures, 1 normal, 2 uncompressed.
int32_t GetTexturingMode();
void SetTexturingMode(int32_t mode);

// The three process-wide material flags the "Texturing" setting's change
// sets beside the mode: the first for uncompressed texturing (value 2), the
// second and third for the normal texturing (value 1). All clear before the
// setting's first change.
struct MaterialFlags {
  bool first = false;
  bool second = false;
  bool third = false;
};
MaterialFlags GetMaterialFlags();
void SetMaterialFlags(const MaterialFlags& flags);

// The textures a material uses under a texturing mode: ids (-1 = none) and
// tile sizes in texels (0 = unused) of its three positions.
void ResolveMaterialTextures(const MaterialDefinition& definition, int32_t mode, int32_t ids[3], int32_t sizes[3]);

}  // namespace hlx
