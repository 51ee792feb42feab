// The small cryptographic routines of the login blocks: unpredictable 32-bit
// values, XTEA encipherment of a region of a ByteBuffer and RSA encipherment
// of a ByteBuffer's content into a length-prefixed block.
//
// RsaKey owns its two big integers (libtommath). NextSecureRandom keeps one
// generator per thread; nothing else here keeps state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hlx {

class ByteBuffer;

// Each thread's own ISAAC generator, seeded on the thread's first call with
// four words of the process's random source (SystemRandom); a process whose
// source delivers nothing stops there rather than use a predictable key.
uint32_t NextSecureRandom();

// Enciphers in place the whole 8-byte blocks from start up to end (the bytes
// after the last whole block stay); standard XTEA, 32 cycles, big-endian
// halves. The buffer's position does not move.
void XteaEncipher(ByteBuffer& buffer, const uint32_t key[4], uint64_t start, uint64_t end);
// The inverse of XteaEncipher over the same blocks.
void XteaDecipher(ByteBuffer& buffer, const uint32_t key[4], uint64_t start, uint64_t end);

// An RSA public key read from hexadecimal text.
class RsaKey {
 public:
  RsaKey();
  ~RsaKey();
  RsaKey(const RsaKey&) = delete;
  RsaKey& operator=(const RsaKey&) = delete;

  // False (and the key unset) when either text is not hexadecimal.
  bool Set(const std::string& exponentHex, const std::string& modulusHex);
  // The same from decimal text.
  bool SetDecimal(const std::string& exponent, const std::string& modulus);
  bool IsSet() const { return set; }

 private:
  bool SetRadix(const std::string& exponent, const std::string& modulus, int radix);
  friend bool RsaEncryptBuffer(ByteBuffer& buffer, const RsaKey& key);
  struct Numbers;
  std::unique_ptr<Numbers> numbers;
  bool set = false;
};

// The bytes from 0 to the position, as one big-endian number m, become
// c = m^e mod n written as u16 L + 1, a zero byte and the L bytes of c; the
// position ends at L + 3. False, with the buffer unchanged, when the key is
// unset, m is not below the modulus (it could not be recovered), the
// arithmetic fails or the result does not fit the buffer's capacity.
bool RsaEncryptBuffer(ByteBuffer& buffer, const RsaKey& key);

}  // namespace hlx
