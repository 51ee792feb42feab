// Animation base, frame and curve files: the formats' own examples, the
// bone reordering of several skeletons, and malformed files refused whole.
#include <gtest/gtest.h>

#include <memory>

#include "anim/AnimationDefaults.h"
#include "anim/AnimationFrame.h"
#include "anim/CurveClip.h"
#include "anim/FrameBase.h"
#include "tests/anim/AnimFileWriter.h"

namespace hlx {
namespace {

using test::AnimBytes;
using test::kIdentity16;

// The form is picked by the top bit of the first byte. One byte holds the value plus 64, so 0x7F
// is 127 - 64 = 63; two bytes hold a big-endian number from which 0xC000 is taken, so 0x8000 gives
// -16384 and 0xC000 gives 0.
TEST(AnimDecode, SignedSmartForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    int16_t value;
  } cases[] = {{{0x00}, -64}, {{0x7F}, 63}, {{0x80, 0x00}, -16384}, {{0xFF, 0xFF}, 16383}, {{0xC0, 0x00}, 0}};
  for (const Case& c : cases) {
    AnimBytes b;
    b.bytes = c.bytes;
    ByteBuffer buffer;
    b.Fill(buffer);
    EXPECT_EQ(buffer.ReadSignedSmart(), c.value);
    // The position has to move by exactly the length of the form, because the next field of a file
    // is read from there.
    EXPECT_EQ(buffer.Position(), c.bytes.size());
  }
}

// A base of slots (kinds), one label per slot (label = slot number), bones
// with the given parents in `skeletons` skeletons (bone b of skeleton s has
// translation (b, s, 0)), and the given origin bones.
AnimBytes BaseFile(const std::vector<uint8_t>& kinds, const std::vector<int16_t>& parents, uint32_t skeletons,
                   const std::vector<int16_t>& origins) {
  AnimBytes b;
  b.U16(kinds.size());
  for (uint8_t k : kinds) b.U8(k);
  // Three filler bytes per slot that no test here looks at; they must be present, since the label
  // counts follow them.
  for (size_t i = 0; i < 3 * kinds.size(); ++i) b.U8(0xEE);
  for (size_t i = 0; i < kinds.size(); ++i) b.Smart(1);
  for (size_t i = 0; i < kinds.size(); ++i) b.Smart(i);
  b.U16(static_cast<uint16_t>(parents.size())).U8(skeletons);
  for (size_t bone = 0; bone < parents.size(); ++bone) {
    // A root's parent of -1 is stored as 0xFFFF, so the cast to unsigned keeps the bit pattern.
    b.U16(static_cast<uint16_t>(parents[bone]));
    for (uint32_t s = 0; s < skeletons; ++s) {
      float m[16];
      std::copy(kIdentity16, kIdentity16 + 16, m);
      // The translation tags the record: m[12] tells which file bone it was and m[13] which
      // skeleton it belongs to, so a test can still recognise it after the bones have been
      // reordered.
      m[12] = static_cast<float>(bone);
      m[13] = static_cast<float>(s);
      b.Matrix(m).F32(1).F32(2).F32(3);
    }
  }
  b.U16(static_cast<uint16_t>(origins.size()));
  for (int16_t o : origins) b.U16(static_cast<uint16_t>(o));
  return b;
}

// The id 7 given here is the one the frame and curve files below name in their headers.
bool DecodeBase(FrameBase& base, const AnimBytes& bytes) {
  ByteBuffer buffer;
  bytes.Fill(buffer);
  return FrameBase::Decode(base, 7, buffer);
}

TEST(AnimDecode, BaseKindsLabelsAndExtras) {
  FrameBase base;
  // Kind byte 6 on slot 1 has to come out as Rotate. Labels equal slot numbers, so three slots
  // make 2 the highest label.
  ASSERT_TRUE(DecodeBase(base, BaseFile({0, 6, 1}, {-1}, 1, {0})));
  EXPECT_EQ(base.ready, 1);
  EXPECT_EQ(base.id, 7);
  ASSERT_EQ(base.SlotCount(), 3u);
  EXPECT_EQ(base.slotKinds[1], TransformKind::Rotate);
  EXPECT_EQ(base.highestLabel, 2u);
  EXPECT_EQ(base.boneOriginSlots[0], 0);
  EXPECT_EQ(base.labelBones[1], 0);
  const SkeletonBone& bone = base.skeletons[0][0];
  // The three floats after the matrix are written as 1, 2, 3 and kept in reverse, so extra[0] is 3
  // and extra[2] is 1.
  EXPECT_FLOAT_EQ(bone.extra[0], 3);
  EXPECT_FLOAT_EQ(bone.extra[2], 1);
  EXPECT_FLOAT_EQ(bone.inverseLocalBind.m[12], 0.0f);
}

TEST(AnimDecode, RootWithIdentityBindGetsMirror) {
  FrameBase base;
  AnimBytes b = BaseFile({0}, {-1}, 1, {0});
  ASSERT_TRUE(DecodeBase(base, b));
  const SkeletonBone& bone = base.skeletons[0][0];
  for (int i = 0; i < 16; ++i) {
    // Bone 0 of skeleton 0 has translation (0, 0, 0), so its stored matrix is the plain identity.
    // Both the world bind and its inverse must then equal the mirror, which is its own inverse.
    EXPECT_FLOAT_EQ(bone.worldBind.m[i], AnimationDefaults::Get().mirrorZTransform.m[i]);
    EXPECT_FLOAT_EQ(bone.inverseWorldBind.m[i], AnimationDefaults::Get().mirrorZTransform.m[i]);
  }
}

// Bones end up with parents before children, and the origin bones are renumbered to match. In the
// second case file bones 0 and 1 are both roots and 2 is a child of 0: the order becomes 0, 2, 1,
// the second root is hung under the first, and origin bone 2 becomes 1.
TEST(AnimDecode, ReorderingRenumbersEverySkeletonByItsOwnOrder) {
  struct Case {
    std::vector<int16_t> parents;
    std::vector<int32_t> parentsAfter;
    std::vector<int32_t> fileBoneAt;  // which file bone sits at each position
    int16_t origin;
    int32_t originAfter;
  } cases[] = {
      {{1, -1}, {-1, 0}, {1, 0}, 0, 1},
      {{-1, -1, 0}, {-1, 0, 0}, {0, 2, 1}, 2, 1},
      {{1, 2, 3, -1}, {-1, 0, 1, 2}, {3, 2, 1, 0}, 0, 3},
      {{-1, 0, 1}, {-1, 0, 1}, {0, 1, 2}, 2, 2},  // parent-first chain keeps its order
  };
  for (const Case& c : cases) {
    FrameBase base;
    ASSERT_TRUE(DecodeBase(base, BaseFile({0, 1}, c.parents, 3, {c.origin})));
    ASSERT_EQ(base.skeletons.size(), 3u);
    for (uint32_t s = 0; s < 3; ++s) {
      for (size_t k = 0; k < c.parents.size(); ++k) {
        const SkeletonBone& bone = base.skeletons[s][k];
        EXPECT_EQ(bone.parentIndex, c.parentsAfter[k]) << "skeleton " << s << " bone " << k;
        // The tags written by BaseFile show that the whole record moved along with its new parent
        // number, and that it came from its own skeleton.
        EXPECT_FLOAT_EQ(bone.localBind.m[12], static_cast<float>(c.fileBoneAt[k]));
        EXPECT_FLOAT_EQ(bone.localBind.m[13], static_cast<float>(s));
        // The parent pointer has to lead into the same skeleton's reordered array; one taken
        // before the move, or from another skeleton, would fail here.
        if (c.parentsAfter[k] >= 0) { EXPECT_EQ(bone.parent, &base.skeletons[s][c.parentsAfter[k]]); }
      }
    }
    EXPECT_EQ(base.originBones[0], c.originAfter);
  }
}

// Without skeletons there are no bones to order, so origin bone 0 stays 0 although the stored
// parents {1, -1} would have moved it to 1.
TEST(AnimDecode, NoSkeletonsKeepsOriginsAsStored) {
  FrameBase base;
  ASSERT_TRUE(DecodeBase(base, BaseFile({0, 1}, {1, -1}, 0, {0})));
  EXPECT_TRUE(base.skeletons.empty());
  EXPECT_EQ(base.originBones[0], 0);
  EXPECT_TRUE(base.boneRenumbering.empty());
}

TEST(AnimDecode, FewerOriginBonesThanOriginSlotsStaysInside) {
  FrameBase base;
  // Slots 0, 2 and 4 are of kind 0 but a single origin bone is stored, so slot 0 pairs with bone 1
  // and the other two find no bone left in the list.
  ASSERT_TRUE(DecodeBase(base, BaseFile({0, 1, 0, 1, 0}, {-1, 0}, 1, {1})));
  EXPECT_EQ(base.boneOriginSlots[1], 0);
  EXPECT_EQ(base.boneOriginSlots[0], 0);
}

TEST(AnimDecode, MalformedBasesAreRefused) {
  std::vector<AnimBytes> bad = {
      BaseFile({0}, {5}, 1, {0}),        // parent outside the bones
      BaseFile({0}, {-1}, 1, {3}),       // origin bone outside the bones
      BaseFile({0}, {1, 0}, 1, {0}),     // parent cycle, no root
  };
  AnimBytes truncated = BaseFile({0, 1}, {-1, 0}, 2, {0});
  // The last 40 bytes are the 4 of the origin section and 36 of the last bone record, so the end
  // falls in the middle of a record and not between two.
  truncated.bytes.resize(truncated.bytes.size() - 40);
  bad.push_back(truncated);
  AnimBytes huge;
  huge.U16(0);
  // The counts promise 32767 * 255 = 8355585 bone records while the file ends right after them.
  huge.U16(0x7FFF).U8(255);  // bone records far beyond the file
  bad.push_back(huge);
  for (const AnimBytes& b : bad) {
    FrameBase base;
    EXPECT_FALSE(DecodeBase(base, b));
    // A refused base keeps ready at 0, so nobody can take a half-read one for a finished one.
    EXPECT_EQ(base.ready, 0);
  }
}

TEST(AnimDecode, FullBasePoolStillYieldsBases) {
  std::vector<std::shared_ptr<FrameBase>> bases;
  int32_t fromHeap = 0;
  // The bases are kept alive together, one more than the pool has slots, so at least one has to
  // come from the heap. The check below is a lower bound because slots may already be taken
  // elsewhere.
  for (int32_t i = 0; i < kFrameBasePoolSlots + 1; ++i) {
    bases.push_back(NewFrameBase());
    ASSERT_NE(bases.back(), nullptr);
    fromHeap += std::get_deleter<FrameBaseDeleter>(bases.back())->fromHeap;
  }
  EXPECT_GE(fromHeap, 1);
  ASSERT_TRUE(DecodeBase(*bases.back(), BaseFile({0}, {-1}, 1, {0})));
  // Dropping the bases returns their slots, so the next one must come from the pool again.
  bases.clear();
  auto again = NewFrameBase();
  EXPECT_EQ(std::get_deleter<FrameBaseDeleter>(again)->fromHeap, 0);
}

std::shared_ptr<FrameBase> MakeBase(const std::vector<uint8_t>& kinds) {
  auto base = std::make_shared<FrameBase>();
  // A failed EXPECT lets the function go on to its return; the ASSERT forms need a function that
  // returns void.
  EXPECT_TRUE(DecodeBase(*base, BaseFile(kinds, {-1}, 1, {0})));
  return base;
}

bool DecodeFrame(AnimationFrame& frame, std::shared_ptr<const FrameBase> base, const AnimBytes& b) {
  ByteBuffer buffer;
  b.Fill(buffer);
  return AnimationFrame::Decode(frame, std::move(base), buffer);
}

TEST(AnimDecode, FrameRotateWithOnlyX) {
  auto base = MakeBase({2});
  AnimBytes b;
  // The header is version, base id and slot count, followed by one mask byte per slot and then the
  // values. A rotated axis brings two numbers, here 8000 * 6.103888e-05, about 0.488, and a cosine
  // of 16383, which scales to 1. Axes missing from the mask get value 0 and cosine 1.
  b.U8(0).U16(7).U16(1).U8(0x01).SignedSmart(8000).SignedSmart(16383);
  AnimationFrame frame;
  ASSERT_TRUE(DecodeFrame(frame, base, b));
  ASSERT_EQ(frame.transforms.size(), 1u);
  const FrameTransform& t = frame.transforms[0];
  EXPECT_FLOAT_EQ(t.values[0], 8000 * 6.103888e-05f);
  EXPECT_EQ(t.values[1], 0.0f);
  EXPECT_EQ(t.cosines[0], 1.0f);
  EXPECT_EQ(t.cosines[1], 1.0f);
  EXPECT_EQ(t.cosines[2], 1.0f);
}

TEST(AnimDecode, FramePivotSlots) {
  auto base = MakeBase({0, 1, 3});
  AnimBytes b;
  // Slot 0 has an empty mask and yields no transform, so the transform of slot 1 points back to it
  // as its pivot and the next one gets -1. Bit 0x08 lies above the three axis bits and comes out
  // as mode 1.
  b.U8(0).U16(7).U16(3).U8(0).U8(0x01 | 0x08).U8(0x01).SignedSmart(5).SignedSmart(128);
  AnimationFrame frame;
  ASSERT_TRUE(DecodeFrame(frame, base, b));
  ASSERT_EQ(frame.transforms.size(), 2u);
  EXPECT_EQ(frame.transforms[0].pivotSlot, 0);
  EXPECT_EQ(frame.transforms[0].mode, 1);
  EXPECT_EQ(frame.transforms[1].pivotSlot, -1);
  EXPECT_FLOAT_EQ(frame.transforms[1].values[0], 1.0f);
  EXPECT_FLOAT_EQ(frame.transforms[1].values[1], 1.0f);  // default 128 scaled

  AnimBytes linked;
  // Now slot 0 has a transform of its own, so the later transforms need not name it as pivot and
  // hold -1.
  linked.U8(0).U16(7).U16(3).U8(0x01).U8(0x01).U8(0x01).SignedSmart(1).SignedSmart(2).SignedSmart(3);
  ASSERT_TRUE(DecodeFrame(frame, base, linked));
  EXPECT_EQ(frame.transforms[1].pivotSlot, -1);
  EXPECT_EQ(frame.transforms[2].pivotSlot, -1);
}

TEST(AnimDecode, ColourValueCountByVersion) {
  auto base = MakeBase({7});
  for (uint32_t version : {1u, 2u}) {
    AnimBytes b;
    b.U8(version).U16(7).U16(1).U8(0x07);
    // From version 2 on each channel takes two numbers. With 1 to 6 written, the second channel
    // starts at 3; with 1 to 3 it is simply 2.
    const int values = version >= 2 ? 6 : 3;
    for (int i = 0; i < values; ++i) b.SignedSmart(i + 1);
    AnimationFrame frame;
    ASSERT_TRUE(DecodeFrame(frame, base, b)) << version;
    EXPECT_FLOAT_EQ(frame.transforms[0].values[1], version >= 2 ? 3.0f : 2.0f);
    // Values this small take one byte each, so dropping a byte removes exactly the last value.
    b.bytes.pop_back();  // one value short
    EXPECT_FALSE(DecodeFrame(frame, base, b));
  }
}

TEST(AnimDecode, FrameNamingMoreSlotsThanTheBaseIsRefused) {
  auto base = MakeBase({1});
  AnimBytes b;
  b.U8(0).U16(7).U16(2).U8(0).U8(0);
  AnimationFrame frame;
  EXPECT_FALSE(DecodeFrame(frame, base, b));
}

void Curve(AnimBytes& b, std::vector<std::pair<int16_t, float>> keys) {
  // A curve is a key count and four header bytes, then 22 bytes per key: a 16-bit time and five
  // floats, the value first.
  b.U16(keys.size()).U8(0).U8(0).U8(0).U8(0);
  for (auto [t, v] : keys) b.U16(static_cast<uint16_t>(t)).F32(v).F32(1).F32(1).F32(1).F32(1);
}

TEST(AnimDecode, CurveFileEntries) {
  auto base = MakeBase({0, 2, 3});
  AnimBytes b;
  // Version, base id, first frame 0, last frame 20, one more byte and the number of entries. Each
  // entry is kind, slot, component and a curve.
  b.U8(0).U16(7).U16(0).U16(20).U8(0).U16(4);
  b.U8(3).SignedSmart(1).U8(13);  // kind 3, component past z: read and dropped
  Curve(b, {{0, 9}});
  // Components count from 1, so component 2 fills curves[1][1].
  b.U8(1).SignedSmart(1).U8(2);
  Curve(b, {{0, 0}, {10, 10}});
  b.U8(0).SignedSmart(2).U8(1);  // kind 0: the slot has no curves to fill
  Curve(b, {{0, 4}});
  b.U8(4).SignedSmart(0).U8(16);
  Curve(b, {});
  ByteBuffer buffer;
  b.Fill(buffer);
  CurveClip clip;
  ASSERT_TRUE(CurveClip::Decode(clip, 3, base, buffer));
  EXPECT_EQ(clip.endFrame, 20);
  // The flag is set even though the entry's curve was dropped.
  EXPECT_EQ(clip.hasKind3, 1);
  EXPECT_EQ(clip.hasKind4, 1);
  ASSERT_EQ(clip.curves[1].size(), 3u);
  EXPECT_TRUE(clip.curves[1][0].keys.empty());
  ASSERT_EQ(clip.curves[1][1].keys.size(), 2u);
  EXPECT_TRUE(clip.curves[2].empty());
  ASSERT_EQ(clip.curves[0].size(), 1u);
  EXPECT_TRUE(clip.curves[0][0].keys.empty());
}

// The cases sit just outside the accepted ranges: kinds end at 4, slots at the base's last one,
// and components run from 1 to 16.
TEST(AnimDecode, BadCurveEntriesAreRefused) {
  auto base = MakeBase({0, 2});
  struct Case {
    uint8_t kind;
    int32_t slot;
    uint8_t component;
  } cases[] = {{5, 1, 1}, {1, 2, 1}, {1, -1, 1}, {1, 1, 0}, {1, 1, 17}};
  for (const Case& c : cases) {
    AnimBytes b;
    b.U8(0).U16(7).U16(0).U16(20).U8(0).U16(1);
    b.U8(c.kind).SignedSmart(c.slot).U8(c.component);
    Curve(b, {{0, 1}});
    ByteBuffer buffer;
    b.Fill(buffer);
    CurveClip clip;
    EXPECT_FALSE(CurveClip::Decode(clip, 3, base, buffer));
  }
  AnimBytes shortKeys;
  // The curve claims 500 keys, 11000 bytes, and the file ends before the first.
  shortKeys.U8(0).U16(7).U16(0).U16(20).U8(0).U16(1).U8(1).SignedSmart(1).U8(1).U16(500).U8(0).U8(0).U8(0).U8(0);
  ByteBuffer buffer;
  shortKeys.Fill(buffer);
  CurveClip clip;
  EXPECT_FALSE(CurveClip::Decode(clip, 3, base, buffer));
}

}  // namespace
}  // namespace hlx

#include <random>

#include "fuzz/AnimDecodeFuzz.h"

namespace hlx {
namespace {

// Valid files with bytes flipped, cut short and random: every decode ends
// inside its buffer and nothing decoded leaves its arrays.
TEST(AnimDecode, DamagedFilesNeverReadOutside) {
  AnimBytes base = BaseFile({0, 2, 1, 3, 0, 1, 7}, {1, -1, 0}, 2, {0, 2});
  AnimBytes curve;
  curve.U8(0).U16(7).U16(0).U16(20).U8(1).U16(2);
  curve.U8(1).SignedSmart(1).U8(2).U16(2).U8(0).U8(5).U8(9).U8(1);
  for (int k = 0; k < 2; ++k) curve.U16(k * 10).F32(k).F32(1).F32(2).F32(3).F32(4);
  curve.U8(4).SignedSmart(2).U8(16).U16(1).U8(0).U8(3).U8(2).U8(0).U16(3).F32(1).F32(0).F32(0).F32(0).F32(0);
  std::vector<uint8_t> seed;
  // The first byte gives the length of the base in units of four bytes, rounded up, and the base
  // is padded to match: 515 bytes would store 129 and be padded to 516. The curve file follows.
  seed.push_back(static_cast<uint8_t>((base.bytes.size() + 3) / 4));
  seed.insert(seed.end(), base.bytes.begin(), base.bytes.end());
  seed.resize(1 + seed[0] * 4u, 0);
  seed.insert(seed.end(), curve.bytes.begin(), curve.bytes.end());
  // The undamaged pair has to pass first. The answer cannot mean that the files were accepted,
  // since damaged ones and noise must answer true as well.
  ASSERT_TRUE(fuzz::DecodeAnimationFiles(seed.data(), seed.size()));
  // A fixed seed gives the same damage on each run, so the round number in a failure is enough to
  // repeat it.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seed;
    const int flips = 1 + static_cast<int>(random() % 4);
    // Byte 0 is left alone, which keeps the split between base and curve in place and lets the
    // damage reach both decoders.
    for (int f = 0; f < flips; ++f) bytes[1 + random() % (bytes.size() - 1)] = static_cast<uint8_t>(random());
    if (round % 3 == 0) bytes.resize(1 + random() % bytes.size());
    ASSERT_TRUE(fuzz::DecodeAnimationFiles(bytes.data(), bytes.size())) << round;
    std::vector<uint8_t> noise(random() % 300);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    ASSERT_TRUE(fuzz::DecodeAnimationFiles(noise.data(), noise.size()));
  }
}

}  // namespace
}  // namespace hlx
