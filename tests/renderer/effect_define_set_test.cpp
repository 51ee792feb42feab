// The effect define set: names and ids, the one-time validation of an entry,
// the requested/allowed/effective masks, binding order and override scopes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "renderer/core/EffectDefineSet.h"

namespace hlx {
namespace {

// An entry that answers as told and counts its calls.
class CountingEntry : public EffectDefineEntry {
 public:
  // The answers Validate and Create will give. A test sets them before it enables the define.
  bool validates = true;
  bool creates = true;
  int validateCalls = 0;
  int createCalls = 0;
  // Shared by the entries of one fixture, so it records the order across defines; null records
  // nothing.
  std::vector<int32_t>* applied = nullptr;
  // Learned from Validate, so it stays -1 until the define is first enabled.
  int32_t id = -1;

  bool Validate(int32_t defineId, int32_t& token) override {
    ++validateCalls;
    id = defineId;
    // A value that depends on the id, 700 for define 70, lets Create check that the set hands back
    // the token this entry wrote.
    token = defineId * 10;
    return validates;
  }
  bool Create(int32_t token) override {
    ++createCalls;
    EXPECT_EQ(token, id * 10);
    return creates;
  }
  void Apply(RenderContext*, ShaderProgram*, void*) override {
    if (applied != nullptr) applied->push_back(id);
  }
};

// The set keeps plain pointers to the entries, so the vector gets its full size at once and must
// not grow later. A copied fixture would still point at the first one's entries.
struct Fixture {
  EffectDefineSet set;
  std::vector<CountingEntry> entries = std::vector<CountingEntry>(kEffectDefineCount);
  std::vector<int32_t> applied;
  Fixture() {
    EffectMask all;
    for (int32_t id = 0; id < kEffectDefineCount; ++id) {
      entries[id].applied = &applied;
      set.SetEntry(id, &entries[id]);
      all.Set(id);
    }
    // With every define allowed, the effective mask equals the requested one until a test narrows
    // it.
    set.SetAllowed(all);
  }
};

TEST(EffectDefineSetTest, NamesAndIds) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "DEBUG_WIREFRAME"}, {7, "GAMMA_CORRECT_INPUTS"},  {26, "DEFERRED_SHADOWS"},
      {38, "CAUSTICS"},       {48, "FOG_DISTANCE"},         {66, "VIEW_TRANSFORMS"},
      {86, "VIEWPORTLOOKUPSCALE"}, {87, "REFLECTION"},      {90, "SSAO"},
      {98, "DEBUG_TERRAIN_SPECULAR_MAX"}};
  for (const auto& [id, name] : cases) {
    EXPECT_STREQ(EffectDefineName(id), name);
    EXPECT_EQ(EffectDefineSet::FindId(name), id);
  }
  // The set drops duplicates, so 99 remaining names prove that no two ids share one and that a
  // lookup by name is unambiguous.
  std::set<std::string> names;
  for (int32_t id = 0; id < kEffectDefineCount; ++id) {
    ASSERT_NE(EffectDefineName(id), nullptr) << id;
    names.insert(EffectDefineName(id));
  }
  EXPECT_EQ(names.size(), 99u);
  EXPECT_EQ(EffectDefineSet::FindId("NO_SUCH_DEFINE"), -1);
  EXPECT_EQ(EffectDefineSet::FindId(nullptr), -1);
}

// Enabling asks Validate, then Create, and only then sets the requested bit. A refused Validate
// leaves nothing behind, while a refused Create leaves the validated bit set.
TEST(EffectDefineSetTest, ValidationAndMasks) {
  struct Case {
    const char* name;
    bool validates;
    bool creates;
    bool allowed;
    bool requested;  // after the first Set(on)
    bool validated;
    bool effective;
  };
  const Case cases[] = {
      {"validate refuses", false, true, true, false, false, false},
      {"create refuses", true, false, true, false, true, false},
      {"both succeed", true, true, true, true, true, true},
      {"not allowed", true, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Masks are made of 64-bit words, so id 70 is bit 6 of the second word.
    const int32_t id = 70;
    f.entries[id].validates = c.validates;
    f.entries[id].creates = c.creates;
    if (!c.allowed) f.set.SetAllowed(EffectMask{});
    f.set.Enable(id);
    EXPECT_EQ(f.set.Requested().Has(id), c.requested);
    EXPECT_EQ(f.set.Validated().Has(id), c.validated);
    EXPECT_EQ(f.set.Effective().Has(id), c.effective);
    EXPECT_EQ(f.set.Effective(), f.set.Requested() & f.set.Allowed());
    // The second Set(on): validation is asked again only when it failed.
    f.set.Enable(id);
    // A validated entry is asked nothing more. In the "create refuses" case the second call
    // therefore sets the requested bit without calling Create again.
    EXPECT_EQ(f.entries[id].validateCalls, c.validated ? 1 : 2);
    EXPECT_EQ(f.entries[id].createCalls, c.validated ? 1 : 0);
    EXPECT_EQ(f.set.Requested().Has(id), c.validated);
    f.set.Clear(id);
    EXPECT_FALSE(f.set.Requested().Has(id));
    // Clearing drops only the request; the validation is kept for the next Enable.
    EXPECT_EQ(f.set.Validated().Has(id), c.validated);
  }
}

TEST(EffectDefineSetTest, IntersectAndBindingOrder) {
  Fixture f;
  // Enabled out of order on purpose: bindings must follow ascending ids, here across the word
  // boundary between 3 and 64.
  for (int32_t id : {98, 3, 64, 10}) f.set.Enable(id);
  EffectMask mask;
  // 99 - 1 repeats 98, which changes nothing in a mask. Id 5 is not requested and id 10 is missing
  // from the mask, so both drop out of the intersection.
  for (int32_t id : {3, 64, 98, 99 - 1, 5}) mask.Set(id);
  EffectMask expected;
  for (int32_t id : {3, 64, 98}) expected.Set(id);
  EXPECT_EQ(f.set.Intersect(mask), expected);
  f.set.ApplyBindings(nullptr, nullptr, nullptr, mask);
  EXPECT_EQ(f.applied, (std::vector<int32_t>{3, 64, 98}));
  // Apply only appends, so the list is emptied before the next check.
  f.applied.clear();
  f.set.ApplyBindings(nullptr, nullptr, nullptr, EffectMask{});
  EXPECT_TRUE(f.applied.empty());
  // Requested but not allowed: not bound.
  EffectMask allowed;
  allowed.Set(64);
  f.set.SetAllowed(allowed);
  f.set.ApplyBindings(nullptr, nullptr, nullptr, mask);
  EXPECT_EQ(f.applied, (std::vector<int32_t>{64}));
  // Out-of-range ids change nothing.
  const EffectMask before = f.set.Requested();
  // The valid ids run from 0 to 98, so 99 is the first one past the end.
  f.set.Enable(99);
  f.set.Enable(-1);
  EXPECT_EQ(f.set.Requested(), before);
}

// The four defines cover the ways an override can meet the set: on and turned off, off and turned
// on, turned on but refused by validation, and requested without being allowed.
TEST(EffectDefineSetTest, OverrideScopesRestoreRequestedBits) {
  Fixture f;
  const int32_t reflection = EffectDefineSet::FindId("REFLECTION");
  const int32_t fog = EffectDefineSet::FindId("FOG_DISTANCE");
  const int32_t refused = EffectDefineSet::FindId("CAUSTICS");
  const int32_t hidden = EffectDefineSet::FindId("SSAO");
  f.entries[refused].validates = false;
  f.set.Enable(reflection);
  f.set.Enable(hidden);
  EffectMask allowed = f.set.Allowed();
  // SSAO is id 90, so this clears bit 26 of the second word and leaves the other defines allowed.
  allowed.words[hidden / 64] &= ~(uint64_t{1} << (hidden % 64));
  f.set.SetAllowed(allowed);

  DefineOverrides overrides;
  *overrides.GetOrInsert(reflection) = false;
  *overrides.GetOrInsert(fog) = true;
  *overrides.GetOrInsert(refused) = true;
  *overrides.GetOrInsert(hidden) = false;
  // Looking up an absent id adds it, so TINT is now an override too. An id out of range gives null
  // and must not be dereferenced.
  EXPECT_FALSE(*overrides.GetOrInsert(EffectDefineSet::FindId("TINT")));  // inserted as off
  EXPECT_EQ(overrides.GetOrInsert(99), nullptr);
  DefineOverrideScope scope;
  scope.Apply(f.set, overrides);
  EXPECT_FALSE(f.set.IsRequested(reflection));
  EXPECT_TRUE(f.set.IsEffective(fog));
  // An override goes through the same validation as a plain request, so this one has no effect.
  EXPECT_FALSE(f.set.IsRequested(refused));
  EXPECT_FALSE(f.set.IsRequested(hidden));
  scope.Restore();
  overrides.Release();
  EXPECT_TRUE(overrides.Empty());
  EXPECT_TRUE(f.set.IsEffective(reflection));
  EXPECT_FALSE(f.set.IsRequested(fog));
  EXPECT_FALSE(f.set.IsRequested(refused));
  // Requested but not allowed before: requested again, still not effective.
  EXPECT_TRUE(f.set.IsRequested(hidden));
  // Restore brings back the requested bit only; the allowed mask still lacks this define.
  EXPECT_FALSE(f.set.IsEffective(hidden));
  // A second Restore has nothing left to do.
  scope.Restore();
  EXPECT_TRUE(f.set.IsEffective(reflection));
}

}  // namespace
}  // namespace hlx
