// MasterIndex and Vs5PublicKey: the signed list of archives that every
// reference table, and through the tables every group, is checked against.
//
// The master index container arrives as the server sent it: compression
// byte, length, archive count N, N entries of 80 bytes and an RSA signature
// block. The block, raised to the public exponent modulo the modulus, must
// give exactly 65 bytes whose last 64 equal the Whirlpool digest of the count
// byte and the entries. A container that fails any check decodes to an index
// with no entries; without a configured key every index fails, so unsigned
// data is never trusted.
//
// Vs5PublicKey is the verification key: a setting given as hexadecimal text,
// whose default is the key of the project's own local update server. Both
// are plain values owned by their holder; nothing here keeps state between
// calls and Decode may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

// Archive ids the client keeps tables for (0 to 57); entries beyond them are
// covered by the signature but not decoded.
inline constexpr int32_t kVs5ArchiveSlots = 58;

// Default verification key: the local update server's (tools/keys).
extern const char* const kDefaultUpdateKeyModulus;
extern const char* const kDefaultUpdateKeyExponent;

class Vs5PublicKey {
 public:
  // Hexadecimal texts, most significant digit first. False (and no key) when
  // either is empty or not hexadecimal.
  bool Set(const char* modulusHex, const char* exponentHex);
  void Clear();
  bool Present() const { return !modulus_.empty() && !exponent_.empty(); }
  const std::vector<uint8_t>& Modulus() const { return modulus_; }
  const std::vector<uint8_t>& Exponent() const { return exponent_; }

  static Vs5PublicKey Default();

 private:
  std::vector<uint8_t> modulus_;   // big-endian, no leading zeros
  std::vector<uint8_t> exponent_;
};

class MasterIndex {
 public:
  struct Entry {
    int32_t Crc = 0;
    int32_t Version = 0;
    std::vector<uint8_t> Digest;  // 64 bytes
    int32_t Extra = 0;
    int32_t Size = 0;
  };

  // Fills `index` from the container; a container that fails verification
  // (or is malformed) leaves it with no entries. Answers whether it verified.
  static bool Decode(MasterIndex& index, const Vs5PublicKey& key, const uint8_t* container, uint64_t length);

  bool Verified() const { return verified_; }
  int32_t HighestArchive() const { return highestArchive_; }
  // Entries for archive ids 0 to min(N, kVs5ArchiveSlots) - 1.
  const std::vector<Entry>& Entries() const { return entries_; }
  const Entry* Find(int32_t archive) const {
    return archive >= 0 && static_cast<size_t>(archive) < entries_.size() ? &entries_[archive] : nullptr;
  }

 private:
  bool verified_ = false;
  int32_t highestArchive_ = -1;
  std::vector<Entry> entries_;
};

}  // namespace hlx
