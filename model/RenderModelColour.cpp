// Colour, material and lightness operations on a decoded model.
#include <algorithm>

#include "model/RenderModel.h"

namespace hlx {

namespace {

// Other values are widened without a sign, so 0x8000 becomes 32768 and only 0xFFFF turns negative.
int32_t MaterialValue(uint16_t value) { return value == 0xFFFF ? -1 : static_cast<int32_t>(value); }

}  // namespace

void RenderModel::Recolour(const std::vector<uint16_t>& find, const std::vector<uint16_t>& replace) {
  if (find.empty()) return;
  // Entries without a partner in the other list are ignored.
  const size_t n = std::min(find.size(), replace.size());
  auto apply = [&](std::vector<uint16_t>& colours) {
    // Pairs run one after another over the whole list, so they can chain: with 5 to 9 followed by
    // 9 to 2, a colour of 5 ends as 2.
    for (size_t i = 0; i < n; ++i) {
      for (uint16_t& c : colours) {
        if (c == find[i]) c = replace[i];
      }
    }
  };
  for (MeshHandle& mesh : meshes) apply(mesh->geometry->faceColours);
  for (BillboardHandle& b : billboards) apply(b->geometry->quadColours);
}

// Edits the draw records, which BuildBatches reads for its ids and slots, so a change shows in the
// packed slots only once that has run again. Pairs chain as in Recolour.
void RenderModel::Retexture(const std::vector<uint16_t>& find, const std::vector<uint16_t>& replace) {
  if (find.empty()) return;
  const size_t n = std::min(find.size(), replace.size());
  for (MeshHandle& mesh : meshes) {
    for (size_t i = 0; i < n; ++i) {
      for (DrawRecord& r : mesh->drawRecords) {
        if (r.materialIndex == MaterialValue(find[i])) r.materialIndex = MaterialValue(replace[i]);
      }
    }
  }
  for (BillboardHandle& b : billboards) {
    for (size_t i = 0; i < n; ++i) {
      for (DrawRecord& r : b->drawRecords) {
        if (r.materialIndex == MaterialValue(find[i])) r.materialIndex = MaterialValue(replace[i]);
        if (r.secondMaterialIndex == MaterialValue(find[i])) r.secondMaterialIndex = MaterialValue(replace[i]);
      }
    }
  }
}

void RenderModel::ScaleLightness(uint16_t factor) {
  auto scale = [factor](std::vector<uint16_t>& colours) {
    for (uint16_t& c : colours) {
      // Lightness is the low seven bits and a factor of 128 keeps it: 100 becomes 50 with 64,
      // while 192 gives 150, held at 127 so that it cannot spill into the bits above.
      const uint32_t lightness = std::min<uint32_t>((uint32_t{c & 127u} * factor) >> 7, 127u);
      c = static_cast<uint16_t>((c & 0xFF80u) | lightness);
    }
  };
  for (MeshHandle& mesh : meshes) scale(mesh->geometry->faceColours);
  for (BillboardHandle& b : billboards) scale(b->geometry->quadColours);
  for (MeshHandle& mesh : meshes) {
    for (DrawRecord& r : mesh->drawRecords) r.lightness = static_cast<int16_t>(factor);
  }
  for (BillboardHandle& b : billboards) {
    for (DrawRecord& r : b->drawRecords) r.lightness = static_cast<int16_t>(factor);
  }
}

bool RenderModel::PassStatesReady() const {
  for (const MeshHandle& mesh : meshes) {
    // Meshes with bit 10 set do not hold the model back.
    if (mesh->state.meshFlags & 0x400) continue;
    for (const PassSlot& slot : mesh->state.slots) {
      // A slot without a state counts as ready, so a model with no meshes answers true.
      if (slot.state && slot.state->ready == 0) return false;
    }
  }
  return true;
}

}  // namespace hlx
