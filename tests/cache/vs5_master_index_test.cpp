// The master index: signature verification with the configured key and the
// decoding of its entries, on indexes written by the local cache producer.
#include <gtest/gtest.h>

#include "cache/Vs5MasterIndex.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

std::vector<uint8_t> MakeMasterIndex(const std::string& options) {
  static test::ScratchFolder folder;
  static int counter = 0;
  const std::string out = folder.Path() + "/master" + std::to_string(counter++) + ".dat";
  if (!test::RunCachegen("masterindex --cache " + test::SmallCache().dir + " --out " + out + " " + options)) return {};
  return test::ReadFileBytes(out);
}

TEST(Vs5MasterIndex, SignedIndexDecodesItsEntries) {
  const std::vector<uint8_t> bytes = test::SmallCache().File("255/255.dat");
  ASSERT_FALSE(bytes.empty());
  MasterIndex index;
  ASSERT_TRUE(MasterIndex::Decode(index, Vs5PublicKey::Default(), bytes.data(), bytes.size()));
  EXPECT_EQ(index.HighestArchive(), 2);
  ASSERT_EQ(index.Entries().size(), 3u);
  for (const Json::Value& archive : test::SmallCache().manifest["archives"]) {
    const MasterIndex::Entry* entry = index.Find(archive["id"].asInt());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(entry->Crc), archive["index"]["crc"].asUInt());
    EXPECT_EQ(entry->Version, archive["version"].asInt());
    EXPECT_EQ(static_cast<uint32_t>(entry->Size), archive["size"].asUInt());
    EXPECT_EQ(entry->Digest.size(), 64u);
  }
}

TEST(Vs5MasterIndex, UnverifiedIndexesAreRejected) {
  struct Case {
    const char* name;
    std::string options;
    bool withKey;
  };
  const Case cases[] = {
      {"forged", "--mode forged", true},
      {"leading zero", "--mode leading-zero", true},
      {"unsigned bytes", "--mode raw", true},
      {"bad digest", "--mode bad-digest", true},
      {"no configured key", "--mode signed", false},
      {"changed entry", "--mode signed", true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = MakeMasterIndex(c.options);
    ASSERT_FALSE(bytes.empty()) << c.name;
    if (std::string(c.name) == "changed entry") bytes[6 + 80 + 3] ^= 1;  // signed, then altered
    MasterIndex index;
    const Vs5PublicKey key = c.withKey ? Vs5PublicKey::Default() : Vs5PublicKey();
    EXPECT_FALSE(MasterIndex::Decode(index, key, bytes.data(), bytes.size())) << c.name;
    EXPECT_TRUE(index.Entries().empty()) << c.name;
  }
}

TEST(Vs5MasterIndex, TruncatedOrOverlongLengthsAreRejected) {
  const std::vector<uint8_t> good = test::SmallCache().File("255/255.dat");
  const Vs5PublicKey key = Vs5PublicKey::Default();
  MasterIndex index;
  for (size_t cut : {size_t{0}, size_t{5}, size_t{6}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(MasterIndex::Decode(index, key, good.data(), cut)) << cut;
  }
  std::vector<uint8_t> overlong = good;
  overlong[1] = 0x7F;  // declared length far beyond the bytes
  EXPECT_FALSE(MasterIndex::Decode(index, key, overlong.data(), overlong.size()));
}

TEST(Vs5MasterIndex, EntriesBeyondTheKnownArchivesAreIgnored) {
  const std::vector<uint8_t> bytes = MakeMasterIndex("--count 70");
  MasterIndex index;
  ASSERT_TRUE(MasterIndex::Decode(index, Vs5PublicKey::Default(), bytes.data(), bytes.size()));
  EXPECT_EQ(index.HighestArchive(), 69);
  EXPECT_EQ(index.Entries().size(), static_cast<size_t>(kVs5ArchiveSlots));
}

TEST(Vs5MasterIndex, KeyTextMustBeHexadecimal) {
  Vs5PublicKey key;
  EXPECT_FALSE(key.Set("12G4", "10001"));
  EXPECT_FALSE(key.Present());
  EXPECT_FALSE(key.Set("", "10001"));
  EXPECT_TRUE(key.Set(kDefaultUpdateKeyModulus, kDefaultUpdateKeyExponent));
  EXPECT_EQ(key.Modulus().size(), 512u);
}

}  // namespace
}  // namespace hlx
