#include "net/LoginCrypto.h"

#include <tommath.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "core/random/SystemRandom.h"
#include "net/IsaacRandom.h"

namespace hlx {

namespace {

constexpr uint32_t kXteaDelta = 0x9E3779B9u;

uint32_t ReadBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void WriteBig32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

struct ThreadGenerator {
  ThreadGenerator() {
    uint32_t seed[4];
    // A generator seeded with nothing would make every login key guessable:
    // without random words the process must not go on.
    if (!SystemRandom::ReadWords(seed, 4)) {
      DiagnosticFail(nullptr, __FILE__, __LINE__, "no random words for the login generator");
      std::abort();
    }
    generator.Seed(seed);
  }
  IsaacRandom generator;
};

}  // namespace

uint32_t NextSecureRandom() {
  thread_local ThreadGenerator state;
  return state.generator.Next();
}

namespace {

// Standard XTEA over the whole 8-byte blocks from start up to end, each a
// pair of big-endian halves, in place.
template <bool kDecipher>
void XteaBlocks(ByteBuffer& buffer, const uint32_t key[4], uint64_t start, uint64_t end) {
  if (end > buffer.Capacity()) end = buffer.Capacity();
  if (start >= end) return;
  const uint64_t blocks = (end - start) / 8;
  uint8_t* data = buffer.Data() + start;
  for (uint64_t block = 0; block < blocks; ++block, data += 8) {
    uint32_t y = ReadBig32(data);
    uint32_t z = ReadBig32(data + 4);
    if (kDecipher) {
      uint32_t sum = kXteaDelta * 32u;
      for (int cycle = 0; cycle < 32; ++cycle) {
        z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kXteaDelta;
        y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
      }
    } else {
      uint32_t sum = 0;
      for (int cycle = 0; cycle < 32; ++cycle) {
        y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
        sum += kXteaDelta;
        z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
      }
    }
    WriteBig32(data, y);
    WriteBig32(data + 4, z);
  }
}

}  // namespace

void XteaEncipher(ByteBuffer& buffer, const uint32_t key[4], uint64_t start, uint64_t end) {
  XteaBlocks<false>(buffer, key, start, end);
}

void XteaDecipher(ByteBuffer& buffer, const uint32_t key[4], uint64_t start, uint64_t end) {
  XteaBlocks<true>(buffer, key, start, end);
}

struct RsaKey::Numbers {
  Numbers() {
    ready = mp_init_multi(&exponent, &modulus, nullptr) == MP_OKAY;
  }
  ~Numbers() {
    if (ready) mp_clear_multi(&exponent, &modulus, nullptr);
  }
  bool ready = false;
  mp_int exponent;
  mp_int modulus;
};

RsaKey::RsaKey() : numbers(std::make_unique<Numbers>()) {}
RsaKey::~RsaKey() = default;

bool RsaKey::SetDecimal(const std::string& exponent, const std::string& modulus) {
  return SetRadix(exponent, modulus, 10);
}

bool RsaKey::Set(const std::string& exponentHex, const std::string& modulusHex) {
  return SetRadix(exponentHex, modulusHex, 16);
}

bool RsaKey::SetRadix(const std::string& exponent, const std::string& modulus, int radix) {
  set = false;
  if (!numbers->ready || exponent.empty() || modulus.empty()) return false;
  for (const std::string* text : {&exponent, &modulus}) {
    for (char c : *text) {
      const bool digit = radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                     : std::isdigit(static_cast<unsigned char>(c)) != 0;
      if (!digit) return false;
    }
  }
  if (mp_read_radix(&numbers->exponent, exponent.c_str(), radix) != MP_OKAY) return false;
  if (mp_read_radix(&numbers->modulus, modulus.c_str(), radix) != MP_OKAY) return false;
  set = !mp_iszero(&numbers->modulus);
  return set;
}

bool RsaEncryptBuffer(ByteBuffer& buffer, const RsaKey& key) {
  if (!key.set || buffer.Position() > buffer.Capacity()) return false;
  mp_int m;
  mp_int c;
  if (mp_init_multi(&m, &c, nullptr) != MP_OKAY) return false;
  std::vector<uint8_t> bytes;
  bool ok = mp_from_ubin(&m, buffer.Data(), static_cast<size_t>(buffer.Position())) == MP_OKAY;
  // A number not below the modulus comes back reduced: no key holder could
  // recover the block, so it is refused rather than sent.
  ok = ok && mp_cmp(&m, &key.numbers->modulus) == MP_LT;
  ok = ok && mp_exptmod(&m, &key.numbers->exponent, &key.numbers->modulus, &c) == MP_OKAY;
  if (ok) {
    bytes.resize(mp_ubin_size(&c));
    size_t written = 0;
    ok = bytes.empty() || mp_to_ubin(&c, bytes.data(), bytes.size(), &written) == MP_OKAY;
  }
  mp_clear_multi(&m, &c, nullptr);
  if (!ok || bytes.size() + 3 > buffer.Capacity() || bytes.size() + 1 > 0xFFFF) return false;
  buffer.SetPosition(0);
  buffer.WriteUInt16(static_cast<uint32_t>(bytes.size() + 1));
  buffer.WriteUInt8(0);
  buffer.WriteBytes(bytes.data(), bytes.size());
  return true;
}

}  // namespace hlx
