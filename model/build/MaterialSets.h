// MaterialTextureSet and MaterialSetSource: what material assignment needs
// of the renderer's shared texture atlases. The renderer (texture manager
// side, above this folder) implements both; the model keeps one shared
// reference per set it draws with, until its next assignment or its end.
//
// A set answers for the materials of one shared atlas: whether it serves a
// material (held there with a use count above 0; a negative id needs no use
// count) and the material's packed settings slot. AcquireMaterialSet is
// called on the thread that builds the model and must lock what it shares.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/atlas/TextureAtlas.h"

namespace hlx {

class MaterialTextureSet {
 public:
  virtual ~MaterialTextureSet() = default;
  virtual bool Serves(int32_t materialId) const = 0;
  // (slot / 42) << 8 | slot % 42, or 0 for a material the atlas lacks.
  virtual int16_t LookupPackedIndex(int32_t materialId) const = 0;
  // False while some material of the set waits for its atlas (a set made
  // off the main thread before the texture manager registered it).
  virtual bool Complete() const { return true; }
  // A set serving this set's materials and those of `other` that it lacks,
  // for a model merged from models of both; null when the two cannot be
  // joined (their materials live in different kinds of texture store).
  virtual std::shared_ptr<MaterialTextureSet> JoinedWith(const MaterialTextureSet& other) const = 0;
};

class MaterialSetSource {
 public:
  virtual ~MaterialSetSource() = default;
  virtual AtlasConfig ActiveAtlasConfig() const = 0;
  // True when the device has S3TC or ETC2 and texturing is not set to 2.
  virtual bool CompressedAtlases() const = 0;
  // A set holding the materials of `ids` (ascending, distinct); may be empty.
  virtual std::shared_ptr<MaterialTextureSet> AcquireMaterialSet(int32_t category, const std::vector<int32_t>& ids,
                                                                 uint8_t itemTag) = 0;
};

}  // namespace hlx
