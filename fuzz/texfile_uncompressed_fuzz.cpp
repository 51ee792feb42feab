// Feeds arbitrary bytes to the uncompressed texture decoder (see
// TextureFileFuzz.h): the first byte's low bit picks kind 0 or 1, the file
// follows it.
#include "TextureFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const hlx::TextureKind& kind = hlx::kTextureKinds[data[0] % 2];
  return FuzzTextureFile(data, size, 1, [&kind](hlx::ByteBuffer& file, const hlx::TextureFileLimits& limits,
                                               hlx::TextureData& out) {
    return hlx::DecodeUncompressedTexture(file, kind, limits, out);
  });
}
