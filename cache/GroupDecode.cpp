#include "cache/GroupDecode.h"

#include "cache/CacheContainer.h"
#include "cache/GroupUnpack.h"
#include "cache/ImageSet.h"

namespace hlx {

bool DecodeGroupContainer(ByteBuffer& container, uint32_t fileCount, int32_t kind, ByteBuffer& decoded) {
  uint8_t failed = 1;
  DecompressContainer(decoded, container, failed);
  if (failed) return false;
  if (fileCount != 1) {
    ByteBuffer unpacked;
    if (!UnpackGroup(unpacked, decoded.Data(), decoded.Capacity(), fileCount)) {
      decoded.Reset();
      return false;
    }
    decoded = std::move(unpacked);
  }
  if (kind == kImageArchiveKind && !ConvertImageSet(decoded)) return false;
  decoded.SetPosition(0);
  return true;
}

}  // namespace hlx
