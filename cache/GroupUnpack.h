// Group unpacking: a multi-file group arrives chunked (the files' bytes
// interleaved chunk by chunk, a size table and a chunk count at the end) and
// is kept unpacked (the byte 1, n + 1 offsets from the buffer's start, then
// the files one after another). A one-file group is never unpacked: its
// payload is the file.
//
// UnpackGroup reads the payload through bounds checks: a size table that
// does not fit, or chunk sizes that add up to more data than the payload
// holds, reject the group with an empty output. Both functions touch only
// their arguments and run on any thread.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

// Offsets of the unpacked layout are 32-bit: a group holds less than 4 GiB.
inline uint64_t UnpackedHeaderBytes(uint32_t fileCount) { return 5 + 4 * uint64_t{fileCount}; }

// Turns the chunked payload of a group of `fileCount` files into the
// unpacked layout in `output` (position 0). False, with an empty output, for
// a malformed payload.
bool UnpackGroup(ByteBuffer& output, const uint8_t* payload, uint64_t length, uint32_t fileCount);

struct UnpackedGroup {
  // Copies file position `index` of an unpacked group into `output`, its
  // position at 0. False, with an empty output, when the group's offsets for
  // that position do not lie inside the group.
  static bool CopyFile(ByteBuffer& output, const ByteBuffer& group, uint32_t index);
  // The bounds of file position `index`; false when they are not inside the
  // group, or the group holds no file at that position.
  static bool FileBounds(const ByteBuffer& group, uint32_t index, uint32_t& start, uint32_t& end);
};

}  // namespace hlx
