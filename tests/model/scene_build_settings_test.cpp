/*
 * Checks that the settings' hash reacts to each field and treats both zeros alike, and that a
 * stamp matches only for the same record, hash and square. The tiers are reached through a
 * pointer, so a change to them must show in the hash although the settings record itself stays the
 * same.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "model/build/SceneBuildSettings.h"

namespace hlx {
namespace {

TEST(SceneBuildSettings, EveryFieldChangesTheFingerprint) {
  SceneBuildTiers tiers;
  SceneBuildSettings base;
  base.tiers = &tiers;
  const uint64_t original = base.Fingerprint();
  SceneBuildSettings same = base;
  EXPECT_EQ(same.Fingerprint(), original);

  std::vector<std::function<void(SceneBuildSettings&, SceneBuildTiers&)>> changes;
  for (int i = 0; i < SceneBuildSettings::kIntegers; ++i) changes.push_back([i](auto& s, auto&) { s.integers[i] = 3; });
  for (int i = 0; i < SceneBuildSettings::kFlags; ++i) changes.push_back([i](auto& s, auto&) { s.flags[i] = true; });
  for (int i = 0; i < SceneBuildSettings::kFloats; ++i) changes.push_back([i](auto& s, auto&) { s.floats[i] = 0.5f; });
  for (int i = 0; i < 3; ++i) changes.push_back([i](auto& s, auto&) { s.vector[i] = 2.0f; });
  for (int i = 0; i < 3; ++i) changes.push_back([i](auto&, auto& t) { t.values[i] = 1; });
  // Starting with the original, the set demands that each change differs from the base and from
  // the other changes. All integers get the same 3 and all floats the same 0.5, so a field's
  // position must count in the hash as well as its value.
  std::set<uint64_t> seen = {original};
  for (size_t c = 0; c < changes.size(); ++c) {
    // Fresh tiers for each change keep it from altering those that base points to.
    SceneBuildTiers changedTiers;
    SceneBuildSettings changed = base;
    changed.tiers = &changedTiers;
    changes[c](changed, changedTiers);
    EXPECT_TRUE(seen.insert(changed.Fingerprint()).second) << "change " << c;
  }
}

TEST(SceneBuildSettings, NegativeZeroHashesAsZeroAndKeysNeedTheSameRecord) {
  SceneBuildSettings a, b;
  a.floats[1] = 0.0f;
  b.floats[1] = -0.0f;
  b.vector[2] = -0.0f;
  EXPECT_EQ(a.Fingerprint(), b.Fingerprint());

  const uint64_t f = a.Fingerprint();
  EXPECT_EQ(SceneBuildSettings::SquareKey(f, 50, 60),
            SceneBuildSettings::Combine(SceneBuildSettings::Combine(f, 50), 60));
  EXPECT_EQ(SceneBuildSettings::PackedSquare(50, 60), (uint64_t{60} << 32) | 50);
  const SceneBuildStamp stored = SceneBuildStamp::For(a, 50, 60);
  EXPECT_TRUE(stored.Matches(SceneBuildStamp::For(a, 50, 60)));
  EXPECT_FALSE(stored.Matches(SceneBuildStamp::For(b, 50, 60)));  // equal fingerprint, other record
  EXPECT_FALSE(stored.Matches(SceneBuildStamp::For(a, 60, 50)));
  // The record is still a, but the stamp kept the fingerprint from before this change.
  a.integers[0] = 1;
  EXPECT_FALSE(stored.Matches(SceneBuildStamp::For(a, 50, 60)));
}

}  // namespace
}  // namespace hlx
