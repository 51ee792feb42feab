/*
 * Turns a table of code lengths into a prefix code and uses it to pack and unpack texts. Build
 * fills three tables together: Compress reads the codes and lengths, Decompress walks the tree.
 * Both load the tables on first use and give up when that fails. A packed text is a character
 * count followed by the code bits, highest bit first, padded to a whole byte.
 */
#include "protocol/HuffmanCodec.h"

#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"

namespace hlx {

bool HuffmanCodec::Load() {
  if (source == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!source->FetchLengths(bytes)) return false;
  // Changes only once a file was fetched, so a source that has nothing yet does not count as a
  // refusal.
  refused = !Build(bytes.data(), bytes.size());
  return !refused;
}

bool HuffmanCodec::Build(const uint8_t* lengthBytes, uint64_t count) {
  // Cleared first and filled again only by the moves at the end, so every early return leaves the
  // codec not ready.
  codes.clear();
  lengths.clear();
  tree.clear();
  if (count == 0 || count > kMaxSymbols) return false;
  // A prefix code exists only when the code space is not over-filled.
  uint64_t space = 0;
  uint32_t coded = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t n = lengthBytes[i];
    if (n > kMaxCodeLength) return false;
    if (n == 0) continue;
    // A code of n bits covers 2^(32-n) of the 2^32 bit patterns. Three codes of length 1 would
    // need 3 * 2^31 and are refused below.
    space += uint64_t{1} << (32 - n);
    ++coded;
  }
  if (coded == 0 || space > (uint64_t{1} << 32)) return false;

  std::vector<uint32_t> newCodes(count, 0);
  std::vector<uint32_t> newLengths(lengthBytes, lengthBytes + count);
  std::vector<int32_t> newTree(count, 0);
  std::vector<uint8_t> kind(count, 0);  // 0 unused, 1 inner, 2 leaf: catches codes that are not prefix-free
  // next[n] is the code that the next symbol of length n gets. Lengths 1, 2, 2 give the codes 0,
  // 10 and 11.
  uint32_t next[33] = {};
  int32_t treeSize = 0;
  // Doubling needs a starting size of at least 1, which the count check at the top ensures.
  auto grow = [&](size_t index) {
    if (index < newTree.size()) return;
    size_t size = newTree.size();
    while (size <= index) size *= 2;
    newTree.resize(size, 0);
    kind.resize(size, 0);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = newLengths[i];
    if (n == 0) continue;
    const uint32_t code = next[n];
    newCodes[i] = code;
    const uint64_t bit = uint64_t{1} << (32 - n);
    uint32_t newNext;
    if (code & bit) {
      // The last bit is already 1, so this pair of siblings is used up and the length continues
      // where the next shorter one stands.
      newNext = next[n - 1];
    } else {
      newNext = static_cast<uint32_t>(code | bit);
      // Shorter lengths still pointing at this code must step past it, or they would hand out one
      // of its prefixes.
      for (uint32_t j = n - 1; j >= 1; --j) {
        if (next[j] != code) break;
        const uint64_t b = uint64_t{1} << (32 - j);
        if (next[j] & b) {
          next[j] = next[j - 1];
          break;
        }
        next[j] = static_cast<uint32_t>(code | b);
      }
    }
    next[n] = newNext;
    // Longer lengths that would start inside the code just given move on with it.
    for (uint32_t j = n + 1; j <= 32; ++j) {
      if (next[j] == code) next[j] = newNext;
    }
    size_t node = 0;
    for (uint32_t k = 0; k < n; ++k) {
      grow(node);
      // An earlier code ends on this path and would be a prefix of this one.
      if (kind[node] == 2) return false;
      kind[node] = 1;
      if ((code >> (31 - k)) & 1u) {
        if (newTree[node] == 0) newTree[node] = treeSize;
        node = static_cast<size_t>(newTree[node]);
      } else {
        ++node;
      }
      // A 1-child of the root (index 0) or of itself cannot be a new node.
      if (node == 0) return false;
    }
    grow(node);
    if (kind[node] != 0) return false;
    kind[node] = 2;
    // The complement is negative for every symbol (0 becomes -1), so a leaf cannot be mistaken for
    // a child index.
    newTree[node] = static_cast<int32_t>(~i);
    if (static_cast<int32_t>(node) + 1 > treeSize) treeSize = static_cast<int32_t>(node) + 1;
  }
  codes = std::move(newCodes);
  lengths = std::move(newLengths);
  tree = std::move(newTree);
  return true;
}

bool HuffmanCodec::Decompress(String& text, ByteBuffer& buffer) {
  if (!Ready() && !Load()) return false;
  const uint64_t start = buffer.Position();
  const uint32_t count = buffer.ReadSmart();
  if (buffer.Failed()) return false;
  if (count == 0) {
    text = String();
    return true;
  }
  std::vector<uint8_t> characters;
  characters.reserve(count);
  const uint8_t* data = buffer.Data();
  uint64_t position = buffer.Position();
  const uint64_t end = buffer.Capacity();
  size_t node = 0;
  while (characters.size() < count) {
    if (position >= end) {
      // The bits ran out before the count: a damaged packet.
      buffer.SetPosition(start);
      buffer.MarkFailed();
      return false;
    }
    const uint8_t byte = data[position++];
    // Stops inside a byte once the count is reached; the bits left over are padding, and position
    // is already past them.
    for (int shift = 7; shift >= 0 && characters.size() < count; --shift) {
      node = ((byte >> shift) & 1) ? static_cast<size_t>(tree[node]) : node + 1;
      if (node >= tree.size()) {
        buffer.SetPosition(start);
        buffer.MarkFailed();
        return false;
      }
      if (tree[node] < 0) {
        characters.push_back(static_cast<uint8_t>(~tree[node]));
        node = 0;
      }
    }
  }
  buffer.SetPosition(position);
  GameCharsetToUtf8(characters.data(), characters.size(), text);
  return true;
}

uint64_t HuffmanCodec::Compress(ByteBuffer& buffer, const StringBase& text) {
  if (!Ready() && !Load()) return 0;
  ByteBuffer plain;
  const uint64_t plainLength = Utf8Length(text.Data(), text.Length());
  plain.Resize(plainLength);
  plain.WriteGameString(text.Data(), text.Length());
  uint64_t n = plainLength - 1;  // without the terminator
  // With this cap n + 0x8000 is at most 0xFFFF and fits two bytes; 200 is written as 0x80C8.
  if (n > kMaxTextLength) n = kMaxTextLength;
  const uint8_t* characters = plain.Data();
  uint64_t bits = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (characters[i] < lengths.size()) bits += lengths[characters[i]];
  }
  const uint64_t lengthBytes = n < 128 ? 1 : 2;
  const uint64_t total = lengthBytes + (bits + 7) / 8;
  if (buffer.Remaining() < total || buffer.Failed()) {
    buffer.MarkFailed();
    return 0;
  }
  if (n < 128) {
    buffer.WriteUInt8(static_cast<uint32_t>(n));
  } else {
    buffer.WriteUInt16(static_cast<uint32_t>(n + 0x8000));
  }
  uint8_t* out = buffer.Data() + buffer.Position();
  // The loop below only sets bits, so old buffer contents must be cleared first.
  std::memset(out, 0, (bits + 7) / 8);
  uint64_t bitPosition = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = characters[i];
    if (c >= lengths.size()) continue;
    const uint32_t length = lengths[c];
    const uint32_t code = codes[c];
    for (uint32_t k = 0; k < length; ++k, ++bitPosition) {
      // Bit position 10 lands in byte 1 under the mask 0x20.
      if ((code >> (31 - k)) & 1u) out[bitPosition >> 3] |= static_cast<uint8_t>(0x80u >> (bitPosition & 7));
    }
  }
  // The code bits went through a raw pointer, so the position has to be advanced by hand.
  buffer.SetPosition(buffer.Position() + (bits + 7) / 8);
  return total;
}

}  // namespace hlx
