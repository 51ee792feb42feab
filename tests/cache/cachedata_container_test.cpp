// Containers from the producer's generator: every compression decodes to the
// exact bytes, and every damaged form fails with an empty output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "cache/CacheContainer.h"
#include "core/hash/Whirlpool.h"
#include "core/memory/SanitizerBuild.h"
#include "tests/support/CacheGen.h"

#if HLX_ASAN
// The sanitizer runtime's allocation hooks (declared here: the compiler's own
// sanitizer headers are not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                          void (*free_hook)(const volatile void*));
#endif

namespace hlx {
namespace {

using test::ReadBytes;
using test::ToBuffer;
using test::ToVector;

// Decodes generated, damaged and hand-written containers and checks the bytes, the failure flag
// and the output's capacity. Generated() runs the generator once and shares its result among the
// tests, so a test copies a container before changing it. Decode() sends one input through both
// decoding forms and requires them to agree. The byte offsets used below follow one layout: the
// compression in byte 0, the big-endian payload length L in bytes 1 to 4 and, for compressed
// types, the big-endian decoded size U in bytes 5 to 8, so a compressed payload starts at byte 9.
struct Fixtures {
  std::vector<uint8_t> data;
  std::map<std::string, std::vector<uint8_t>> containers;  // by name
};

const char* const kTypes[] = {"none", "bzip2", "gzip", "lzma"};

// The function-local static builds the fixtures on the first call. A failed generator run is
// remembered as null too, so a test must assert on the pointer before using it.
Fixtures* Generated() {
  static std::unique_ptr<Fixtures> fixtures = [] {
    auto f = std::make_unique<Fixtures>();
    // The remainder is at most 250 and i / 40 at most 74, so the XOR stays within a byte.
    for (int i = 0; i < 3000; ++i) f->data.push_back(static_cast<uint8_t>((i * 7919) % 251 ^ (i / 40)));
    // The generator's input is written by the first command.
    std::vector<std::vector<std::string>> commands;
    auto add = [&](const std::string& name, std::vector<std::string> extra) {
      std::vector<std::string> line = {"container", "--in", "{out}/data.bin", "--out", "{out}/" + name};
      line.insert(line.end(), extra.begin(), extra.end());
      commands.push_back(line);
    };
    for (const char* type : kTypes) {
      add(std::string(type) + ".dat", {"--type", type});
      // The version adds a two-byte trailer; 515 is 0x0203, so its two bytes differ.
      add(std::string(type) + "-v.dat", {"--type", type, "--version", "515"});
    }
    const std::string folder = test::FixtureFolder("containers", commands, {{"data.bin", f->data}});
    if (folder.empty()) return std::unique_ptr<Fixtures>();
    for (const auto& line : commands) {
      // Element 4 is the output path; dropping the six characters of "{out}/" leaves the file
      // name, which becomes the map key. Reordering the arguments in add breaks this.
      const std::string name = line[4].substr(6);
      f->containers[name] = ReadBytes(folder + "/" + name);
    }
    // The same streams announcing one byte more or one byte less than they hold.
    for (const char* type : {"bzip2", "gzip", "lzma"}) {
      for (int delta : {1, -1}) {
        std::vector<uint8_t> bytes = f->containers.at(std::string(type) + ".dat");
        // For 3000 bytes, delta 1 states 3001 (00 00 0B B9) and delta -1 states 2999 (00 00 0B
        // B7). The names describe the stream against the stated size: "-short" holds fewer bytes
        // than stated, "-long" holds more.
        const uint32_t u = static_cast<uint32_t>(f->data.size() + delta);
        for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<uint8_t>(u >> (24 - 8 * i));
        f->containers[std::string(type) + (delta > 0 ? "-short.dat" : "-long.dat")] = bytes;
      }
    }
    return f;
  }();
  return fixtures.get();
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes, uint8_t& failed) {
  ByteBuffer container = ToBuffer(bytes);
  ByteBuffer output;
  output.Resize(7);  // whatever the output held before is replaced
  DecompressContainer(output, container, failed);
  // The form that reads a row in place agrees on every container.
  ByteBuffer inPlace;
  inPlace.Resize(7);
  // 9 is neither result, so a decoder that leaves the flag unwritten shows up as a mismatch.
  uint8_t inPlaceFailed = 9;
  DecompressContainerBytes(inPlace, bytes.data(), bytes.size(), inPlaceFailed);
  EXPECT_EQ(inPlaceFailed, failed);
  EXPECT_EQ(ToVector(inPlace), ToVector(output));
  return ToVector(output);
}

TEST(CachedataContainer, EveryCompressionDecodesToTheExactBytes) {
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  Fixtures& f = *Generated();
  for (const char* type : kTypes) {
    for (const std::string suffix : {".dat", "-v.dat"}) {
      SCOPED_TRACE(type + suffix);
      uint8_t failed = 9;
      EXPECT_EQ(Decode(f.containers.at(type + suffix), failed), f.data);
      EXPECT_EQ(failed, 0);
    }
  }
}

TEST(CachedataContainer, EmptyUncompressedContainer) {
  uint8_t failed = 9;
  // Type 0 with L = 0 is complete at five bytes, because an uncompressed container has no U field.
  EXPECT_TRUE(Decode({0, 0, 0, 0, 0}, failed).empty());
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(Decode({0, 0, 0, 0, 0, 0x12, 0x34}, failed).empty());  // with a trailer
  EXPECT_EQ(failed, 0);
}

TEST(CachedataContainer, DamagedContainersFailWithAnEmptyOutput) {
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  Fixtures& f = *Generated();
  struct Case {
    const char* name;
    const char* fixture;
    int offset;  // byte to set, -1 for none
    uint8_t value;
  };
  // Offsets 9 and 10 are the first two payload bytes, 0 is the compression and 1 the top byte of
  // L, where 0x7F makes L at least 0x7F000000. An LZMA properties byte packs (pb * 5 + lp) * 9 +
  // lc, so 224 is the largest valid value and 225 the first invalid one.
  const Case cases[] = {
      {"bad gzip signature", "gzip.dat", 9, 0x1E},
      {"bad gzip second byte", "gzip.dat", 10, 0x8C},
      {"deflate yields fewer than U", "gzip-short.dat", -1, 0},
      {"deflate yields more than U", "gzip-long.dat", -1, 0},
      {"bzip2 without signature", "bzip2.dat", 9, 0x41},
      {"bzip2 yields fewer than U", "bzip2-short.dat", -1, 0},
      {"bzip2 yields more than U", "bzip2-long.dat", -1, 0},
      {"lzma properties byte 225", "lzma.dat", 9, 225},
      {"lzma stream ends before U", "lzma-short.dat", -1, 0},
      {"compression 4", "none.dat", 0, 4},
      {"compression 255", "lzma.dat", 0, 255},
      {"payload length past the end", "none.dat", 1, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = f.containers.at(c.fixture);
    if (c.offset >= 0) bytes[c.offset] = c.value;
    // Starts as success, so the decoder itself has to report the failure.
    uint8_t failed = 0;
    EXPECT_TRUE(Decode(bytes, failed).empty());
    EXPECT_EQ(failed, 1);
  }
}

TEST(CachedataContainer, EveryContainerCutByOneByteFails) {
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  Fixtures& f = *Generated();
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> bytes = f.containers.at(std::string(type) + ".dat");
    bytes.pop_back();
    uint8_t failed = 0;
    EXPECT_TRUE(Decode(bytes, failed).empty());
    EXPECT_EQ(failed, 1);
  }
  // Headers cut short: nothing is read past the end.
  for (size_t n = 0; n < 9; ++n) {
    // A compressed header takes 9 bytes, so n from 0 to 8 ends inside it: 0 leaves no compression
    // byte, 1 to 4 lack part or all of L, and 5 to 8 part or all of U.
    std::vector<uint8_t> bytes(f.containers.at("gzip.dat").begin(), f.containers.at("gzip.dat").begin() + n);
    uint8_t failed = 0;
    EXPECT_TRUE(Decode(bytes, failed).empty());
    EXPECT_EQ(failed, 1);
  }
}

TEST(CachedataContainer, StatedSizesBeyondTheLimitFailBeforeAllocating) {
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  Fixtures& f = *Generated();
  const uint64_t size = f.data.size();
  struct Case {
    const char* fixture;
    uint64_t limit;
    uint8_t failed;
  };
  // The limit is inclusive: U = 3000 passes at limit 3000 and fails at 2999.
  const Case cases[] = {
      {"bzip2.dat", size, 0},     {"gzip.dat", size, 0},     {"lzma.dat", size, 0},
      {"bzip2.dat", size - 1, 1}, {"gzip.dat", size - 1, 1}, {"lzma.dat", size - 1, 1},
  };
  for (const Case& c : cases) {
    ByteBuffer container = ToBuffer(f.containers.at(c.fixture));
    ByteBuffer output;
    uint8_t failed = 9;
    DecompressContainer(output, container, failed, c.limit);
    EXPECT_EQ(failed, c.failed) << c.fixture << " limit " << c.limit;
    // A refused container leaves capacity 0; an accepted one ends at exactly the decoded size,
    // with no spare room.
    EXPECT_EQ(output.Capacity(), c.failed ? 0u : size) << c.fixture;
  }
  // 29-byte containers claiming 4 GiB - 1: refused by the archive's bound.
  for (uint8_t type : {1, 2, 3}) {
    std::vector<uint8_t> bytes = {type, 0, 0, 0, 20, 0xFF, 0xFF, 0xFF, 0xFF};
    bytes.resize(29, 0);
    // Gives type 2 a valid gzip signature, so a bad signature cannot be the reason it fails.
    bytes[9] = 0x1F;
    bytes[10] = 0x8B;
    uint8_t failed = 0;
    EXPECT_TRUE(Decode(bytes, failed).empty()) << int{type};
    EXPECT_EQ(failed, 1) << int{type};
  }
  // Within the bound but more than deflate can make of 20 bytes.
  std::vector<uint8_t> gzip = {2, 0, 0, 0, 20, 0, 0x01, 0, 0, 0x1F, 0x8B};
  gzip.resize(29, 0);
  uint8_t failed = 0;
  EXPECT_TRUE(Decode(gzip, failed).empty());
  EXPECT_EQ(failed, 1);
}

// Streams that decode to far more than eight times their length: the output
// grows while they decompress and ends holding exactly the bytes.
TEST(CachedataContainer, HighlyCompressedStreamsDecodeWhileTheOutputGrows) {
  std::vector<uint8_t> data;
  // One 4096-byte block in seven cycles through 0 to 12 and the others hold 'a', so the megabyte
  // compresses strongly without being a single run.
  for (int i = 0; i < (1 << 20); ++i) data.push_back(static_cast<uint8_t>((i / 4096) % 7 == 0 ? i % 13 : 'a'));
  std::vector<std::vector<std::string>> commands;
  for (const char* type : {"bzip2", "gzip", "lzma"}) {
    commands.push_back({"container", "--in", "{out}/large.bin", "--out", std::string("{out}/") + type + ".dat", "--type",
                        type});
  }
  const std::string folder = test::FixtureFolder("containers-large", commands, {{"large.bin", data}});
  ASSERT_FALSE(folder.empty()) << "the fixture generator failed";
  for (const char* type : {"bzip2", "gzip", "lzma"}) {
    SCOPED_TRACE(type);
    const std::vector<uint8_t> bytes = ReadBytes(folder + "/" + type + ".dat");
    // Guards the premise: a container of 131072 bytes or more would not reach the ratio this test
    // is about.
    ASSERT_LT(bytes.size() * 8, data.size());
    uint8_t failed = 1;
    EXPECT_EQ(Decode(bytes, failed), data);
    EXPECT_EQ(failed, 0);
  }
}

#if HLX_ASAN
// The hooks see allocations of the whole process, so the watch is on just around the decoder call.
// Both values are atomic because an allocation may come from any thread.
std::atomic<bool> gWatchAllocations{false};
std::atomic<size_t> gLargestAllocation{0};
void NoteAllocation(const volatile void*, size_t size) {
  if (!gWatchAllocations.load(std::memory_order_relaxed)) return;
  size_t largest = gLargestAllocation.load(std::memory_order_relaxed);
  // A failed exchange reloads largest, so the loop ends once this size is stored or another thread
  // has recorded one at least as large.
  while (size > largest && !gLargestAllocation.compare_exchange_weak(largest, size)) {
  }
}
void NoteFree(const volatile void*) {}
#endif

// A container of a few bytes stating 200 MiB: it fails without anything near
// the stated size being allocated.
TEST(CachedataContainer, ASmallContainerClaimingALargeSizeCostsWhatItHolds) {
#if !HLX_ASAN
  GTEST_SKIP() << "the allocation watch needs the sanitizer runtime's malloc hooks";
#else
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  // Static, so repeating the test in one process does not install the hooks again. The call
  // returns 0 on failure.
  static const int installed = __sanitizer_install_malloc_and_free_hooks(&NoteAllocation, &NoteFree);
  ASSERT_NE(installed, 0);
  for (const char* type : {"bzip2", "lzma"}) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> bytes = Generated()->containers.at(std::string(type) + ".dat");
    // 200 << 20 is 209715200, or 0x0C800000, while the stream still holds 3000 bytes.
    const uint32_t stated = 200u << 20;
    for (int i = 0; i < 4; ++i) bytes[5 + i] = static_cast<uint8_t>(stated >> (24 - 8 * i));
    ByteBuffer container = ToBuffer(bytes);
    ByteBuffer output;
    uint8_t failed = 0;
    // The record is cleared before the watch starts, and the watch stops before the expectations,
    // whose own allocations would otherwise count.
    gLargestAllocation = 0;
    gWatchAllocations = true;
    DecompressContainer(output, container, failed);
    gWatchAllocations = false;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(output.Capacity(), 0u);
    EXPECT_LT(gLargestAllocation.load(), size_t{8} << 20) << "allocated for the stated size";
  }
#endif
}

TEST(CachedataContainer, GzipPayloadShorterThanItsHeaderAndTrailer) {
  // L = 17: the signature is right, but there is no room for header and trailer.
  std::vector<uint8_t> bytes = {2, 0, 0, 0, 17, 0, 0, 0, 1, 0x1F, 0x8B};
  // A gzip header takes 10 bytes and the trailer 8, so 17 misses the minimum of 18 by one. Padding
  // up to L keeps the payload length itself valid.
  bytes.resize(9 + 17, 0);
  uint8_t failed = 0;
  EXPECT_TRUE(Decode(bytes, failed).empty());
  EXPECT_EQ(failed, 1);
}

TEST(CachedataChecksums, Crc32AndWhirlpoolVectors) {
  const char* text = "123456789";
  // This is the standard CRC-32 check value for these nine digits. The result is used as a signed
  // number and this value has its top bit set, hence the cast before comparing.
  EXPECT_EQ(static_cast<uint32_t>(ContainerCrc32(reinterpret_cast<const uint8_t*>(text), 9)), 0xCBF43926u);
  EXPECT_EQ(ContainerCrc32(nullptr, 0), 0);
  uint8_t digest[kWhirlpoolDigestBytes];
  WhirlpoolDigest("abc", 3, digest);
  // The digest is 64 bytes long; its first eight and its last eight, from offset 56, are compared.
  const uint8_t abcStart[] = {0x4E, 0x24, 0x48, 0xA4, 0xC6, 0xF4, 0x86, 0xBB};
  const uint8_t abcEnd[] = {0xD2, 0x25, 0x29, 0x20, 0x76, 0xD4, 0xEE, 0xF5};
  EXPECT_EQ(std::memcmp(digest, abcStart, 8), 0);
  EXPECT_EQ(std::memcmp(digest + 56, abcEnd, 8), 0);
}

TEST(CachedataChecksums, GroupChecksLeaveOutTheTrailer) {
  ASSERT_NE(Generated(), nullptr) << "the fixture generator failed";
  Fixtures& f = *Generated();
  std::vector<uint8_t> bytes = f.containers.at("lzma-v.dat");
  const uint64_t checked = ContainerCheckedLength(bytes.size(), true);
  ASSERT_EQ(checked, bytes.size() - 2);
  const int32_t crc = ContainerCrc32(bytes.data(), checked);
  uint8_t digest[kWhirlpoolDigestBytes];
  WhirlpoolDigest(bytes.data(), checked, digest);

  ByteBuffer output;
  ByteBuffer container = ToBuffer(bytes);
  EXPECT_EQ(CheckContainer(container, true, crc, digest, output), ContainerCheck::kOk);
  EXPECT_EQ(ToVector(output), f.data);

  bytes[bytes.size() - 1] ^= 0xFF;  // the trailer is not covered
  bytes[bytes.size() - 2] ^= 0xFF;
  container = ToBuffer(bytes);
  EXPECT_EQ(CheckContainer(container, true, crc, digest, output), ContainerCheck::kOk);

  // As an index, the same bytes are covered whole and fail.
  EXPECT_EQ(CheckContainer(container, false, crc, digest, output), ContainerCheck::kCrcFailure);
  // The successful checks before this one filled output, so a failure must also clear what it
  // held.
  EXPECT_EQ(output.Capacity(), 0u);

  // One flipped digest bit leaves the CRC matching, so the digest is what fails. With a null
  // digest that comparison is skipped and the same container passes.
  digest[3] ^= 1;
  EXPECT_EQ(CheckContainer(container, true, crc, digest, output), ContainerCheck::kDigestFailure);
  EXPECT_EQ(CheckContainer(container, true, crc, nullptr, output), ContainerCheck::kOk);

  std::vector<uint8_t> broken = f.containers.at("lzma-short.dat");
  container = ToBuffer(broken);
  // The CRC is taken over the already altered bytes, so it matches and the failure comes from
  // decompression, where U is one more than the stream holds.
  const int32_t brokenCrc = ContainerCrc32(broken.data(), broken.size());
  EXPECT_EQ(CheckContainer(container, false, brokenCrc, nullptr, output), ContainerCheck::kDecompressFailure);
  EXPECT_EQ(output.Capacity(), 0u);
}

}  // namespace
}  // namespace hlx
