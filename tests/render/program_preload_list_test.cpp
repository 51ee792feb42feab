/*
 * Checks where ProgramCache takes its preload entries from: a stored binary record if its header
 * fits the running build, otherwise a default list kept as base64 text. PreloadRecord builds such
 * records byte by byte and Base64 turns them into default text. The stored record has two entries
 * and the default three, so the entry count shows which source was used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/shaders/ProgramCache.h"

namespace hlx {
namespace {

constexpr uint64_t kBuild = 0x0000000065A1B2C3ull;

// Marker, version, build stamp, entry count and `count` entries of 23 bytes.
std::vector<uint8_t> PreloadRecord(uint8_t marker, uint8_t version, uint64_t stamp, uint32_t count) {
  std::vector<uint8_t> bytes = {marker, version};
  // The most significant byte goes first. The counter is signed because the loop ends when it
  // drops below 0.
  for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(stamp >> (8 * i)));
  for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
  for (uint32_t e = 0; e < count; ++e) {
    std::vector<uint8_t> entry(ProgramCache::kPreloadEntryBytes, 0);
    // Numbers the entries from 1; the cache reads this byte back as the entry's kind.
    entry[0] = static_cast<uint8_t>(e + 1);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  return bytes;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indices. The single byte 62 gives 15 and 32,
    // hence "Pg==".
    uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return text;
}

TEST(ProgramPreloadList, StoredRecordOrDefaultList) {
  struct Case {
    std::vector<uint8_t> stored;
    size_t entries;  // 2: the stored record, 3: the default list
  } cases[] = {
      {PreloadRecord(62, 4, kBuild, 2), 2},
      {PreloadRecord(62, 4, kBuild + 1, 2), 3},  // another build
      {PreloadRecord(62, 5, kBuild, 2), 3},      // another version
      {PreloadRecord(61, 4, kBuild, 2), 3},
      {{}, 3},
      {{62, 4, 0}, 3},
  };
  for (const Case& c : cases) {
    ProgramCache cache;
    cache.defaultPreloadList = Base64(PreloadRecord(62, 4, kBuild, 3));
    // True is returned for the fallback as well, so the result alone does not tell the sources
    // apart.
    EXPECT_TRUE(cache.OnPreloadListRead(c.stored.data(), c.stored.size(), kBuild));
    EXPECT_TRUE(cache.PreloadLoaded());
    EXPECT_EQ(cache.PreloadEntries().size(), c.entries);
  }
}

TEST(ProgramPreloadList, DefaultTextDecodesUpToTheFirstForeignCharacter) {
  const std::string good = Base64(PreloadRecord(62, 4, kBuild, 3));
  ProgramCache cache;
  // Twenty characters decode to 15 bytes: the 14-byte header and one byte of the 69 that its three
  // entries need.
  cache.defaultPreloadList = good.substr(0, 20) + "!" + good.substr(20);
  EXPECT_FALSE(cache.LoadDefaultPreloadList(kBuild));
  EXPECT_FALSE(cache.PreloadLoaded());
  cache.defaultPreloadList = "";
  EXPECT_FALSE(cache.LoadDefaultPreloadList(kBuild));
  cache.defaultPreloadList = "Pg";  // '>' alone: shorter than the header
  EXPECT_FALSE(cache.LoadDefaultPreloadList(kBuild));
  // A record with no entries is 18 base64 characters and needs no padding
  // to stop at; with padding, decoding stops at "=".
  cache.defaultPreloadList = good;
  EXPECT_TRUE(cache.LoadDefaultPreloadList(kBuild));
  EXPECT_EQ(cache.PreloadEntries()[2].kind, 3);
}

}  // namespace
}  // namespace hlx
