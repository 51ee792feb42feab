// TextureFile: the texture files of the cache archives and the record they
// decode into.
//
// Three stored formats reach the texture manager as file 0 of a group:
// uncompressed RGBA mip chains (a 9-byte header: level count, width, height),
// and DDS and KTX images wrapped in a small container (an image count, then
// per image a 32-bit length and the image file). Each decoder reads one
// file's bytes through the bounded reader and fills a TextureData: the levels
// back to back, largest first, faces of a cube one after another.
//
// The files are downloaded data, so every decoder checks before it
// allocates: level counts between 1 and the count the width allows, widths
// and heights between 1 and the device's maximum texture size, every length
// against the bytes that are really there (sizes kept in 64 bits), the DDS
// magic and the KTX identifier and byte order. A file that fails any check
// leaves the record untouched and answers false; a decoded file replaces
// whatever the record held.
//
// TextureData owns its pixels (heap bytes, freed with the record). The
// decoders are pure functions of their input and may run on any thread.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/ByteArray.h"
#include "core/image/Image.h"

namespace hlx {

// What a file holds; constant objects compared by address.
struct TextureKind {
  int32_t value;
};
inline constexpr TextureKind kTextureKinds[3] = {{0}, {1}, {2}};
inline constexpr const TextureKind& kTexture2D = kTextureKinds[0];
inline constexpr const TextureKind& kTextureCube = kTextureKinds[1];
inline constexpr const TextureKind& kTextureEncodedImage = kTextureKinds[2];
inline constexpr int32_t kCubeFaces = 6;

struct TextureData {
  ByteArray pixels;         // levels back to back, largest first
  uint32_t byteSize = 0;    // bytes in pixels
  uint32_t levelCount = 0;  // per image (per face of a cube)
  uint32_t width = 0;       // of level 0
  uint32_t height = 0;

  bool IsEmpty() const { return byteSize == 0; }
  void Clear();
  // Takes over `bytes` (byteSize = its count).
  void Assign(ByteArray&& bytes, uint32_t levels, uint32_t w, uint32_t h);
};

// Limits every decoder applies.
struct TextureFileLimits {
  int32_t maxTextureSize = 16384;  // the device's maximum width and height
};

inline constexpr uint64_t kUncompressedHeaderBytes = 9;
inline constexpr uint64_t kDdsHeaderBytes = 128;  // magic and header
inline constexpr uint64_t kKtxHeaderBytes = 64;
inline constexpr uint32_t kDdsMagic = 0x20534444;         // "DDS " read little-endian
inline constexpr uint32_t kKtxEndianness = 0x04030201;
inline constexpr uint8_t kKtxIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};

// The most levels a chain of square levels of this width can hold.
uint32_t MaxLevelsForWidth(uint32_t width);
// Bytes of an uncompressed chain: 4 x (W^2 + (W/2)^2 + ...) over `levels`
// square levels sized by the width alone, times the faces.
uint64_t UncompressedChainBytes(uint32_t width, uint32_t levels, uint32_t faces);

// An uncompressed file of kind 0 (one image) or 1 (six faces). Refuses a
// height other than the width: the levels are sized by the width alone, so
// the pixels of any other height would be read with the wrong shape.
bool DecodeUncompressedTexture(ByteBuffer& file, const TextureKind& kind, const TextureFileLimits& limits,
                               TextureData& out);
// A DDS container: image 0 only, pixels = everything after its 128-byte
// header. A mip count of 0 (the count left out) means one level.
bool DecodeDdsTexture(ByteBuffer& file, const TextureFileLimits& limits, TextureData& out);
// A KTX container: every image's levels, in container order. Every image
// must have the size, level count and header room of image 0. A container
// of no images decodes to an empty record.
bool DecodeKtxTexture(ByteBuffer& file, const TextureFileLimits& limits, TextureData& out);

// Decodes a picture of the image archive (textures of kind 2 and sprites);
// the layer that knows the image format implements it and registers it with
// the texture manager. Without one, such files fail their request.
class EncodedImageDecoder {
 public:
  virtual ~EncodedImageDecoder() = default;
  // False for a file that does not decode.
  virtual bool Decode(ByteBuffer& file, Image& image) = 0;
};

// The client's pictures of the image archive are sprite files: each decodes
// to the first image of its set (Image::Load). A file that holds no image
// does not decode.
class SpriteFileImageDecoder final : public EncodedImageDecoder {
 public:
  bool Decode(ByteBuffer& file, Image& image) override;
};

}  // namespace hlx
