/*
 * Turns untrusted texture files into TextureData records. Each decoder follows the same path: read
 * the counts, check them against the limits and the bytes left in the buffer, fill a local
 * ByteArray, and hand it over with Assign as the last step. Because `out` is touched only after
 * every check has passed, a failed decode leaves the caller's record as it was, though the
 * reader's position may have moved. The uncompressed and DDS decoders copy one block, while the
 * KTX decoder walks its container twice, first for the shape and then for the levels.
 */
#include "render/texfiles/TextureFile.h"

#include <cstring>
#include <utility>

namespace hlx {
namespace {

// The next n bytes of the file, or null (the buffer failed) when fewer remain.
const uint8_t* TakeBytes(ByteBuffer& file, uint64_t n) {
  // The count is compared with the bytes left before any pointer is formed, so a huge n from the
  // file cannot wrap the position.
  if (file.Failed() || n > static_cast<uint64_t>(file.Readable())) {
    file.MarkFailed();
    return nullptr;
  }
  const uint8_t* p = file.Data() + file.Position();
  file.SetPosition(file.Position() + n);
  return p;
}

// Answers 0 when the bytes run out, which is also a legal value, so callers must ask Failed()
// before they use it.
uint32_t ReadLe32(ByteBuffer& file) {
  const uint8_t* p = TakeBytes(file, 4);
  return p ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24) : 0;
}

uint32_t Le32At(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Compared as signed 64-bit numbers: a size above 0x7FFFFFFF stays large instead of turning
// negative, and a limit of 0 or less refuses every size.
bool SizeFits(uint32_t size, const TextureFileLimits& limits) {
  return size >= 1 && static_cast<int64_t>(size) <= static_cast<int64_t>(limits.maxTextureSize);
}

// The largest dimension sets how many levels a chain can have.
bool LevelsFit(uint32_t levels, uint32_t width, uint32_t height) {
  return levels >= 1 && levels <= MaxLevelsForWidth(width > height ? width : height);
}

// The fields of one KTX image header that the loader uses.
struct KtxHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 0;
  uint32_t keyValueBytes = 0;
};

// On success the reader stands just past the 64 header bytes, at the key/value data. On failure
// `header` may be partly filled and must not be used.
bool ReadKtxHeader(ByteBuffer& file, uint64_t imageLength, const TextureFileLimits& limits, KtxHeader& header) {
  if (imageLength < kKtxHeaderBytes) return false;
  const uint8_t* p = TakeBytes(file, kKtxHeaderBytes);
  if (p == nullptr) return false;
  if (std::memcmp(p, kKtxIdentifier, sizeof kKtxIdentifier) != 0) return false;
  if (Le32At(p + 12) != kKtxEndianness) return false;
  header.width = Le32At(p + 36);
  header.height = Le32At(p + 40);
  header.levels = Le32At(p + 56);
  header.keyValueBytes = Le32At(p + 60);
  if (!SizeFits(header.width, limits) || !SizeFits(header.height, limits)) return false;
  if (!LevelsFit(header.levels, header.width, header.height)) return false;
  // Key/value data and one 4-byte size per level must fit in the image.
  return uint64_t{header.keyValueBytes} + 4ull * header.levels <= imageLength - kKtxHeaderBytes;
}

}  // namespace

void TextureData::Clear() {
  pixels.Resize(0);
  byteSize = 0;
  levelCount = 0;
  width = 0;
  height = 0;
}

void TextureData::Assign(ByteArray&& bytes, uint32_t levels, uint32_t w, uint32_t h) {
  pixels = std::move(bytes);
  // The count is read from `pixels` after the move, since `bytes` has given its storage away. The
  // narrowing loses nothing because the decoders keep their sizes within 32 bits.
  byteSize = static_cast<uint32_t>(pixels.count());
  levelCount = levels;
  width = w;
  height = h;
}

// Counts the halvings until the width reaches 0: 256 gives 9 levels (256 down to 1), and 0 gives
// none.
uint32_t MaxLevelsForWidth(uint32_t width) {
  uint32_t levels = 0;
  while (width != 0) {
    ++levels;
    width >>= 1;
  }
  return levels;
}

uint64_t UncompressedChainBytes(uint32_t width, uint32_t levels, uint32_t faces) {
  uint64_t texels = 0;
  // A shift of a 32-bit value by 32 or more is undefined, hence the second bound. Width 4 with 3
  // levels sums 16 + 4 + 1 = 21 texels, so 84 bytes, or 504 for six faces.
  for (uint32_t level = 0; level < levels && level < 32; ++level) {
    const uint64_t w = width >> level;
    texels += w * w;
  }
  return texels * 4 * faces;
}

bool DecodeUncompressedTexture(ByteBuffer& file, const TextureKind& kind, const TextureFileLimits& limits,
                               TextureData& out) {
  // Kinds are told apart by address, so a copy of kTexture2D is refused even though its value is
  // equal.
  if (&kind != &kTexture2D && &kind != &kTextureCube) return false;
  const uint32_t levels = file.ReadUInt8();
  const uint32_t width = file.ReadUInt32();
  const uint32_t height = file.ReadUInt32();
  if (file.Failed()) return false;
  if (!SizeFits(width, limits) || height != width || !LevelsFit(levels, width, height)) return false;
  const uint64_t size = UncompressedChainBytes(width, levels, &kind == &kTextureCube ? kCubeFaces : 1);
  // byteSize holds 32 bits. One 16384 x 16384 level takes 1 GiB and passes, but six such faces
  // take 6 GiB and are refused here.
  if (size > 0xFFFFFFFFull) return false;
  const uint8_t* texels = TakeBytes(file, size);
  if (texels == nullptr) return false;
  ByteArray bytes;
  bytes.Resize(size);
  std::memcpy(bytes.data(), texels, size);
  out.Assign(std::move(bytes), levels, width, height);
  return true;
}

bool DecodeDdsTexture(ByteBuffer& file, const TextureFileLimits& limits, TextureData& out) {
  const uint32_t count = file.ReadUInt8();
  const uint64_t length = file.ReadUInt32();
  if (file.Failed() || count == 0 || length < kDdsHeaderBytes) return false;
  // Takes the whole image in one go, so the fixed header offsets below need no further bounds
  // check; the length is already known to be at least 128.
  const uint8_t* image = TakeBytes(file, length);
  if (image == nullptr) return false;
  if (Le32At(image) != kDdsMagic) return false;
  // The DDS header stores the height before the width.
  const uint32_t height = Le32At(image + 12);
  const uint32_t width = Le32At(image + 16);
  uint32_t levels = Le32At(image + 28);
  if (levels == 0) levels = 1;
  if (!SizeFits(width, limits) || !SizeFits(height, limits) || !LevelsFit(levels, width, height)) return false;
  const uint64_t size = length - kDdsHeaderBytes;
  ByteArray bytes;
  bytes.Resize(size);
  // An image of exactly 128 bytes has no pixel data, and the copy is skipped.
  if (size != 0) std::memcpy(bytes.data(), image + kDdsHeaderBytes, size);
  out.Assign(std::move(bytes), levels, width, height);
  return true;
}

bool DecodeKtxTexture(ByteBuffer& file, const TextureFileLimits& limits, TextureData& out) {
  const uint32_t count = file.ReadUInt8();
  if (file.Failed()) return false;
  if (count == 0) {
    out.Clear();
    return true;
  }
  // Image 0 sets the shape every image must share.
  const uint64_t firstLength = file.ReadUInt32();
  if (file.Failed() || firstLength > static_cast<uint64_t>(file.Readable())) return false;
  const uint64_t firstStart = file.Position();
  const uint64_t available = static_cast<uint64_t>(file.Readable());
  KtxHeader first;
  if (!ReadKtxHeader(file, firstLength, limits, first)) return false;
  // Cannot go below zero: ReadKtxHeader has checked that the key/value data and the level sizes
  // fit. An image of 65604 bytes with one level and no key/value data leaves 65604 - 64 - 4 =
  // 65536.
  const uint64_t perImage = firstLength - kKtxHeaderBytes - first.keyValueBytes - 4ull * first.levels;
  const uint64_t total = perImage * count;
  // Every image is at least as long as its level data, so the container
  // must hold `total` bytes: checked before anything is allocated.
  if (total > 0xFFFFFFFFull || total > available) return false;
  ByteArray bytes;
  bytes.Resize(total);
  uint64_t written = 0;
  // Back to the start of image 0, so that the loop treats it like the others. Its length field
  // lies before this point, which is why the loop reuses firstLength for it.
  file.SetPosition(firstStart);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t length = i == 0 ? firstLength : uint64_t{file.ReadUInt32()};
    if (file.Failed() || length > static_cast<uint64_t>(file.Readable())) return false;
    const uint64_t start = file.Position();
    KtxHeader header;
    if (!ReadKtxHeader(file, length, limits, header)) return false;
    if (header.width != first.width || header.height != first.height || header.levels != first.levels ||
        header.keyValueBytes != first.keyValueBytes) {
      return false;
    }
    if (TakeBytes(file, header.keyValueBytes) == nullptr) return false;
    for (uint32_t level = 0; level < header.levels; ++level) {
      const uint64_t levelBytes = ReadLe32(file);
      // A level must end inside its own image and fit in what is left of the output; the second
      // limit keeps the copy below within `bytes`.
      if (file.Failed() || file.Position() + levelBytes > start + length || levelBytes > total - written) return false;
      const uint8_t* data = TakeBytes(file, levelBytes);
      if (data == nullptr) return false;
      if (levelBytes != 0) std::memcpy(bytes.data() + written, data, levelBytes);
      written += levelBytes;
    }
    // Moves to the image's declared end, so bytes left after its last level are not taken for the
    // next image's length.
    file.SetPosition(start + length);
  }
  // A shortfall would leave the tail of the pixels without data from the file.
  if (written != total) return false;
  out.Assign(std::move(bytes), first.levels, first.width, first.height);
  return true;
}

bool SpriteFileImageDecoder::Decode(ByteBuffer& file, Image& image) {
  Image decoded;
  // Loads into a local image, so the caller's picture survives a file that fails or holds nothing.
  if (!Image::Load(decoded, file) || decoded.IsEmpty()) return false;
  image = std::move(decoded);
  return true;
}

}  // namespace hlx
