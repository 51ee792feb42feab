/*
 * Switches shader defines on and off and runs the blocks behind them. Reset puts a null block at
 * every id, so the other methods can use blocks_[id] without a null test once the id is valid. Set
 * performs a block's one-time set-up, and ApplyBindings and the device methods then walk the masks
 * it maintains.
 */
#include "lighting/blocks/EffectDefineSet.h"

#include <bit>
#include <cstring>

namespace hlx {
namespace {

// Id 70, for example, is bit 6 of word 1. The id must already be valid.
void ClearBit(EffectMask& mask, int32_t id) { mask.words[id / 64] &= ~(uint64_t{1} << (id % 64)); }

}  // namespace

EffectDefineSet::EffectDefineSet() { Reset(); }

EffectDefineSet::~EffectDefineSet() = default;

void EffectDefineSet::Reset() {
  requested_ = allowed_ = effective_ = validated_ = EffectMask{};
  for (int32_t id = 0; id < kEffectDefineCount; ++id) PlaceNull(id);
}

void EffectDefineSet::Place(int32_t id, std::unique_ptr<UniformBlock> block, bool real) {
  if (!ValidId(id) || block == nullptr) return;
  blocks_[id] = std::move(block);
  // The binder table holds a plain pointer, so it must be renewed together with the block: the
  // assignment above destroyed the old one.
  binders_.entries[id] = blocks_[id].get();
  if (real) {
    allowed_.Set(id);
  } else {
    ClearBit(allowed_, id);
  }
  Recompute();
}

void EffectDefineSet::Set(int32_t id, bool on) {
  if (ValidId(id)) {
    // Switching off leaves the validated bit, so switching on again skips Initialise.
    if (!on) {
      ClearBit(requested_, id);
    } else if (validated_.Has(id)) {
      requested_.Set(id);
    } else if (blocks_[id]->IsSupported()) {
      // A refused set-up still counts as done: the next Set(on) requests the
      // define without setting the block up again.
      const bool created = blocks_[id]->Initialise();
      validated_.Set(id);
      if (created) requested_.Set(id);
    }
  }
  Recompute();
}

void EffectDefineSet::SetLevel(int32_t id, int32_t level) {
  if (!ValidId(id) || !validated_.Has(id)) return;
  // Null blocks fail this cast and have no level to set.
  auto* block = dynamic_cast<SceneUniformBlock*>(blocks_[id].get());
  if (block == nullptr || block->level == level) return;
  block->level = level;
  block->Configure(level);
}

void EffectDefineSet::ApplyBindings(PipelineState& state, RenderContext& context, ProgramVariant& variant,
                                    const EffectMask& mask) const {
  const EffectMask m = effective_ & mask;
  for (int32_t word = 0; word < 2; ++word) {
    uint64_t bits = m.words[word];
    while (bits != 0) {
      const int32_t id = word * 64 + std::countr_zero(bits);
      // Ids from 99 up have no block, and as ids ascend nothing valid can follow.
      if (id >= kEffectDefineCount) return;
      // Drops the lowest set bit: 1010 yields id 1, then 1000 yields id 3.
      bits &= bits - 1;
      blocks_[id]->Apply(state, context, variant);
    }
  }
}

void EffectDefineSet::ReleaseDeviceObjects() {
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    if (validated_.Has(id)) blocks_[id]->ReleaseDeviceObjects();
  }
}

void EffectDefineSet::CreateDeviceObjects() {
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    if (validated_.Has(id)) blocks_[id]->CreateDeviceObjects();
  }
}

int32_t EffectDefineSet::FindId(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    // Names are compared one by one, and ids without a name are passed over.
    const char* candidate = EffectDefineName(id);
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return id;
  }
  return -1;
}

}  // namespace hlx
