// Image sets of the kind-3 archive from the producer's generator, converted
// to raw pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cache/ImageSet.h"
#include "tests/support/CacheGen.h"

namespace hlx {
namespace {

using test::ToBuffer;
using test::ToVector;

// Converts generated image sets and compares the result with the raw pixels the generator wrote,
// then checks that a set which cannot be converted leaves an empty buffer. Generated() creates the
// files once and keeps their folder, while Read() loads a fresh copy on each call, so a test may
// alter or join the bytes freely.
struct Fixtures {
  std::string folder;
  std::vector<uint8_t> Read(const std::string& name) const { return test::ReadBytes(folder + "/" + name); }
};

const Fixtures* Generated() {
  static std::unique_ptr<Fixtures> fixtures = [] {
    auto set = [](const std::string& name, const std::string& images, const std::string& size,
                  const std::string& levels, bool rgb) {
      std::vector<std::string> line = {"imageset", "--images", images, "--size", size, "--levels", levels,
                                       "--out", "{out}/" + name + ".set", "--converted-out",
                                       "{out}/" + name + ".raw"};
      if (rgb) line.push_back("--rgb");
      return line;
    };
    const std::string folder = test::FixtureFolder(
        "imagesets", {set("one", "1", "8x8", "3", false), set("three", "3", "16x8", "2", true),
                      set("small", "1", "4x4", "3", false), set("twolevels", "1", "8x8", "2", false)});
    if (folder.empty()) return std::unique_ptr<Fixtures>();
    auto f = std::make_unique<Fixtures>();
    f->folder = folder;
    return f;
  }();
  return fixtures.get();
}

// A macro, because ASSERT_NE returns from the function it stands in: inside a helper it would
// leave just the helper, and the test would go on with a null pointer.
#define REQUIRE_FIXTURES() ASSERT_NE(Generated(), nullptr) << "the fixture generator failed"

// Two generated one-image sets joined into one set of two images.
std::vector<uint8_t> Join(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Byte 0 of a set is its image count, so 2 replaces the first byte of both inputs. Each input
  // must hold exactly one image, or the count is wrong.
  std::vector<uint8_t> joined = {2};
  joined.insert(joined.end(), a.begin() + 1, a.end());
  joined.insert(joined.end(), b.begin() + 1, b.end());
  return joined;
}

TEST(CachedataImageSet, ConvertsToThePixelsOfEveryLevel) {
  REQUIRE_FIXTURES();
  ByteBuffer buffer = ToBuffer(Generated()->Read("one.set"));
  ASSERT_TRUE(ConvertImageSet(buffer));
  // 9 header bytes, then 4 bytes per pixel for 8x8, 4x4 and 2x2, 345 in all.
  ASSERT_EQ(buffer.Capacity(), 9u + 256 + 64 + 16);
  EXPECT_EQ(buffer.Position(), buffer.Capacity());
  EXPECT_EQ(ToVector(buffer), Generated()->Read("one.raw"));
  // The level count in one byte, then both sides as 4-byte big-endian numbers.
  const std::vector<uint8_t> header = {3, 0, 0, 0, 8, 0, 0, 0, 8};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), buffer.Data()));

  buffer = ToBuffer(Generated()->Read("three.set"));  // RGB PNGs get alpha 255
  ASSERT_TRUE(ConvertImageSet(buffer));
  EXPECT_EQ(ToVector(buffer), Generated()->Read("three.raw"));
  // Both sides halve per level: 16x8 takes 512 bytes and 8x4 takes 128.
  EXPECT_EQ(ImageChainBytes(16, 8, 2), 16u * 8 * 4 + 8 * 4 * 4);
}

TEST(CachedataImageSet, SetsThatCannotConvertWholeLeaveNothing) {
  REQUIRE_FIXTURES();
  const std::vector<uint8_t> one = Generated()->Read("one.set");
  std::vector<uint8_t> corrupt = one;
  corrupt[one.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // "small" also has 3 levels and "twolevels" is also 8x8, so each join breaks a single rule. The
  // seven-byte set reads as one image, one level, a length of 0x7F000000 and one data byte.
  const Case cases[] = {
      {"second image of another size", Join(one, Generated()->Read("small.set"))},
      {"second image with fewer levels", Join(one, Generated()->Read("twolevels.set"))},
      {"corrupt PNG", corrupt},
      {"cut by one byte", std::vector<uint8_t>(one.begin(), one.end() - 1)},
      {"level length past the end", {1, 1, 0x7F, 0, 0, 0, 0x89}},
      {"count only", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer = ToBuffer(c.bytes);
    EXPECT_FALSE(ConvertImageSet(buffer));
    EXPECT_EQ(buffer.Capacity(), 0u);
  }
}

TEST(CachedataImageSet, NoImagesLeaveAnEmptyGroup) {
  // A count of 0 is a valid set, and its result lacks even the 9-byte header.
  ByteBuffer buffer = ToBuffer({0});
  EXPECT_TRUE(ConvertImageSet(buffer));
  EXPECT_EQ(buffer.Capacity(), 0u);
}

}  // namespace
}  // namespace hlx
