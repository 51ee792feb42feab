// Feeds arbitrary bytes to group unpacking (the first two bytes give the file
// count) and to the image-set conversion. An unpacked group's offsets always
// lie inside it and every file copies out; a conversion either succeeds
// whole or leaves nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cache/GroupUnpack.h"
#include "cache/ImageSet.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t fileCount = (uint32_t{data[0]} << 8) | data[1];
  hlx::ByteBuffer group;
  if (hlx::UnpackGroup(group, data + 2, size - 2, fileCount)) {
    Check(group.Capacity() >= hlx::UnpackedHeaderBytes(fileCount));
    uint64_t total = 0;
    hlx::ByteBuffer file;
    for (uint32_t j = 0; j < fileCount; ++j) {
      Check(hlx::UnpackedGroup::CopyFile(file, group, j));
      total += file.Capacity();
    }
    Check(total + hlx::UnpackedHeaderBytes(fileCount) == group.Capacity());
    Check(!hlx::UnpackedGroup::CopyFile(file, group, fileCount));
  } else {
    Check(group.Capacity() == 0);
  }

  hlx::ByteBuffer images;
  images.Resize(size - 2);
  if (size > 2) std::memcpy(images.Data(), data + 2, size - 2);
  if (!hlx::ConvertImageSet(images)) Check(images.Capacity() == 0);
  return 0;
}
