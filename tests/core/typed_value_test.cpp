/*
 * Checks a value that holds one payload of varying type together with the copy, hash and destroy
 * operations for that type, then the layers built on it. Setting, copying and moving come first,
 * with use counts and text addresses showing who owns what. A kinded value then pairs such a value
 * with a pointer to its kind, which writes it to a buffer and reads it back, and a map keeps
 * copies of these pairs by integer key.
 */
#include "core/buffer/ByteBuffer.h"
#include "core/containers/TypedValue.h"
#include "core/containers/SharedRef.h"
#include "core/containers/TypedValueMap.h"
#include "core/containers/ValueKind.h"
#include "core/hash/HashFnv1.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hlx {
namespace {

TEST(TypedValue, ReplacingDestroysTheOldPayload) {
  TypedValue value;
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(value.TypeId(), TypedValue::kNoValue);
  value.SetString(String("a text long enough to own storage"));
  EXPECT_EQ(value.TypeId(), NextTypeId<String>());
  EXPECT_EQ(value.Hash(), HashFnv1("a text long enough to own storage"));
  value.SetInt(-5);  // the text's storage goes back (the leak checker of the sanitizer build watches)
  EXPECT_EQ(value.TypeId(), NextTypeId<int32_t>());
  EXPECT_EQ(*value.Get<int32_t>(), -5);
  EXPECT_EQ(value.GetString(), nullptr);
  EXPECT_EQ(value.Hash(), 0xFFFFFFFBu);  // zero-extended
  // The same number in 64 bits keeps its sign bits, so it hashes differently from the 32-bit
  // payload above.
  value.SetInt64(-5);
  EXPECT_EQ(value.Hash(), 0xFFFFFFFFFFFFFFFBull);
}

TEST(TypedValue, TypeIdsPerPayloadType) {
  TypedValue a, b, c;
  a.SetInt(1);
  b.SetInt(2);
  c.SetInt64(1);
  EXPECT_EQ(a.TypeId(), b.TypeId());
  EXPECT_NE(a.TypeId(), c.TypeId());
  ValuePoint p;
  c.SetPoint(p);
  a.SetString(String("x"));
  EXPECT_NE(c.TypeId(), a.TypeId());
  EXPECT_NE(b.TypeId(), c.TypeId());
  // Ids of real payload types lie strictly between 0 and kNoValue, so neither end can be mistaken
  // for a type.
  EXPECT_LT(c.TypeId(), TypedValue::kNoValue);
  EXPECT_GT(c.TypeId(), 0);
}

TEST(TypedValue, CopyAndMove) {
  TypedValue source;
  source.SetString(String("copied text"));
  TypedValue copy;
  copy.SetInt(3);
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetString()->View(), "copied text");
  // Different addresses show that the copy owns its own characters.
  EXPECT_NE(copy.GetString()->Data(), source.GetString()->Data());
  copy.CopyFrom(copy);  // copying onto itself keeps the text
  EXPECT_EQ(copy.GetString()->View(), "copied text");

  TypedValue moved;
  moved.SetInt(9);
  moved.MoveFrom(source);
  EXPECT_EQ(moved.GetString()->View(), "copied text");
  EXPECT_EQ(source.TypeId(), TypedValue::kNoValue);
  // The operations must go with the payload: a destroy operation left in the source could release
  // the text that moved now owns.
  EXPECT_EQ(source.GetCopyOp(), nullptr);
  EXPECT_EQ(source.GetHashOp(), nullptr);
  EXPECT_EQ(source.GetDestroyOp(), nullptr);
  const unsigned char zero[TypedValue::kPayloadBytes] = {};
  EXPECT_EQ(std::memcmp(source.Payload(), zero, sizeof zero), 0);

  TypedValue empty;
  copy.CopyFrom(empty);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(TypedValue, PointHash) {
  struct Case {
    ValuePoint point;
    uint64_t hash;
  };
  // The first field lands in the top two bits of a 32-bit word: 1 gives 0x40000000, 3 gives
  // 0xC0000000, and 4 is shifted out to 0. The float terms are combined by XOR.
  const Case cases[] = {{{1, 0, 0, 0}, 0x40000000u},
                        {{4, 0, 0, 0}, 0},
                        {{3, 0, 0, 0}, 0xC0000000u},
                        {{0, 1.0f, 0, 0}, 73856096u},
                        {{0, 1.0f, 1.0f, 0}, 73856096u ^ 19349652u}};
  for (const Case& c : cases) EXPECT_EQ(HashValuePoint(c.point), c.hash);
  TypedValue value;
  value.SetPoint({1, 0, 0, 0});
  EXPECT_EQ(value.Hash(), 0x40000000u);
  // No result is compared; the call itself is the check, for builds that trap undefined
  // conversions.
  HashValuePoint({0, 1e30f, -1e30f, 0});  // out of range products stay defined
}

TEST(TypedValue, OtherPayloadTypesReleaseTheirReference) {
  auto shared = MakeShared<int>(7);
  {
    TypedValue value;
    // A payload type without its own setter brings its hash function along. The count follows the
    // owners: 2 with value, 3 with copy, 2 after SetInt, 1 after the scope.
    value.Set(shared, [](const void*) -> uint64_t { return 1; });
    EXPECT_EQ(shared.UseCount(), 2);
    TypedValue copy(value);
    EXPECT_EQ(shared.UseCount(), 3);
    EXPECT_EQ(**copy.Get<SharedRef<int>>(), 7);
    value.SetInt(0);
    EXPECT_EQ(shared.UseCount(), 2);
  }
  EXPECT_EQ(shared.UseCount(), 1);
}

TEST(KindedValue, TextKindConstructors) {
  String text("abc");
  KindedValue holder;
  TypedValue::Init(holder, text);
  // Init takes the text over instead of copying it, leaving the argument on the shared empty
  // string.
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.Data(), gSharedEmptyString);
  EXPECT_EQ(holder.value.GetString()->View(), "abc");
  EXPECT_EQ(holder.kind, &GetTextValueKind());
  EXPECT_EQ(holder.kind->KindNumber(), 2);

  KindedValue fromC;
  TypedValue::FromCString(fromC, "def");
  EXPECT_EQ(fromC.value.GetString()->View(), "def");
  KindedValue fromString;
  TypedValue::FromString(fromString, String("ghi"));
  EXPECT_EQ(fromString.value.GetString()->View(), "ghi");
}

TEST(KindedValue, TextKindOnTheWire) {
  KindedValue value;
  // The literal is split because a hex escape takes every hex digit after it, so "\xAC5" would be
  // read as one escape.
  TypedValue::FromCString(value, "\xE2\x82\xAC" "5");
  ByteBuffer buffer;
  buffer.Resize(4);
  buffer.SetPosition(0);
  GetTextValueKind().Write(value, buffer);
  EXPECT_FALSE(buffer.Failed());
  // The three UTF-8 bytes of the euro sign become the single Windows-1252 byte 0x80. With the
  // leading zero, the '5' and the terminator, that fills the four bytes exactly.
  const uint8_t expected[4] = {0x00, 0x80, '5', 0x00};
  EXPECT_EQ(std::memcmp(buffer.Data(), expected, 4), 0);

  // Read starts at the text itself, so the leading byte that Write put out is skipped here.
  buffer.SetPosition(1);
  KindedValue read;
  GetTextValueKind().Read(buffer, read);
  EXPECT_FALSE(buffer.Failed());
  EXPECT_EQ(read.value.GetString()->View(), "\xE2\x82\xAC" "5");
  EXPECT_EQ(read.kind->KindNumber(), 2);

  const uint8_t raw[] = {'h', 'i', 0, 'x'};
  const uint8_t* cursor = raw;
  KindedValue fromRaw;
  EXPECT_TRUE(GetTextValueKind().ReadRaw(cursor, raw + sizeof raw, fromRaw));
  EXPECT_EQ(cursor, raw + 3);
  EXPECT_EQ(fromRaw.value.GetString()->View(), "hi");
  // Only 'x' is left, so the read fails and the cursor stays where it was.
  EXPECT_FALSE(GetTextValueKind().ReadRaw(cursor, raw + sizeof raw, fromRaw));  // no terminator left
  EXPECT_EQ(cursor, raw + 3);
}

TEST(TypedValueMap, SetCopiesKindAndValue) {
  TypedValueMap map;
  KindedValue value;
  TypedValue::FromCString(value, "first");
  map.Set(-7, value);
  // Reusing value is fine because the map holds its own copy; the second Set on -7 replaces that
  // copy, leaving two keys.
  TypedValue::FromCString(value, "second");
  map.Set(-7, value);
  map.Set(12, value);
  EXPECT_EQ(map.Size(), 2u);
  EXPECT_EQ(map.Find(-7)->value.value.GetString()->View(), "second");
  EXPECT_EQ(map.Find(-7)->value.kind, &GetTextValueKind());
  EXPECT_TRUE(map.UsesInlineBuckets());
  auto inserted = map.FindOrInsert(99);
  EXPECT_TRUE(inserted.node->value.value.IsEmpty());  // empty on insertion
  EXPECT_EQ(inserted.node->value.kind, nullptr);
}

}  // namespace
}  // namespace hlx
