/*
 * Checks that the cache turns a skeletal file and the base it names into a curve clip, across
 * several calls at given millisecond times. The file is fetched first, and the base id inside it
 * decides which group is needed next. While that base is pending the result is null and the
 * fetched bytes are kept. TableFiles plays the file store and counts questions and fetches, which
 * reveals when the cache asks again and when it stays quiet.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "anim/SkeletalAnimationCache.h"
#include "tests/anim/AnimFileWriter.h"

namespace hlx {
namespace {

using test::AnimBytes;
using State = AnimationFileSource::State;

// A base of two rotation slots with one bone.
std::vector<uint8_t> BaseBytes() {
  // Two slots make 0 and 1 the only valid transform groups for the index cases.
  AnimBytes b;
  b.U16(2).U8(2).U8(2);
  for (int i = 0; i < 6; ++i) b.U8(0xEE);
  b.Smart(1).Smart(1).Smart(0).Smart(1);
  b.U16(1).U8(1).U16(0xFFFF);
  b.Matrix(test::kIdentity16).F32(1).F32(2).F32(3);
  b.U16(1).U16(0);
  return b.bytes;
}

// A skeletal file over base 9 with one curve entry of the given kind,
// transform group and component (a curve of one key).
std::vector<uint8_t> SkeletalBytes(uint8_t kind, int32_t group, uint8_t component) {
  // The 9 written here is the base id that leads the cache to group {1, 9}.
  AnimBytes b;
  b.U8(0).U16(9).U16(0).U16(20).U8(0).U16(1);
  b.U8(kind).SignedSmart(group).U8(component);
  b.U16(1).U8(0).U8(0).U8(0).U8(0);
  b.U16(0).F32(0.5f).F32(1).F32(1).F32(1).F32(1);
  return b.bytes;
}

class TableFiles : public AnimationFileSource {
 public:
  std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> groups;
  std::set<std::pair<int32_t, int32_t>> arriving;
  int fetches = 0;
  int calls = 0;
  State ArchiveReady(int32_t) override { return State::Done; }
  void GroupFileIds(int32_t, int32_t, std::vector<uint32_t>& ids) override { ids = {0}; }
  State HasFile(int32_t archive, int32_t group, uint32_t) override { return GroupExists(archive, group); }
  State GroupExists(int32_t archive, int32_t group) override {
    ++calls;
    // Tested before the table, so a group whose bytes are already stored can still be reported as
    // pending.
    if (arriving.count({archive, group})) return State::Pending;
    return groups.count({archive, group}) ? State::Done : State::Failed;
  }
  bool FetchFile(int32_t archive, int32_t group, uint32_t, std::vector<uint8_t>& out) override {
    ++fetches;
    auto found = groups.find({archive, group});
    if (found == groups.end()) return false;
    out = found->second;
    return true;
  }
};

TEST(SkeletalAnimationCache, KeepsTheFileWhileItsBaseArrives) {
  TableFiles source;
  source.groups[{56, 3}] = SkeletalBytes(1, 1, 2);
  source.groups[{1, 9}] = BaseBytes();
  source.arriving.insert({1, 9});
  SkeletalAnimationCache cache(&source);
  EXPECT_EQ(cache.GetSkeletalAnimation(3, 100), nullptr);
  EXPECT_EQ(source.fetches, 1);
  const int calls = source.calls;
  EXPECT_EQ(cache.GetSkeletalAnimation(3, 104), nullptr);  // within 5 ms: nothing asked
  EXPECT_EQ(source.calls, calls);
  EXPECT_EQ(cache.GetSkeletalAnimation(3, 120), nullptr);
  EXPECT_EQ(source.fetches, 1);  // the skeletal file was not fetched again
  source.arriving.clear();
  std::shared_ptr<const CurveClip> clip = cache.GetSkeletalAnimation(3, 130);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->curves.size(), 2u);
  ASSERT_EQ(clip->curves[1].size(), 3u);
  // Components are numbered from 1 in the file, so component 2 lands at index 1.
  EXPECT_EQ(clip->curves[1][1].keys.size(), 1u);
  // Once the clip is built the raw bytes are released.
  EXPECT_TRUE(cache.Record(3)->file.empty());
  // Only 1 ms later, yet the clip is returned: the 5 ms pause applies to loads still waiting.
  EXPECT_EQ(cache.GetSkeletalAnimation(3, 131), clip);
}

TEST(SkeletalAnimationCache, CurveIndicesOutsideTheBaseNeverLoad) {
  struct Case {
    uint8_t kind;
    int32_t group;
    uint8_t component;
    bool loads;
  } cases[] = {{1, 1, 2, true},  {3, 0, 14, true},  // kind 3 past z: read and dropped
               {5, 0, 1, false}, {1, 2, 1, false}, {1, -1, 1, false}, {1, 0, 0, false}, {1, 0, 17, false}};
  // Components 0 and 17 fall outside the range on either side, as do groups -1 and 2. The second
  // call comes 100 ms later, past the pause, so a null there means the failure lasts.
  for (const Case& c : cases) {
    TableFiles source;
    source.groups[{56, 3}] = SkeletalBytes(c.kind, c.group, c.component);
    source.groups[{1, 9}] = BaseBytes();
    SkeletalAnimationCache cache(&source);
    EXPECT_EQ(cache.GetSkeletalAnimation(3, 100) != nullptr, c.loads) << int(c.kind) << " " << c.group;
    EXPECT_EQ(cache.GetSkeletalAnimation(3, 200) != nullptr, c.loads);
  }
}

}  // namespace
}  // namespace hlx
