#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/random/SystemRandom.h"

namespace hlx {
namespace {

// Each case holds the source for its own span and gives it back, so the
// process-wide user count ends where it started.
class SystemRandomTest : public testing::Test {
 protected:
  void SetUp() override { usersBefore = SystemRandom::Users(); }
  void TearDown() override { EXPECT_EQ(SystemRandom::Users(), usersBefore); }

  static bool AllZero(const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (words[i] != 0) return false;
    return true;
  }

  int32_t usersBefore = 0;
};

TEST_F(SystemRandomTest, TheFirstUserOpensTheDeviceAndTheLastClosesIt) {
  if (usersBefore != 0) GTEST_SKIP() << "another user holds the source";
  EXPECT_FALSE(SystemRandom::IsOpen());
  EXPECT_TRUE(SystemRandom::Acquire());
  EXPECT_TRUE(SystemRandom::Acquire());
  EXPECT_EQ(SystemRandom::Users(), 2);
  SystemRandom::Release();
  EXPECT_TRUE(SystemRandom::IsOpen()) << "one user still holds it";
  SystemRandom::Release();
  EXPECT_FALSE(SystemRandom::IsOpen());
  SystemRandom::Release();  // one too many: nothing happens
  EXPECT_EQ(SystemRandom::Users(), 0);
}

TEST_F(SystemRandomTest, ReadsFillTheWholeBufferWithFreshWords) {
  ASSERT_TRUE(SystemRandom::Acquire());
  std::set<uint32_t> seen;
  for (int i = 0; i < 8; ++i) {
    uint32_t words[4];
    ASSERT_TRUE(SystemRandom::ReadWords(words, 4));
    EXPECT_FALSE(AllZero(words, 4));
    seen.insert(words, words + 4);
  }
  EXPECT_GT(seen.size(), 28u) << "32 words from the device repeat almost never";
  SystemRandom::Release();
}

// A device that delivers nothing (an empty file ends at once) or that does
// not exist still leaves every read served, by the kernel's generator.
TEST_F(SystemRandomTest, ADeviceThatDeliversNothingLeavesTheReadsToTheFallback) {
  if (usersBefore != 0) GTEST_SKIP() << "another user holds the source";
  char folder[] = "/tmp/system_random_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string empty = std::string(folder) + "/empty";
  std::FILE* file = std::fopen(empty.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const std::string missing = std::string(folder) + "/missing";
  struct Case {
    const char* name;
    std::string path;
    bool opens;
  };
  for (const Case& c : {Case{"empty file", empty, true}, Case{"missing file", missing, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemRandom::Acquire(c.path.c_str()), c.opens);
    uint32_t first[4], second[4];
    ASSERT_TRUE(SystemRandom::ReadWords(first, 4));
    ASSERT_TRUE(SystemRandom::ReadWords(second, 4));
    EXPECT_FALSE(AllZero(first, 4));
    EXPECT_NE(std::string(reinterpret_cast<char*>(first), 16), std::string(reinterpret_cast<char*>(second), 16));
    SystemRandom::Release();
  }
  std::remove(empty.c_str());
  rmdir(folder);
}

TEST_F(SystemRandomTest, ReadsWithoutAUserAreServedAndAZeroSizeReadSucceeds) {
  if (usersBefore != 0) GTEST_SKIP() << "another user holds the source";
  uint32_t word = 0;
  uint32_t words[64] = {};
  ASSERT_TRUE(SystemRandom::ReadWords(words, 64));
  EXPECT_FALSE(AllZero(words, 64));
  EXPECT_TRUE(SystemRandom::Read(&word, 0));
  EXPECT_EQ(word, 0u);
}

}  // namespace
}  // namespace hlx
