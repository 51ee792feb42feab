// The vertex attribute record's hash: every field of the record enters it,
// the stream and the byte offset included, by the combine step written out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/resources/VertexLayout.h"

namespace hlx {
namespace {

// Unsigned arithmetic wraps at 32 bits, and because the running value is shifted into each step,
// the order of the fields matters as well as their values.
uint32_t Combine(uint32_t h, uint32_t v) { return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2)); }

VertexAttribute Make(int32_t stream, const char* name, uint32_t format, uint8_t normalised, uint32_t usage,
                     int32_t offset) {
  VertexAttribute a;
  VertexAttribute::Init(a, stream, name, format, normalised, usage, offset);
  return a;
}

TEST(VertexAttributeHash, FollowsTheCombineStepOverEveryField) {
  const VertexAttribute a = Make(1, "aTextureUV", 1, 0, 5, 12);
  // The name is hashed by itself, starting from 0, and its result then enters the record's hash as
  // a single step. The full order is stream, name, format, normalised, usage, offset.
  uint32_t n = 0;
  for (char c : std::string("aTextureUV")) n = Combine(n, static_cast<uint32_t>(static_cast<int32_t>(c)));
  uint32_t h = Combine(0, 1);
  EXPECT_EQ(h, 1u + 0x9E3779B9u) << "the first step is the stream plus the constant";
  h = Combine(h, n);
  h = Combine(h, 1);
  h = Combine(h, 0);
  h = Combine(h, 5);
  h = Combine(h, 12);
  EXPECT_EQ(a.hash, h);
  EXPECT_EQ(a.stream, 1);
  EXPECT_EQ(a.offset, 12);
  EXPECT_EQ(a.usage, 5u);
}

TEST(VertexAttributeHash, RecordsThatDifferInOneFieldDiffer) {
  const VertexAttribute base = Make(0, "aVertexNormal_BatchFlags", 16, 1, 3, 0);
  struct Case {
    const char* what;
    VertexAttribute changed;
  };
  // Each entry changes exactly one argument of the base record. A stream of -1 enters as
  // 0xFFFFFFFF, so the first step wraps to 0x9E3779B8 instead of 0x9E3779B9.
  const Case cases[] = {
      {"stream", Make(1, "aVertexNormal_BatchFlags", 16, 1, 3, 0)},
      {"no stream", Make(-1, "aVertexNormal_BatchFlags", 16, 1, 3, 0)},
      {"offset", Make(0, "aVertexNormal_BatchFlags", 16, 1, 3, 8)},
      {"name", Make(0, "aVertexTangent", 16, 1, 3, 0)},
      {"format", Make(0, "aVertexNormal_BatchFlags", 15, 1, 3, 0)},
      {"normalised", Make(0, "aVertexNormal_BatchFlags", 16, 0, 3, 0)},
      {"usage", Make(0, "aVertexNormal_BatchFlags", 16, 1, 6, 0)},
  };
  for (const Case& c : cases) EXPECT_NE(c.changed.hash, base.hash) << c.what;
}

TEST(VertexAttributeHash, EqualTextsHashAlikeWhereverTheyLie) {
  const std::string copy = "aVertexColour";
  const VertexAttribute a = Make(0, "aVertexColour", 12, 1, 10, 0);
  const VertexAttribute b = Make(0, copy.c_str(), 12, 1, 10, 0);
  // The two names lie at different addresses, so equal hashes can only come from the characters.
  EXPECT_NE(static_cast<const void*>(a.name), static_cast<const void*>(b.name));
  EXPECT_EQ(a.hash, b.hash);
  // No characters means no steps, so the start value 0 comes back; null is accepted and treated
  // like an empty text.
  EXPECT_EQ(VertexAttribute::HashName(""), 0u);
  EXPECT_EQ(VertexAttribute::HashName(nullptr), 0u);
  // Bytes of 128 and above enter as negative values.
  const char high[] = {static_cast<char>(0xC3), static_cast<char>(0xA9), 0};
  // 0xC3 is 195, which as a signed byte is 195 - 256 = -61; likewise 0xA9 gives 169 - 256 = -87.
  // Widening them as unsigned would give another hash.
  uint32_t n = Combine(0, static_cast<uint32_t>(-61));
  n = Combine(n, static_cast<uint32_t>(-87));
  EXPECT_EQ(VertexAttribute::HashName(high), n);
  // A field changed after Init keeps the old hash.
  VertexAttribute moved = a;
  // The hash is worked out by Init alone, so whoever edits a field has to run Init again before
  // relying on it.
  moved.offset = 4;
  EXPECT_EQ(moved.hash, a.hash);
}

}  // namespace
}  // namespace hlx
