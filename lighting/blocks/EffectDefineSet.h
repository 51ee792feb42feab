// EffectDefineSet: the 99 shader effect defines of the scene renderer and the
// feature block behind each of them.
//
// Every define (id 0 .. 98, named by EffectDefineName; FeatureIds.h gives
// them C++ names) has one entry, the UniformBlock that supplies the
// feature's uniforms, uniform buffers and textures to every draw whose
// shader variant uses the define. Most defines are compile switches only and
// hold a NullUniformBlock; about twenty hold a real block
// (BuildSceneFeatureBlocks). The set keeps four 128-bit masks:
//   - requested: the defines switched on by views, passes and settings; the
//                source of every draw's feature key;
//   - allowed:   the ids that hold a real block, fixed when the blocks are
//                placed and never changed by the operations here;
//   - effective: requested AND allowed, recomputed after every change;
//   - validated: ids whose block has passed its one-time set-up.
// A define is switched on through its block the first time: IsSupported
// decides whether the feature can exist at all (a refusal changes nothing
// and the next Set asks again), Initialise makes its GPU-side data and
// answers whether the define may be requested; the id counts as validated
// either way. After that, switching is a bit operation.
//
// A draw's feature key selects its shader variant; ApplyBindings visits the
// key's effective ids in ascending order (ids 0-63, then 64-98) and lets
// each block append its bindings to the draw's state.
//
// Ownership: the set owns its 99 blocks; placing a block destroys the one it
// replaces. Threads: main thread only, no lock; the masks are plain words.
#pragma once

#include <cstdint>
#include <memory>

#include "lighting/blocks/UniformBlock.h"

namespace hlx {

// The named bits past these (the renderer's own variants) have no entry.
inline constexpr int32_t kEffectDefineCount = 99;

class EffectDefineSet {
 public:
  // Every id holds a NullUniformBlock; all masks clear. The scene
  // renderer's set is filled by BuildSceneFeatureBlocks.
  EffectDefineSet();
  ~EffectDefineSet();
  EffectDefineSet(const EffectDefineSet&) = delete;
  EffectDefineSet& operator=(const EffectDefineSet&) = delete;

  // Switches a define; ids outside 0 .. 98 only recompute the effective mask.
  void Set(int32_t id, bool on);
  void Enable(int32_t id) { Set(id, true); }
  void Clear(int32_t id) { Set(id, false); }
  // Hands a quality level to a validated scene block whose level differs.
  void SetLevel(int32_t id, int32_t level);

  // requested AND mask; changes nothing.
  EffectMask Intersect(const EffectMask& mask) const { return requested_ & mask; }
  // Calls Apply of the block of every define of effective AND mask, lowest
  // id first.
  void ApplyBindings(PipelineState& state, RenderContext& context, ProgramVariant& variant,
                     const EffectMask& mask) const;

  // Device lost / restored: the validated blocks, ascending.
  void ReleaseDeviceObjects();
  void CreateDeviceObjects();

  // Stores `block` at `id` (destroying the previous one); `real` sets the
  // id's allowed bit.
  void Place(int32_t id, std::unique_ptr<UniformBlock> block, bool real);
  void PlaceNull(int32_t id) { Place(id, std::make_unique<NullUniformBlock>(), false); }
  // Drops every block and clears the masks; each id holds a NullUniformBlock.
  void Reset();
  UniformBlock* Block(int32_t id) const { return ValidId(id) ? blocks_[id].get() : nullptr; }
  template <class T>
  T* BlockAs(int32_t id) const {
    return dynamic_cast<T*>(Block(id));
  }
  // The binders the program cache calls after linking a variant.
  const EffectBlockTable& BinderTable() const { return binders_; }

  bool IsRequested(int32_t id) const { return ValidId(id) && requested_.Has(id); }
  bool IsEffective(int32_t id) const { return ValidId(id) && effective_.Has(id); }
  const EffectMask& Requested() const { return requested_; }
  const EffectMask& Allowed() const { return allowed_; }
  const EffectMask& Effective() const { return effective_; }
  const EffectMask& Validated() const { return validated_; }

  // The id of a define name, -1 when there is none.
  static int32_t FindId(const char* name);

 private:
  static bool ValidId(int32_t id) { return id >= 0 && id < kEffectDefineCount; }
  void Recompute() { effective_ = requested_ & allowed_; }

  EffectMask requested_;
  EffectMask allowed_;
  EffectMask effective_;
  EffectMask validated_;
  std::unique_ptr<UniformBlock> blocks_[kEffectDefineCount];
  EffectBlockTable binders_;
};

}  // namespace hlx
