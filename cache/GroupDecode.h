// DecodeGroupContainer: a verified group container to the form the cache
// keeps -- decompressed, unpacked when the group holds several files, and
// converted to pixels for the image archive. The update side calls it for
// every downloaded group, the disk store for groups it keeps as downloaded.
// Stateless; any thread.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

inline constexpr int32_t kImageArchiveKind = 3;

// False, with an empty output, when any step fails.
bool DecodeGroupContainer(ByteBuffer& container, uint32_t fileCount, int32_t kind, ByteBuffer& decoded);
// The same over a container the caller keeps elsewhere (a stored row read in
// place); the bytes are only read.
bool DecodeGroupContainerBytes(const uint8_t* data, uint64_t size, uint32_t fileCount, int32_t kind,
                               ByteBuffer& decoded);

}  // namespace hlx
