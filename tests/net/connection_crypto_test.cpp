/*
 * Exercises the login ciphers on byte buffers and the secure random source. XTEA works in place on
 * a range of the buffer and leaves its position alone, while RSA takes the bytes before the
 * position as one big-endian number and replaces them with a length-prefixed result. The
 * big-number library's modular power is wrapped here, so that one test can make it fail through a
 * shared flag; the other tests pass through to the real function.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tommath.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "net/LoginCrypto.h"

namespace {
// Set by a test to make the next modular powers fail as they would when the
// big-number library runs out of memory; otherwise the library's own runs.
std::atomic<bool> gFailModularPower{false};
}  // namespace

// Has the library function's name and C linkage, so calls to it resolve here first. RTLD_NEXT then
// finds the next definition in load order, and the static keeps that lookup to a single run.
extern "C" mp_err mp_exptmod(const mp_int* g, const mp_int* x, const mp_int* p, mp_int* y) {
  using Power = mp_err (*)(const mp_int*, const mp_int*, const mp_int*, mp_int*);
  static const Power library = reinterpret_cast<Power>(dlsym(RTLD_NEXT, "mp_exptmod"));
  if (gFailModularPower.load() || library == nullptr) return MP_MEM;
  return library(g, x, p, y);
}

namespace hlx {
namespace {

TEST(LoginCrypto, XteaEnciphersWholeBlocksOnly) {
  ByteBuffer buffer;
  buffer.Resize(20);
  for (int i = 0; i < 20; ++i) buffer.Data()[i] = static_cast<uint8_t>(i);
  buffer.SetPosition(5);
  const uint32_t key[4] = {0, 0, 0, 0};
  // Twenty bytes hold two blocks of eight, so the last four stay as they were.
  XteaEncipher(buffer, key, 0, 20);
  EXPECT_EQ(buffer.Position(), 5u);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(buffer.Data()[i], i);
  // Known answer of standard XTEA: the zero key on the zero block.
  ByteBuffer zero;
  zero.Resize(8);
  zero.Resize(8);
  XteaEncipher(zero, key, 0, 8);
  const uint8_t expected[8] = {0xDE, 0xE9, 0xD4, 0xD8, 0xF7, 0x13, 0x1E, 0xD9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zero.Data()[i], expected[i]) << i;
  XteaDecipher(zero, key, 0, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zero.Data()[i], 0) << i;
  // A 13-byte region: one block round-trips, the five bytes after it stay plain.
  const uint32_t other[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
  // The last two arguments are start and end offsets, not a length: 3 to 16 covers bytes 3 to 10
  // as one block.
  XteaEncipher(buffer, other, 3, 16);
  XteaDecipher(buffer, other, 3, 16);
  // Takes off the first encryption of this buffer, which works only once the layer added over it
  // has been removed.
  XteaDecipher(buffer, key, 0, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(buffer.Data()[i], i) << i;
}

TEST(LoginCrypto, XteaMatchesAKnownVectorWithAWholeKey) {
  // Four different key words, so a mix-up in their order or byte order would change the result.
  const uint32_t key[4] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};
  ByteBuffer block;
  block.Resize(8);
  for (int i = 0; i < 8; ++i) block.Data()[i] = static_cast<uint8_t>(0x41 + i);
  XteaEncipher(block, key, 0, 8);
  const uint8_t expected[8] = {0x49, 0x7D, 0xF3, 0xD0, 0x72, 0x61, 0x2C, 0xB5};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block.Data()[i], expected[i]) << i;
}

TEST(LoginCrypto, RsaOfZeroIsAnEmptyNumber) {
  RsaKey key;
  ASSERT_TRUE(key.Set("10001", "C5E328CC477BF39D"));
  ByteBuffer buffer;
  buffer.Resize(8);
  buffer.Resize(8);
  buffer.WriteUInt8(0);
  ASSERT_TRUE(RsaEncryptBuffer(buffer, key));
  // Zero to a positive power is zero, written as a two-byte length of 1 and a single zero byte.
  EXPECT_EQ(buffer.Position(), 3u);
  EXPECT_EQ(buffer.Data()[0], 0);
  EXPECT_EQ(buffer.Data()[1], 1);
  EXPECT_EQ(buffer.Data()[2], 0);
}

TEST(LoginCrypto, RsaRaisesToTheExponentModuloTheModulus) {
  RsaKey key;
  ASSERT_TRUE(key.Set("3", "10001"));  // m^3 mod 65537
  ByteBuffer buffer;
  buffer.Resize(8);
  buffer.WriteUInt16(0x0100);  // 256^3 mod 65537 = 65281 = 0xFF01
  ASSERT_TRUE(RsaEncryptBuffer(buffer, key));
  EXPECT_EQ(buffer.Position(), 5u);
  // The length is 3 although 0xFF01 fits in two bytes: its top bit is set, so a zero byte goes in
  // front to keep the number from reading as negative.
  const uint8_t expected[5] = {0, 3, 0, 0xFF, 0x01};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer.Data()[i], expected[i]) << i;

  RsaKey unset;
  // The strings are read as hexadecimal, so this one is rejected, and the key then refuses to
  // encrypt.
  EXPECT_FALSE(unset.Set("xyz", "10001"));
  EXPECT_FALSE(RsaEncryptBuffer(buffer, unset));
}

// RSA works modulo the modulus, so a number at or above it would come back as a different, smaller
// one. The largest accepted value here is 65536.
TEST(LoginCrypto, RsaRefusesANumberNotBelowTheModulus) {
  RsaKey key;
  ASSERT_TRUE(key.Set("3", "10001"));  // modulus 65537
  struct Case {
    std::vector<uint8_t> bytes;
    bool encrypted;
  };
  const std::vector<Case> cases = {
      {{0x01, 0x00, 0x00}, true},         // 65536: the largest number below the modulus
      {{0x01, 0x00, 0x01}, false},        // the modulus itself
      {{0x01, 0x00, 0x02}, false},        // above it
      {{0x10, 0x00, 0x00, 0x00}, false},  // far above it
  };
  for (const Case& c : cases) {
    ByteBuffer buffer;
    buffer.Resize(16);
    buffer.WriteBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(RsaEncryptBuffer(buffer, key), c.encrypted) << c.bytes.size();
    if (!c.encrypted) {
      EXPECT_EQ(buffer.Position(), c.bytes.size()) << "the buffer is left as it was";
      EXPECT_EQ(buffer.Data()[0], c.bytes[0]);
    }
  }
}

TEST(LoginCrypto, RsaFailsWhenThePowerFails) {
  RsaKey key;
  ASSERT_TRUE(key.Set("3", "10001"));
  ByteBuffer buffer;
  buffer.Resize(8);
  buffer.WriteUInt16(0x0100);
  gFailModularPower = true;
  // The result is stored first and the flag reset before any expectation, so a failing check
  // cannot leave the fault switched on for later tests.
  const bool encrypted = RsaEncryptBuffer(buffer, key);
  gFailModularPower = false;
  EXPECT_FALSE(encrypted);  // never a success carrying an encrypted zero
  EXPECT_EQ(buffer.Position(), 2u);
  EXPECT_EQ(buffer.Data()[0], 0x01);
}

TEST(LoginCrypto, SecureRandomIsPerThread) {
  std::set<uint32_t> values;
  for (int i = 0; i < 4; ++i) values.insert(NextSecureRandom());
  uint32_t other[2] = {};
  std::thread([&] {
    other[0] = NextSecureRandom();
    other[1] = NextSecureRandom();
  }).join();
  values.insert(other[0]);
  values.insert(other[1]);
  // Four draws here and two on another thread must all differ; a thread starting from the same
  // state would repeat values and shrink the set.
  EXPECT_EQ(values.size(), 6u);
}

}  // namespace
}  // namespace hlx
