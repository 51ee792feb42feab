/*
 * Keeps the masks that decide which defines a draw gets, and lets secondary views change them for
 * a while. For a valid id, Set ends in Recompute, as SetAllowed does, so the effective mask that
 * ApplyBindings walks follows the requested and allowed ones. DefineOverrideScope works on top of
 * Set: it saves the requested bits first and replays them through the same path on Restore.
 */
#include "renderer/core/EffectDefineSet.h"

#include <bit>
#include <cstring>

namespace hlx {
namespace {

bool ValidId(int32_t id) { return id >= 0 && id < kEffectDefineCount; }

EffectMask NamedBitsOnly(const EffectMask& mask) {
  // Bits 99 .. 127 never name a define.
  constexpr uint64_t kHighWord = (uint64_t{1} << (kEffectDefineCount - 64)) - 1;
  // With 99 defines the shift is 35, so the high word keeps its bits 0 to 34, which are ids 64 to
  // 98. Word 0 passes whole.
  return EffectMask{{mask.words[0], mask.words[1] & kHighWord}};
}

void ClearBit(EffectMask& mask, int32_t id) { mask.words[id / 64] &= ~(uint64_t{1} << (id % 64)); }

}  // namespace

EffectDefineSet::EffectDefineSet() = default;

void EffectDefineSet::SetEntry(int32_t id, EffectDefineEntry* entry) {
  if (ValidId(id)) entries_[id] = entry;
}

EffectDefineEntry* EffectDefineSet::Entry(int32_t id) const { return ValidId(id) ? entries_[id] : nullptr; }

void EffectDefineSet::Set(int32_t id, bool on) {
  if (!ValidId(id)) return;
  if (!on) {
    // Switching off needs neither an entry nor validation. The validated bit stays, so the next
    // switch-on skips Validate and Create.
    ClearBit(requested_, id);
  } else if (validated_.Has(id)) {
    requested_.Set(id);
  } else if (EffectDefineEntry* entry = entries_[id]; entry != nullptr) {
    int32_t token = 0;
    if (entry->Validate(id, token)) {
      const bool created = entry->Create(token);
      validated_.Set(id);
      if (created) requested_.Set(id);
    }
  }
  Recompute();
}

void EffectDefineSet::SetAllowed(const EffectMask& allowed) {
  allowed_ = NamedBitsOnly(allowed);
  Recompute();
}

void EffectDefineSet::ApplyBindings(RenderContext* context, ShaderProgram* program, void* data,
                                    const EffectMask& mask) const {
  const EffectMask m = NamedBitsOnly(effective_ & mask);
  for (int word = 0; word < 2; ++word) {
    uint64_t bits = m.words[word];
    while (bits != 0) {
      const int32_t id = word * 64 + std::countr_zero(bits);
      // Drops the lowest set bit, so ids come out ascending: 0b1010 gives id 1, then 0b1000 gives
      // id 3.
      bits &= bits - 1;
      if (EffectDefineEntry* entry = entries_[id]; entry != nullptr) entry->Apply(context, program, data);
    }
  }
}

bool EffectDefineSet::IsRequested(int32_t id) const { return ValidId(id) && requested_.Has(id); }
bool EffectDefineSet::IsEffective(int32_t id) const { return ValidId(id) && effective_.Has(id); }

int32_t EffectDefineSet::FindId(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    const char* candidate = EffectDefineName(id);
    if (candidate != nullptr && std::strcmp(candidate, name) == 0) return id;
  }
  return -1;
}

bool* DefineOverrides::GetOrInsert(int32_t id) {
  if (!ValidId(id)) return nullptr;
  if (!present_.Has(id)) {
    present_.Set(id);
    values_[id] = false;
  }
  return &values_[id];
}

void DefineOverrides::Release() {
  present_ = EffectMask{};
  values_.fill(false);
}

void DefineOverrideScope::Apply(EffectDefineSet& set, const DefineOverrides& overrides) {
  set_ = &set;
  overrides.ForEach([&](int32_t id, bool value) {
    // The old bit has to be read before Set changes it.
    if (bool* previous = previous_.GetOrInsert(id)) *previous = set.IsRequested(id);
    set.Set(id, value);
  });
}

void DefineOverrideScope::Restore() {
  if (set_ != nullptr) previous_.ForEach([&](int32_t id, bool value) { set_->Set(id, value); });
  // Emptying the record makes a second Restore do nothing.
  previous_.Release();
}

}  // namespace hlx
