// DefineOverrides and DefineOverrideScope: the renderer's way of changing
// several effect defines of its EffectDefineSet for one draw.
//
// The set itself, with its feature blocks, lives with the lighting blocks
// (lighting/blocks/EffectDefineSet.h) because they fill it; views and passes
// of the renderer include this header for both.
//
// A secondary view is drawn under overrides: fill a DefineOverrides map with
// the values it needs, Apply a scope, draw, Restore the scope. Apply
// remembers the requested bit of each id it touches, Restore sets them back
// in ascending id order; so a define that was requested but not allowed is
// requested again afterwards, and one whose set-up was refused stays off.
//
// Threads: main thread only, no lock.
#pragma once

#include <array>
#include <cstdint>

#include "lighting/blocks/EffectDefineSet.h"

namespace hlx {

// Define id -> on/off, iterated in ascending id order. One slot per define,
// so it never allocates.
class DefineOverrides {
 public:
  // The value slot of `id`, inserted with false when absent; null for ids of
  // 99 and above.
  bool* GetOrInsert(int32_t id);
  void Release();
  bool Empty() const { return present_.words[0] == 0 && present_.words[1] == 0; }

  // Calls fn(id, value) for every id present, ascending.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (int32_t id = 0; id < kEffectDefineCount; ++id) {
      if (present_.Has(id)) fn(id, values_[id]);
    }
  }

 private:
  EffectMask present_;
  std::array<bool, kEffectDefineCount> values_{};
};

class DefineOverrideScope {
 public:
  // Records each id's requested bit and sets the override's value.
  void Apply(EffectDefineSet& set, const DefineOverrides& overrides);
  // Sets every recorded id back, ascending, and forgets them.
  void Restore();

 private:
  EffectDefineSet* set_ = nullptr;
  DefineOverrides previous_;
};

}  // namespace hlx
