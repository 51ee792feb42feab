// EffectDefineSet, DefineOverrides and DefineOverrideScope: which of the 99
// shader effect defines are in effect for the frame being recorded.
//
// Every define (id 0 .. 98, named by EffectDefineName) has an entry: the
// object that carries the feature's parameters for a draw. The set keeps four
// 128-bit masks:
//   - requested: what views and passes asked for;
//   - allowed:   what the device and settings permit (filled by the owner,
//                never changed by the operations here);
//   - effective: requested AND allowed, recomputed after every change;
//   - validated: entries that passed their one-time validation.
// A define is switched on through its entry the first time: Validate decides
// whether the feature can exist at all (a refusal changes nothing and the
// next Set asks again), Create makes its GPU-side data and answers whether
// the define may be requested. After that, switching is a bit operation.
//
// Secondary views change several defines for one draw with a
// DefineOverrideScope: Apply remembers the requested bit of each id it
// touches, Restore sets them back in ascending id order.
//
// Ownership: the set does not own its entries; an id without an entry can
// never be validated. Threads: main thread only, no lock.
#pragma once

#include <array>
#include <cstdint>

#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

class RenderContext;
class ShaderProgram;

inline constexpr int32_t kEffectDefineCount = EffectMask::kNamedBits;

// The entry of one define: the feature's parameters for a draw.
class EffectDefineEntry {
 public:
  virtual ~EffectDefineEntry() = default;
  // Whether the feature can be turned on for define `id`; `token` is handed
  // to Create.
  virtual bool Validate(int32_t id, int32_t& token) = 0;
  // Creates what the feature needs; false keeps the define off while the
  // entry still counts as validated.
  virtual bool Create(int32_t token) = 0;
  // Binds the entry's data for the program being drawn.
  virtual void Apply(RenderContext* context, ShaderProgram* program, void* data) = 0;
};

class EffectDefineSet {
 public:
  EffectDefineSet();

  // Ids of 99 and above are ignored.
  void SetEntry(int32_t id, EffectDefineEntry* entry);
  EffectDefineEntry* Entry(int32_t id) const;

  void Set(int32_t id, bool on);
  void Enable(int32_t id) { Set(id, true); }
  void Clear(int32_t id) { Set(id, false); }
  // Replaces the allowed mask (bits above 98 are dropped) and recomputes
  // the effective mask.
  void SetAllowed(const EffectMask& allowed);

  // requested AND mask; changes nothing.
  EffectMask Intersect(const EffectMask& mask) const { return requested_ & mask; }
  // Calls Apply of the entry of every define of effective AND mask, lowest
  // id first.
  void ApplyBindings(RenderContext* context, ShaderProgram* program, void* data, const EffectMask& mask) const;

  bool IsRequested(int32_t id) const;
  bool IsEffective(int32_t id) const;
  const EffectMask& Requested() const { return requested_; }
  const EffectMask& Allowed() const { return allowed_; }
  const EffectMask& Effective() const { return effective_; }
  const EffectMask& Validated() const { return validated_; }

  // The id of a define name, -1 when there is none.
  static int32_t FindId(const char* name);

 private:
  void Recompute() { effective_ = requested_ & allowed_; }

  EffectMask requested_;
  EffectMask allowed_;
  EffectMask effective_;
  EffectMask validated_;
  std::array<EffectDefineEntry*, kEffectDefineCount> entries_{};
};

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
