#include "renderer/core/EffectDefineSet.h"

namespace hlx {

bool* DefineOverrides::GetOrInsert(int32_t id) {
  if (id < 0 || id >= kEffectDefineCount) return nullptr;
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
    if (bool* previous = previous_.GetOrInsert(id)) *previous = set.IsRequested(id);
    set.Set(id, value);
  });
}

void DefineOverrideScope::Restore() {
  if (set_ != nullptr) previous_.ForEach([&](int32_t id, bool value) { set_->Set(id, value); });
  previous_.Release();
}

}  // namespace hlx
