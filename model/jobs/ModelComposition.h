// ModelCompositionRecipe, CompositionResult, ModelCompositionJob and the
// edits of a composition: a definition's model made of one or more model
// files, composed on an asset worker.
//
// Every model the client builds from model files goes this way: character,
// item, location and appearance models fill a recipe through their
// ModelBuildRequest (model/jobs/ModelBuildRequest.h), whose job this is.
//
// The job decodes every part into a working RenderModel, applies the part's
// scale, rotation and offsets, its colour and texture pairs, the mirror, the
// model-wide scale, recolour and retexture, the ten colour and texture
// slots, the HSL tint and the lightness, and moves the result into the
// recipe's target model; then it unifies the seams between the parts,
// resolves the materials, sorts the meshes when asked, applies the final
// offset and the draw stamp, and hands back a CompositionResult that refers
// to the target.
//
// Ownership: the recipe owns the parts' bytes and shares the target with the
// requester and the result. The job holds the recipe's mutex for its whole
// run; a cancel on the main thread only tries it. The job lets go of its
// input when it has run, on its worker: the recipe ends there when the job
// was its last holder, while the requester's reference keeps the target. Recipes, jobs and results
// come from fixed pools of 2048 slots (the heap when a pool is full).
//
// Bounds: parts are read through bounded ByteBuffers; every part is decoded
// and edited before the target is touched, so a part that does not decode
// fails the job and leaves the target exactly as it was (never half-built).
// Per-part lists apply only to the parts they have entries for.
// Threads: Run on one asset worker; the edits touch only the model given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "assets/pool/AssetPools.h"
#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "core/memory/FixedPool.h"
#include "model/RenderModel.h"
#include "model/build/MaterialSets.h"
#include "model/build/MaterialTable.h"
#include "model/build/ModelBuildSettings.h"

namespace hlx {

inline constexpr size_t kCompositionSlotCount = 10;

// The ten per-slot tables of one kind, kept only once one is written: most
// recipes edit no slot, and ten empty tables inline made every recipe (made,
// filled and dropped once per model build on the main thread) several cache
// lines larger. Writing slot s makes all ten; reading a slot that was never
// written answers an empty table.
template <typename Table>
class CompositionSlotTables {
 public:
  Table& operator[](size_t slot) {
    if (slot >= tables_.size()) tables_.resize(slot < kCompositionSlotCount ? kCompositionSlotCount : slot + 1);
    return tables_[slot];
  }
  const Table& operator[](size_t slot) const {
    static const Table kEmpty{};
    return slot < tables_.size() ? tables_[slot] : kEmpty;
  }
  // 0 until a slot is written, then at least ten.
  size_t size() const { return tables_.size(); }
  void clear() {
    if (tables_.capacity() != 0) std::vector<Table>().swap(tables_);
  }

 private:
  std::vector<Table> tables_;
};

// Ten slots of replacements chosen by one selector byte each: for slot s,
// every source value k becomes its variant number selectors[s].
struct CompositionSlots {
  std::vector<uint8_t> selectors;                                     // one per slot; empty: no slot edits
  CompositionSlotTables<std::vector<uint16_t>> sources;               // per slot, the source values
  CompositionSlotTables<std::vector<std::vector<uint16_t>>> variants;  // per slot and source, the variants
};

class ModelCompositionRecipe final : public AssetObject {
 public:
  using Vec3 = std::array<float, 3>;
  using ValuePairs = std::vector<std::pair<int32_t, int32_t>>;

  // The model-wide recolour with a replacement list that came from an
  // override: it applies even when the definition limits its recolours.
  void SetRecolour(const std::vector<uint16_t>& find, const std::vector<uint16_t>& replace) {
    forceRecolour = 1;
    recolourFind = find;
    recolourReplace = replace;
  }

  // The HSL tint from its four definition bytes (hue, saturation,
  // lightness: 255 keeps the component; amount in 128ths).
  void SetTint(uint8_t hue, uint8_t saturation, uint8_t lightness, uint8_t amount) {
    tintHue = static_cast<int8_t>(hue);
    tintSaturation = static_cast<int8_t>(saturation);
    tintLightness = static_cast<int8_t>(lightness);
    tintAmount = amount;
  }

  BatchContext* sortContext = nullptr;
  const MaterialTable* materialTable = nullptr;
  // The texture sets the build assigns materials from (any thread); null:
  // the model keeps no texture sets and its faces only their colours.
  MaterialSetSource* materialSets = nullptr;
  std::mutex mutex;  // held by the job's run; the request's cancel only tries it
  std::vector<std::vector<uint8_t>> parts;
  // What making a request writes lies with the parts, a line or two after
  // the mutex: the main thread takes the recipe while the worker that let
  // go of it last still holds its lines, and each further line written
  // would wait for that worker's cache (a tenth of the request's making).
  uint8_t buildLevel = 0;
  uint8_t sortMeshes = 0;
  // Set by a requester that fetched the files into kept build files: the
  // build keeps its lists for the next such request (KeepBuildFiles).
  uint8_t keepsFiles = 0;
  SharedRef<RenderModel> target;
  // The files the model is named after, when its requester gave them here
  // rather than on the target: the build names the model after them unless
  // its parts name their own. Past the bytes every request writes: only the
  // builds of kept file lists write it.
  std::vector<uint32_t> fileIds;
  std::vector<float> partScales;
  std::vector<Vec3> partRotations;  // Euler angles, radians
  std::vector<Vec3> partOffsets;
  std::vector<ValuePairs> partColourPairs;
  std::vector<ValuePairs> partTexturePairs;
  Vec3 finalOffset = {0.0f, 0.0f, 0.0f};
  std::vector<Vec3> partLateOffsets;  // after the mirror
  uint8_t mirror = 0;
  Vec3 scale = {1.0f, 1.0f, 1.0f};
  uint8_t forceRecolour = 0;
  std::vector<uint16_t> recolourFind, recolourReplace;
  std::vector<uint8_t> recolourIndexBytes;
  std::vector<uint16_t> retextureFind, retextureReplace;
  CompositionSlots colourSlots;
  CompositionSlots textureSlots;
  int16_t lightness = 0;
  int8_t tintHue = -1, tintSaturation = -1, tintLightness = -1;
  uint8_t tintAmount = 0;
  uint8_t meshByte = 0;
  uint8_t modelByteA = 0, modelByteB = 0;
  int32_t stamp = -1;

  // Frees every list the build read (the part files, the per-part edits,
  // the replacement lists and slot tables), keeping the scalar settings and
  // the target; when keepsFiles is set, the part files, file ids and pair
  // lists go to the kept build files (TakeKeptBuildFiles) with their room.
  // The job calls it on its worker once the model is built, so that the
  // recipe's release on the main thread has nothing left to free.
  void FreeReadLists();
};

// The file list and file ids of a finished build, emptied with their room
// kept: a look the appearance cache let go of is built again from the same
// files when its player comes back, and its build fetched each file into a
// list without room on the main thread.
struct KeptBuildFiles {
  std::vector<std::vector<uint8_t>> files;  // each file emptied, its room kept
  std::vector<uint32_t> ids;
  // The per-part replacement pairs (colours, textures), each list emptied
  // with its room kept.
  std::vector<ModelCompositionRecipe::ValuePairs> pairs[2];
};
// Moves into `into` the kept lists with room for the most bytes of files
// among those with at least `files` files (any when none has); false when
// none are kept. Any thread.
bool TakeKeptBuildFiles(KeptBuildFiles& into, size_t files);
// Empties the lists and keeps them with their room, unless the files hold
// more than a list may keep; a full store keeps them instead of the kept
// lists with the least room for files, when those have less, and hands
// those back in `lists`. What is not kept stays with the caller. Any thread.
void KeepBuildFiles(KeptBuildFiles& lists);

// A recipe is made on the main thread and let go of on the worker that
// built its model: the pool makes the next one there (a default-made recipe
// holds nothing), and the main thread writes only the fields it sets.
template <>
struct PoolKeepsObjectsMade<ModelCompositionRecipe> {
  static constexpr bool value = true;
};
// Making a request writes the recipe's fields up to its target and no
// further (a location model's request sets no edit): only those lines leave
// the cache of the worker that made the recipe for the main thread's, and
// the rest wait there for the worker that builds from it.
template <>
struct PoolTakerWrites<ModelCompositionRecipe> {
  static constexpr uint64_t bytes = 120;
};

// What a finished job hands back: the composed model.
class CompositionResult final : public AssetObject {
 public:
  SharedRef<RenderModel> model;
};
FixedPoolCore& GetCompositionResultPool();
SharedRef<CompositionResult> AcquireCompositionResult();

class ModelCompositionJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobModelBuild; }
  // Composes the recipe, then lets go of its input (the recipe).
  const AssetStatus& Run(void* context) override;
  // Notes in `reach` what the run reaches first: the recipe, its target
  // model and the model's control block, the recipe's list of parts
  // (`partsBytes` long at `parts`) and the prepared result. It reads none
  // of them: each was written on another core or has left this one's cache.
  void NoteReach(const ModelCompositionRecipe* recipe, const SharedRef<RenderModel>& target, const void* parts,
                 uint64_t partsBytes);

  // The result object, made with the job on the main thread, which lets go
  // of it too: taken from the result pool on a worker, every result's slot
  // went from the workers' slot stacks to the main thread's a batch at a
  // time through the pool's lists. Run takes one itself when none is here.
  SharedRef<CompositionResult> preparedResult;

 private:
  const AssetStatus& Compose(ModelCompositionRecipe& recipe);
};

// The edits, on one model.
void ReplaceModelColour(RenderModel& model, uint16_t source, uint16_t replacement);
void ReplaceModelTexture(RenderModel& model, int32_t source, int32_t replacement);
void ApplyColourPairs(RenderModel& model, const ModelCompositionRecipe::ValuePairs& pairs);
void ApplyTexturePairs(RenderModel& model, const ModelCompositionRecipe::ValuePairs& pairs);
void MirrorModel(RenderModel& model);
void ApplyColourSlots(RenderModel& model, const CompositionSlots& slots);
void ApplyTextureSlots(RenderModel& model, const CompositionSlots& slots);
uint16_t TintColour(uint16_t colour, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount);
void ApplyTint(RenderModel& model, int8_t hue, int8_t saturation, int8_t lightness, uint8_t amount);

}  // namespace hlx
