// Feeds arbitrary bytes to the KTX container decoder (see TextureFileFuzz.h).
#include "TextureFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzTextureFile(data, size, 0, [](hlx::ByteBuffer& file, const hlx::TextureFileLimits& limits,
                                          hlx::TextureData& out) { return hlx::DecodeKtxTexture(file, limits, out); });
}
