/*
 * Decompresses a container, from a buffer or from raw bytes, and passes the result through one
 * shared finishing step that unpacks and converts it. Success leaves the result at position 0.
 */
#include "cache/GroupDecode.h"

#include "cache/CacheContainer.h"
#include "cache/GroupUnpack.h"
#include "cache/ImageSet.h"

namespace hlx {

namespace {

// Everything after decompression: unpacking and the image conversion.
bool FinishGroupDecode(uint32_t fileCount, int32_t kind, ByteBuffer& decoded) {
  if (fileCount != 1) {
    // UnpackGroup resets its output before it reads the payload, so it cannot work in place and
    // needs a second buffer.
    ByteBuffer unpacked;
    if (!UnpackGroup(unpacked, decoded.Data(), decoded.Capacity(), fileCount)) {
      decoded.Reset();
      return false;
    }
    decoded = std::move(unpacked);
  }
  if (kind == kImageArchiveKind && !ConvertImageSet(decoded)) return false;
  // ConvertImageSet leaves the position at the end of the pixels; readers start at the front.
  decoded.SetPosition(0);
  return true;
}

}  // namespace

bool DecodeGroupContainer(ByteBuffer& container, uint32_t fileCount, int32_t kind, ByteBuffer& decoded) {
  // Starts as failed, so only an explicit success from the decompression lets the group through.
  uint8_t failed = 1;
  DecompressContainer(decoded, container, failed);
  if (failed) return false;
  return FinishGroupDecode(fileCount, kind, decoded);
}

bool DecodeGroupContainerBytes(const uint8_t* data, uint64_t size, uint32_t fileCount, int32_t kind,
                               ByteBuffer& decoded) {
  uint8_t failed = 1;
  DecompressContainerBytes(decoded, data, size, failed);
  if (failed) return false;
  return FinishGroupDecode(fileCount, kind, decoded);
}

}  // namespace hlx
