// The master index: signature verification with the configured key and the
// decoding of its entries, on indexes written by the local cache producer.
#include <gtest/gtest.h>
#include <tommath.h>

#include "cache/Vs5MasterIndex.h"
#include "core/hash/Whirlpool.h"
#include "vs5_fixture.h"

namespace hlx {
namespace {

// Decodes master indexes from three sources and checks both the entries and the refusals. The
// small cache supplies its own signed index, MakeMasterIndex has the generator write variants of
// it, and SignWithOwnKey builds one in memory with a key whose private half the test holds.
// MakeMasterIndex numbers its output files so that calls do not overwrite each other, and returns
// no bytes when the generator fails. A caller that expects a refusal must therefore rule out empty
// bytes first, or the refusal would prove nothing.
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
  // The last two cases start from a properly signed index, so the missing key or the changed byte
  // alone must cause the refusal.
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
    // Six header bytes and one 80-byte entry come first, so offset 89 is the last CRC byte of the
    // second entry. The lengths stay intact, which leaves the mismatch to the signature check.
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
  // The cuts leave nothing, the header without its entry count, the count without entries, half
  // the index, and all but the last signature byte.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{6}, good.size() / 2, good.size() - 1}) {
    EXPECT_FALSE(MasterIndex::Decode(index, key, good.data(), cut)) << cut;
  }
  std::vector<uint8_t> overlong = good;
  // This is the top byte of a big-endian length, making it at least 0x7F000000, still positive as
  // a signed 32-bit number, so a test for negative lengths would not catch it.
  overlong[1] = 0x7F;  // declared length far beyond the bytes
  EXPECT_FALSE(MasterIndex::Decode(index, key, overlong.data(), overlong.size()));
}

TEST(Vs5MasterIndex, EntriesBeyondTheKnownArchivesAreIgnored) {
  const std::vector<uint8_t> bytes = MakeMasterIndex("--count 70");
  MasterIndex index;
  ASSERT_TRUE(MasterIndex::Decode(index, Vs5PublicKey::Default(), bytes.data(), bytes.size()));
  // The highest archive follows the declared count, 70 - 1, while the stored entries stop at the
  // slot limit, so the two need not agree.
  EXPECT_EQ(index.HighestArchive(), 69);
  EXPECT_EQ(index.Entries().size(), static_cast<size_t>(kVs5ArchiveSlots));
}

// A 1,022-bit key of the test's own (two primes found from fixed starts) and
// a one-entry index it signs, written here from the container's layout.
struct OwnKeyIndex {
  Vs5PublicKey key;
  std::vector<uint8_t> container;  // signature block last, as wide as the modulus
  std::vector<uint8_t> moduloPlus;  // the same index, its block s + n
};

// Writes the number big-endian and pads it on the left: 0x0102 at width 4 gives 00 00 01 02. A
// value wider than the block returns empty, tested first because width - size would wrap.
std::vector<uint8_t> Bytes(const mp_int& value, size_t width) {
  std::vector<uint8_t> out(width, 0);
  const size_t size = mp_ubin_size(&value);
  size_t written = 0;
  if (size > width || mp_to_ubin(&value, out.data() + (width - size), size, &written) != MP_OKAY) return {};
  return out;
}

// On any failure the container stays empty, which the caller must check before decoding.
OwnKeyIndex SignWithOwnKey() {
  OwnKeyIndex made;
  mp_int p, q, n, phi, e, d, m, sig, sum;
  if (mp_init_multi(&p, &q, &n, &phi, &e, &d, &m, &sig, &sum, nullptr) != MP_OKAY) return made;
  // Bytes 1 to 4 hold the length and stay zero until the signature's width is known; the final 1
  // is the entry count.
  std::vector<uint8_t> container = {0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) container.push_back(static_cast<uint8_t>(i + 1));  // CRC, version, extra, size
  for (int i = 0; i < 64; ++i) container.push_back(static_cast<uint8_t>(0xA0 + i));  // the archive's digest
  // The signed number is 0x0A followed by the 64-byte digest, 516 bits in all and so below the
  // modulus. The digest starts at the entry count, so filling in the length later does not disturb
  // it.
  uint8_t value[65] = {0x0A};
  WhirlpoolDigest(container.data() + 5, container.size() - 5, value + 1);
  char hex[400] = {};
  size_t written = 0;
  mp_set_u32(&e, 65537);
  // The chain stops at the first failure. The modulus must be formed before p and q are each
  // reduced by one, because the same variables then yield phi.
  const bool ok =
      mp_2expt(&p, 510) == MP_OKAY && mp_add_d(&p, 12345, &p) == MP_OKAY &&
      mp_prime_next_prime(&p, 40, false) == MP_OKAY && mp_2expt(&q, 511) == MP_OKAY &&
      mp_add_d(&q, 67890, &q) == MP_OKAY && mp_prime_next_prime(&q, 40, false) == MP_OKAY &&
      mp_mul(&p, &q, &n) == MP_OKAY && mp_sub_d(&p, 1, &p) == MP_OKAY && mp_sub_d(&q, 1, &q) == MP_OKAY &&
      mp_mul(&p, &q, &phi) == MP_OKAY && mp_invmod(&e, &phi, &d) == MP_OKAY &&
      mp_from_ubin(&m, value, sizeof value) == MP_OKAY && mp_exptmod(&m, &d, &n, &sig) == MP_OKAY &&
      mp_add(&sig, &n, &sum) == MP_OKAY && mp_to_radix(&n, hex, sizeof hex, &written, 16) == MP_OKAY;
  // A 1,022-bit modulus takes 128 bytes, and s + n stays below 2n, under 1,024 bits, so both
  // blocks fit this width.
  const size_t width = mp_ubin_size(&n);
  const std::vector<uint8_t> block = ok ? Bytes(sig, width) : std::vector<uint8_t>{};
  const std::vector<uint8_t> plus = ok ? Bytes(sum, width) : std::vector<uint8_t>{};
  // Released ahead of the early return so that both paths free the numbers; the blocks and the hex
  // text are already copies.
  mp_clear_multi(&p, &q, &n, &phi, &e, &d, &m, &sig, &sum, nullptr);
  if (block.empty() || plus.empty() || !made.key.Set(hex, "10001")) return made;
  // The length counts everything after itself: 86 - 5 + 128 = 209, stored as 00 00 00 D1.
  const uint32_t length = static_cast<uint32_t>(container.size() - 5 + width);
  for (int i = 0; i < 4; ++i) container[1 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  made.container = container;
  made.container.insert(made.container.end(), block.begin(), block.end());
  made.moduloPlus = container;
  made.moduloPlus.insert(made.moduloPlus.end(), plus.begin(), plus.end());
  return made;
}

TEST(Vs5MasterIndex, ASignatureBlockAtOrAboveTheModulusIsRejected) {
  const OwnKeyIndex own = SignWithOwnKey();
  ASSERT_FALSE(own.container.empty());
  MasterIndex index;
  // Accepting the plain signature first shows that key and layout are right, so the refusal below
  // comes from the block's range.
  ASSERT_TRUE(MasterIndex::Decode(index, own.key, own.container.data(), own.container.size()));
  ASSERT_EQ(index.Entries().size(), 1u);
  EXPECT_EQ(index.Entries()[0].Digest[0], 0xA0);
  // s + n gives the same value modulo n, in a block no wider than the key.
  EXPECT_FALSE(MasterIndex::Decode(index, own.key, own.moduloPlus.data(), own.moduloPlus.size()));
  // The index held one entry from the earlier success, so this also shows that a failed decode
  // clears old entries.
  EXPECT_TRUE(index.Entries().empty());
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
