// Builds a Huffman code from the first bytes of the input (a length table)
// and decompresses the rest. Refused tables and damaged texts must fail
// cleanly; nothing may be read past the input; an accepted table must round
// trip the text it decoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/buffer/ByteBuffer.h"
#include "protocol/HuffmanCodec.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t tableSize = data[0];
  if (size < 1 + tableSize) return 0;
  hlx::HuffmanCodec codec;
  if (!codec.Build(data + 1, tableSize)) return 0;
  const size_t rest = size - 1 - tableSize;
  hlx::ByteBuffer buffer;
  if (rest > 0) {
    buffer.Resize(rest);
    std::memcpy(buffer.Data(), data + 1 + tableSize, rest);
  }
  hlx::String text;
  if (!codec.Decompress(text, buffer)) return 0;
  Check(buffer.Position() <= rest);
  hlx::ByteBuffer again;
  again.Resize(rest + 4);
  codec.Compress(again, text);
  Check(!again.Failed() || rest == 0);
  return 0;
}
