// CacheContainer: the envelope every archive index and group travels in, its
// decompression and its checksums.
//
// A container is a compression byte, the payload length L, the uncompressed
// length U (absent for uncompressed data), L payload bytes and, on groups, a
// two-byte version trailer. DecompressContainer turns one into its payload;
// CheckContainer runs the update side's checks (CRC-32, Whirlpool digest,
// then decompression) in that order.
//
// Nothing here keeps state between calls: the functions run on the update
// worker and on the disk store's worker at the same time. The caller owns
// the input and output buffers. The LZMA decoder takes its tables from the
// calling thread's block pools (the heap when the thread has none).
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"

namespace hlx {

enum ContainerCompression : uint8_t {
  kCompressionNone = 0,
  kCompressionBzip2 = 1,
  kCompressionGzip = 2,
  kCompressionLzma = 3,
};

inline constexpr uint64_t kContainerTrailerBytes = 2;  // group version trailer
inline constexpr uint64_t kGzipHeaderBytes = 10;
inline constexpr uint64_t kGzipTrailerBytes = 8;
inline constexpr uint64_t kLzmaPropertyBytes = 5;
inline constexpr uint8_t kLzmaPropertiesLimit = 225;  // 9 x 5 x 5 combinations of lc, lp, pb
// The largest container an archive holds, compressed or not: the socket
// reader refuses a longer one, and no payload decompresses to more. A length
// above it fails before anything is sized for it.
inline constexpr uint64_t kMaxContainerBytes = 256ull << 20;
// Deflate writes at most 258 bytes per 2 bits of input.
inline constexpr uint64_t kDeflateMaxRatio = 1032;

// Decompresses the container held in `container` (read from its start; its
// position is left after the payload). On success `output` holds exactly U
// bytes (L for uncompressed data) with its position at 0 and `failed` is 0;
// on any failure `output` is empty and `failed` is 1. Every length is checked
// against the bytes the container holds, and a stream that yields fewer or
// more than U bytes is a failure. A U above `limit` (the archive's bound, or
// less when the caller knows the size to expect), or more than a gzip payload
// of L bytes can inflate to, fails before the output is allocated.
void DecompressContainer(ByteBuffer& output, ByteBuffer& container, uint8_t& failed,
                         uint64_t limit = kMaxContainerBytes);
// The same over `size` bytes at `data` that the caller keeps (a stored row,
// read in place without a copy); answers how many bytes the container took.
uint64_t DecompressContainerBytes(ByteBuffer& output, const uint8_t* data, uint64_t size, uint8_t& failed,
                                  uint64_t limit = kMaxContainerBytes);

// The standard CRC-32 (zlib's), as the signed value the tables carry.
int32_t ContainerCrc32(const uint8_t* data, uint64_t length);

// The bytes the checksums cover: the whole container of an index, all but
// the version trailer of a group (0 when a group is shorter than its trailer).
inline uint64_t ContainerCheckedLength(uint64_t length, bool group) {
  if (!group) return length;
  return length >= kContainerTrailerBytes ? length - kContainerTrailerBytes : 0;
}

enum class ContainerCheck : uint8_t {
  kOk = 0,
  kCrcFailure = 1,
  kDigestFailure = 2,
  kDecompressFailure = 3,
};

// The checks of a downloaded container, in order: the CRC-32 of the checked
// bytes must equal `expectedCrc`; when `digest` is given (64 bytes), their
// Whirlpool digest must equal it; then the container must decompress into
// `output`. The version trailer is never checked.
ContainerCheck CheckContainer(ByteBuffer& container, bool group, int32_t expectedCrc, const uint8_t* digest,
                              ByteBuffer& output);

}  // namespace hlx
