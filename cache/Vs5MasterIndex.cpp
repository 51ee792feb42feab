/*
 * Decodes a master index and accepts it only if its signature matches. The key comes from
 * hexadecimal text as big-endian bytes; Decode checks the lengths, raises the signature block to
 * the public exponent, and compares the result with a Whirlpool digest of the count byte and
 * entries. Entries are stored and verified_ is set only after every check has passed, so a failed
 * decode leaves the index unverified and without entries.
 */
#include "cache/Vs5MasterIndex.h"

#include <tommath.h>

#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/hash/Whirlpool.h"

namespace hlx {

// The public half of the local update server's key (tools/keys); a client
// for other servers configures theirs.
const char* const kDefaultUpdateKeyModulus =
    "C5E328CC477BF39D16D758743B8692C6185E3510AF3A6C8BAB8966B1050A6884D27944F4F3F58EF8F859F8720785F6B4"
    "BC6E1593600513D963B3355F6B2C22254303726FE8F005E4A0872C6311774777CEA257C6C48D84AC982FE02EC426E108"
    "FB3F767E89FB9220177FBAA0A4EDA7150A3258C374A05D8DC1BE7BECFDF7455E46FC6E85241DE359B13BE72F8625609D"
    "E73DE7B95B77291AF75D4180871B407EE6BE8D0DC68B796CB7C11691BCF273C2D2114AA777BB852342D4CEBBAA0BB9C9"
    "72AA7284A21D34B454748C105A3B1D3F3CC5738561C60400DA7F8693F96300C8DCE3711F4BD891E7D401B2D0948F041C"
    "FB502931F8E92CD6101666FE339E0C174818D73614CF9239F5AE28D55A79A88E869C3092769A528356B41CFBF0F7B833"
    "E6BB47A8F5176780005F669DFEC77E3654AE9ED52618984C9EB662CFB2AED56301EA1438E94089D157356C2C5803538F"
    "F5E0D78A8CA1660AF94A740947F0B82718D2B9B854448F96A23B69EAD9A9F645A8D10924B356583FDABADC2958B80C58"
    "69E73A3F443A3CAF76BC524C6BFB8CBF86401B23CAB1392F7D24698A45B88C2C28078021850A900833D0BE4AABBDB45E"
    "66A5CFF80DA4B3B04839731460F26A35CA2E68A986FBA17126462BEB568C346E18319010D1627E2069EC5092CCD69918"
    "45F983701B43CB7973689CDA76AF74F274E009A5182C51FB613DC0C091F24C71";
// Hexadecimal, thus 65537. Its five digits are an odd number, which ParseHex pads.
const char* const kDefaultUpdateKeyExponent = "10001";

namespace {

// Four 32-bit words and a 64-byte digest.
constexpr int32_t kEntryBytes = 80;
// One leading byte and a 64-byte digest.
constexpr uint64_t kSignedValueBytes = 65;

bool ParseHex(const char* text, std::vector<uint8_t>& out) {
  out.clear();
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  if (n == 0) return false;
  std::vector<uint8_t> nibbles;
  nibbles.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') nibbles.push_back(static_cast<uint8_t>(c - '0'));
    else if (c >= 'a' && c <= 'f') nibbles.push_back(static_cast<uint8_t>(c - 'a' + 10));
    else if (c >= 'A' && c <= 'F') nibbles.push_back(static_cast<uint8_t>(c - 'A' + 10));
    else return false;
  }
  // Pairs digits from the right end: "10001" becomes 01 00 01, three bytes.
  if (nibbles.size() % 2 != 0) nibbles.insert(nibbles.begin(), 0);
  for (size_t i = 0; i < nibbles.size(); i += 2) out.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  size_t zeros = 0;
  while (zeros < out.size() && out[zeros] == 0) ++zeros;
  // Without leading zeros the modulus size is its true byte length, which Decode uses as the upper
  // limit for a signature. A value of zero ends up empty and is refused.
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(zeros));
  return !out.empty();
}

// s^e mod n as big-endian bytes without leading zeros; empty on failure and
// for a block s not below n.
std::vector<uint8_t> RsaPublic(const Vs5PublicKey& key, const uint8_t* block, size_t length) {
  std::vector<uint8_t> result;
  mp_int s, e, n, r;
  if (mp_init_multi(&s, &e, &n, &r, nullptr) != MP_OKAY) return result;
  // The chain stops at the first failing step and leaves result empty; the numbers are cleared
  // below either way.
  if (mp_from_ubin(&s, block, length) == MP_OKAY &&
      mp_from_ubin(&e, key.Exponent().data(), key.Exponent().size()) == MP_OKAY &&
      mp_from_ubin(&n, key.Modulus().data(), key.Modulus().size()) == MP_OKAY &&
      // A block at or above the modulus is no signature: taken modulo n it
      // would give a second block for every good one.
      mp_cmp(&s, &n) == MP_LT && mp_exptmod(&s, &e, &n, &r) == MP_OKAY) {
    result.resize(mp_ubin_size(&r));
    size_t written = 0;
    if (result.empty() || mp_to_ubin(&r, result.data(), result.size(), &written) != MP_OKAY) {
      result.clear();
    } else {
      result.resize(written);
    }
  }
  mp_clear_multi(&s, &e, &n, &r, nullptr);
  return result;
}

}  // namespace

bool Vs5PublicKey::Set(const char* modulusHex, const char* exponentHex) {
  // Both halves are cleared if either fails to parse, so a new modulus is never paired with an old
  // exponent.
  if (!ParseHex(modulusHex, modulus_) || !ParseHex(exponentHex, exponent_)) {
    Clear();
    return false;
  }
  return true;
}

void Vs5PublicKey::Clear() {
  modulus_.clear();
  exponent_.clear();
}

Vs5PublicKey Vs5PublicKey::Default() {
  Vs5PublicKey key;
  key.Set(kDefaultUpdateKeyModulus, kDefaultUpdateKeyExponent);
  return key;
}

bool MasterIndex::Decode(MasterIndex& index, const Vs5PublicKey& key, const uint8_t* container, uint64_t length) {
  index.verified_ = false;
  index.highestArchive_ = -1;
  index.entries_.clear();
  ByteBuffer reader;
  // Five header bytes and the count byte are the least that can be read; this also keeps length -
  // 5 below from wrapping.
  if (length < 6 || container == nullptr) return false;
  reader.Resize(length);
  std::memcpy(reader.Data(), container, length);
  reader.ReadUInt8();  // compression type, not interpreted
  const uint64_t declared = reader.ReadUInt32();
  const int32_t count = reader.ReadUInt8();
  index.highestArchive_ = count - 1;
  // Where the signature starts: with 2 entries, 6 + 160 = 166.
  const uint64_t entriesEnd = 6 + static_cast<uint64_t>(kEntryBytes) * count;
  // The declared length must cover the entries and a signature, and lie
  // within what arrived.
  if (declared > length - 5 || 5 + declared <= entriesEnd) return false;
  // For 2 entries and a declared length of 673, 678 - 166 gives a signature of 512 bytes. Bytes
  // past the declared end are ignored.
  const uint64_t signatureLength = 5 + declared - entriesEnd;
  if (!key.Present() || signatureLength > key.Modulus().size()) return false;
  const std::vector<uint8_t> value = RsaPublic(key, container + entriesEnd, signatureLength);
  // RsaPublic strips leading zeros, so 65 bytes also means that the first byte is not zero.
  if (value.size() != kSignedValueBytes) return false;
  uint8_t digest[kWhirlpoolDigestBytes];
  // The compression type and length are outside the digest; for 2 entries it covers 161 bytes from
  // the count byte on.
  WhirlpoolDigest(container + 5, entriesEnd - 5, digest);
  if (std::memcmp(value.data() + 1, digest, sizeof digest) != 0) return false;
  // The count byte can reach 255. Entries beyond the client's archive slots are part of the digest
  // but are not kept.
  const int32_t kept = count < kVs5ArchiveSlots ? count : kVs5ArchiveSlots;
  std::vector<Entry> entries(static_cast<size_t>(kept));
  // The reader stands just past the count byte, and fields must be read in stored order.
  for (Entry& entry : entries) {
    entry.Crc = static_cast<int32_t>(reader.ReadUInt32());
    entry.Version = static_cast<int32_t>(reader.ReadUInt32());
    entry.Extra = static_cast<int32_t>(reader.ReadUInt32());
    entry.Size = static_cast<int32_t>(reader.ReadUInt32());
    entry.Digest.resize(kWhirlpoolDigestBytes);
    for (uint8_t& b : entry.Digest) b = reader.ReadUInt8();
  }
  if (reader.Failed()) return false;
  index.entries_ = std::move(entries);
  index.verified_ = true;
  return true;
}

}  // namespace hlx
