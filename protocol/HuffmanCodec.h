// HuffmanCodec: the fixed Huffman code of chat texts, built from the cache
// file "huffman" (one code length per character of the game character set).
//
// The client init creates one codec and asks it to load; while the file is
// not available every Compress and Decompress tries again. The codec owns
// its tables; its source (the cache) is not owned.
//
// Bounds: a length table is refused when it has more than 256 entries, a
// length above 32, no code at all, or lengths that do not form a prefix
// code. Decompress reads only the buffer's bytes and fails (text unchanged,
// position unchanged) when they run out before the count; Compress truncates
// texts at 32767 characters and writes nothing when the buffer lacks room.
// Characters without a code add no bits but are counted in the length, as
// the receiving side expects. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/String.h"

namespace hlx {

class ByteBuffer;

// Where the code lengths come from; the cache implements it.
class HuffmanSource {
 public:
  virtual ~HuffmanSource() = default;
  // The file's bytes; false while the file is not available.
  virtual bool FetchLengths(std::vector<uint8_t>& out) = 0;
};

class HuffmanCodec {
 public:
  static constexpr const char* kGroupName = "huffman";
  static constexpr int32_t kArchive = 10;
  static constexpr uint32_t kMaxSymbols = 256;
  static constexpr uint32_t kMaxCodeLength = 32;
  static constexpr uint32_t kMaxTextLength = 32767;  // the longest count the length field holds

  HuffmanCodec() = default;
  explicit HuffmanCodec(HuffmanSource* source) : source(source) {}

  // Builds the tables from the source; false while it has no file, or when
  // the file is refused (the tables stay empty, and Refused tells it apart:
  // such a table never builds, so waiting for it is pointless).
  bool Load();
  bool Refused() const { return refused; }
  // Builds the tables from a length table; false (tables empty) when refused.
  bool Build(const uint8_t* lengthBytes, uint64_t count);
  bool Ready() const { return !codes.empty(); }

  // Reads one compressed text at the buffer's position into text (UTF-8).
  bool Decompress(String& text, ByteBuffer& buffer);
  // Writes the text compressed at the buffer's position; the bytes written,
  // length included, or 0 when the tables cannot be built or there is no room.
  uint64_t Compress(ByteBuffer& buffer, const StringBase& text);

  const std::vector<uint32_t>& Codes() const { return codes; }
  const std::vector<uint32_t>& Lengths() const { return lengths; }

 private:
  HuffmanSource* source = nullptr;
  bool refused = false;  // the last length table fetched was refused
  std::vector<uint32_t> codes;    // left-aligned: the first bit is bit 31
  std::vector<uint32_t> lengths;  // 0: no code
  std::vector<int32_t> tree;      // node k: 0-child k + 1, 1-child tree[k]; a leaf holds NOT symbol
};

}  // namespace hlx
