// The kind-29 decoder on hand-written streams (every opcode, truncation,
// unknown opcodes), its provider's held references and front map, and the
// kind's lookup that asks only the provider.
#include <gtest/gtest.h>

#include <vector>

#include "cache/CacheManager.h"
#include "definitions/DefinitionKinds.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/Group29Definition.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

// Feeds byte streams to the kind-29 decoder and checks the fields it leaves, then drives the
// kind's provider directly. The decoder tests go through one helper that wraps the bytes in a
// buffer and returns the decode status. The provider test uses objects that log their own
// destruction, so the order in which references are let go can be read from a vector.
const AssetStatus& DecodeGroup29(Group29Definition& d, const std::vector<uint8_t>& bytes) {
  // The buffer dies on return while the status leaves by reference, so this relies on Decode
  // returning a status that does not live in the buffer.
  ByteBuffer buffer = test::ToBuffer(bytes);
  return d.Decode(buffer);
}

TEST(Group29Decoder, EmptyStreamKeepsDefaults) {
  Group29Definition d(nullptr, 3);
  ASSERT_TRUE(IsDone(DecodeGroup29(d, {0})));
  EXPECT_EQ(d.value1, -1);
  EXPECT_TRUE(d.values2.empty());
  EXPECT_EQ(d.value3, -1);
  EXPECT_EQ(d.value4, 0);
  EXPECT_EQ(d.value5, -1);
  EXPECT_EQ(d.value6, -1);
}

TEST(Group29Decoder, EveryOpcodeAndEveryTruncation) {
  // Integers are big-endian: 0, 1, 0, 0 after opcode 4 gives 65536. Opcode 2 carries a count byte
  // and then two bytes per value, and the final 0 ends the stream.
  const std::vector<uint8_t> full = {1, 0, 0, 0, 7,   2, 2, 0x12, 0x34, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFE,
                                     4, 0, 1, 0, 0,   5, 0, 0, 0, 9,    6, 0x80, 0, 0, 0, 0};
  Group29Definition d(nullptr, 0);
  ASSERT_TRUE(IsDone(DecodeGroup29(d, full)));
  EXPECT_EQ(d.value1, 7);
  EXPECT_EQ(d.values2, (std::vector<uint16_t>{0x1234, 0xFFFF}));
  EXPECT_EQ(d.value3, -2);
  EXPECT_EQ(d.value4, 65536);
  EXPECT_EQ(d.value5, 9);
  EXPECT_EQ(d.value6, static_cast<int32_t>(0x80000000u));
  // Runs from the empty prefix up to the stream that lacks just its final 0, so a missing
  // terminator must fail too.
  for (size_t n = 0; n < full.size(); ++n) {
    Group29Definition cut(nullptr, 0);
    EXPECT_TRUE(IsFailed(DecodeGroup29(cut, std::vector<uint8_t>(full.begin(), full.begin() + n)))) << n;
  }
}

TEST(Group29Decoder, RefusesWhatItCannotRead) {
  const std::vector<std::vector<uint8_t>> streams = {
      {7, 0},                // an opcode the kind does not have
      {2, 200, 0, 1, 0},     // a value count longer than the file
      {2, 1, 0, 1, 9, 0},    // an unknown opcode after a good one
  };
  for (const auto& stream : streams) {
    Group29Definition d(nullptr, 0);
    EXPECT_TRUE(IsFailed(DecodeGroup29(d, stream))) << int(stream[0]);
  }
  // A later opcode 2 replaces the earlier list.
  Group29Definition d(nullptr, 0);
  // The first list is {1, 2}, the second {5}; appending would give three values.
  ASSERT_TRUE(IsDone(DecodeGroup29(d, {2, 2, 0, 1, 0, 2, 2, 1, 0, 5, 0})));
  EXPECT_EQ(d.values2, (std::vector<uint16_t>{5}));
}

struct HeldCounter final : HeldObject {
  explicit HeldCounter(std::vector<int>& log, int id) : log_(log), id_(id) {}
  ~HeldCounter() override { log_.push_back(id_); }
  std::vector<int>& log_;
  int id_;
};

TEST(Group29Provider, HeldReferencesKeepKeyOrderAndClearInArrayOrder) {
  const DefinitionKind* kind = FindDefinitionKind(kGroup29Slot);
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(kind->make, nullptr);
  EXPECT_EQ(kind->capacity, 4u);

  // Declared outside the block because the counters write to it while the provider is cleared and
  // destroyed.
  std::vector<int> released;
  {
    // The provider is given this key's address, so the key comes first and is destroyed last.
    DefinitionKindKey key{29, 0};
    Group29Provider provider(CachePolicy::kPaged, nullptr, nullptr, &key, 4);
    provider.Hold(30, MakeShared<HeldCounter>(released, 30));
    provider.Hold(10, MakeShared<HeldCounter>(released, 10));
    provider.Hold(20, MakeShared<HeldCounter>(released, 20));
    // Key 20 now holds the object with id 21, so the log tells the old object from the new one.
    provider.Hold(20, MakeShared<HeldCounter>(released, 21));  // replaces 20
    EXPECT_EQ(released, (std::vector<int>{20}));
    ASSERT_EQ(provider.heldRefs.size(), 3u);
    EXPECT_EQ(provider.heldRefs[0].first, 10u);
    EXPECT_EQ(provider.heldRefs[2].first, 30u);
    EXPECT_EQ(provider.frontMap.Capacity(), 4u);

    auto definition = MakeShared<Group29Definition>(nullptr, 5);
    provider.frontMap.Put(DefinitionRef<Definition>(definition), 5);
    EXPECT_EQ(provider.frontMap.Size(), 1u);
    provider.Clear();
    // Clearing follows ascending keys 10, 20, 30, not the insertion order 30, 10, 20; 21 appears
    // in the place of key 20.
    EXPECT_EQ(released, (std::vector<int>{20, 10, 21, 30}));
    EXPECT_TRUE(provider.heldRefs.empty());
    EXPECT_EQ(provider.frontMap.Size(), 0u);
    EXPECT_EQ(provider.frontMap.FreeRoom(), 4);
  }
}

}  // namespace
}  // namespace hlx
