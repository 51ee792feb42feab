#include "cache/CacheContainer.h"

#include <bzlib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/hash/Whirlpool.h"
#include "core/memory/BlockAllocator.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace hlx {

namespace {

void* BzipAlloc(void* opaque, int count, int size) {
  return std::malloc(static_cast<size_t>(count) * static_cast<size_t>(size));
}

void BzipFree(void* opaque, void* address) {
  if (address != nullptr) std::free(address);
}

void* LzmaAlloc(void* allocator, size_t size) { return size == 0 ? nullptr : AllocateBlock(size); }

void LzmaFree(void* allocator, void* address) {
  if (address != nullptr) BlockFree(address);
}

ISzAlloc gLzmaAllocator = {&LzmaAlloc, &LzmaFree};

// Raw deflate between a 10-byte gzip header and its 8-byte trailer; the
// trailer is not checked, but the data must end exactly before it.
bool InflateGzip(const uint8_t* payload, uint64_t length, uint8_t* out, uint64_t outLength) {
  if (length < kGzipHeaderBytes + kGzipTrailerBytes) return false;
  if (payload[0] != 0x1F || payload[1] != 0x8B) return false;
  const uint64_t deflateBytes = length - kGzipHeaderBytes - kGzipTrailerBytes;
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(payload + kGzipHeaderBytes);
  stream.avail_in = static_cast<uInt>(deflateBytes);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(outLength);
  const int result = inflate(&stream, Z_FINISH);
  const bool ok = result == Z_STREAM_END && stream.total_in == deflateBytes && stream.total_out == outLength;
  inflateEnd(&stream);
  return ok;
}

bool DecompressBzip2(const uint8_t* payload, uint64_t length, uint8_t* out, uint64_t outLength) {
  bz_stream stream;
  std::memset(&stream, 0, sizeof stream);
  stream.bzalloc = &BzipAlloc;
  stream.bzfree = &BzipFree;
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(payload));
  stream.avail_in = static_cast<unsigned>(length);
  stream.next_out = reinterpret_cast<char*>(out);
  stream.avail_out = static_cast<unsigned>(outLength);
  int result = BZ_OK;
  // libbz2 stops when either side runs out; a stream that has not ended by
  // then is short or longer than U.
  while (result == BZ_OK) {
    const unsigned inBefore = stream.avail_in;
    const unsigned outBefore = stream.avail_out;
    result = BZ2_bzDecompress(&stream);
    if (result == BZ_OK && stream.avail_in == inBefore && stream.avail_out == outBefore) break;
  }
  const uint64_t produced = (uint64_t{stream.total_out_hi32} << 32) | stream.total_out_lo32;
  BZ2_bzDecompressEnd(&stream);
  return result == BZ_STREAM_END && produced == outLength;
}

bool DecodeLzma(const uint8_t* payload, uint64_t length, uint8_t* out, uint64_t outLength) {
  if (length < kLzmaPropertyBytes || payload[0] >= kLzmaPropertiesLimit) return false;
  // The output is the decoder's dictionary: it holds every byte the stream
  // may refer back to, so no second buffer of the stated size is needed.
  SizeT produced = static_cast<SizeT>(outLength);
  SizeT consumed = static_cast<SizeT>(length - kLzmaPropertyBytes);
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  const SRes result = LzmaDecode(out, &produced, payload + kLzmaPropertyBytes, &consumed, payload,
                                 static_cast<unsigned>(kLzmaPropertyBytes), LZMA_FINISH_ANY, &status,
                                 &gLzmaAllocator);
  // A stream that ends before U bytes is a failure, not a success with
  // undefined bytes.
  return result == SZ_OK && produced == outLength;
}

}  // namespace

void DecompressContainer(ByteBuffer& output, ByteBuffer& container, uint8_t& failed, uint64_t limit) {
  failed = 1;
  output.Reset();
  container.ClearFailure();
  container.SetPosition(0);
  const uint8_t compression = container.ReadUInt8();
  const uint64_t length = container.ReadUInt32();
  uint64_t uncompressed = length;
  if (compression != kCompressionNone) uncompressed = container.ReadUInt32();
  if (container.Failed() || length > container.Remaining()) return;
  // The stated size is the peer's word: a few bytes claiming gigabytes must
  // not allocate them.
  if (uncompressed > limit) return;
  if (compression == kCompressionGzip && uncompressed > (length + 1) * kDeflateMaxRatio) return;
  const uint8_t* payload = container.Data() + container.Position();
  container.SetPosition(container.Position() + length);

  bool ok = false;
  switch (compression) {
    case kCompressionNone:
    case kCompressionBzip2:
    case kCompressionGzip:
    case kCompressionLzma:
      break;
    default:
      return;
  }
  // The gzip signature is looked at before anything is allocated.
  if (compression == kCompressionGzip && (length < 2 || payload[0] != 0x1F || payload[1] != 0x8B)) return;
  if (uncompressed != 0) {
    output.Resize(uncompressed);
    if (output.Data() == nullptr) return;
  }
  // An empty file still decompresses: the decoders refuse a null output
  // pointer even when there is nothing to write.
  uint8_t nothing = 0;
  uint8_t* out = output.Data() != nullptr ? output.Data() : &nothing;
  switch (compression) {
    case kCompressionNone:
      if (length != 0) std::memcpy(out, payload, length);
      ok = true;
      break;
    case kCompressionBzip2:
      ok = DecompressBzip2(payload, length, out, uncompressed);
      break;
    case kCompressionGzip:
      ok = InflateGzip(payload, length, out, uncompressed);
      break;
    case kCompressionLzma:
      ok = DecodeLzma(payload, length, out, uncompressed);
      break;
  }
  if (!ok) {
    output.Reset();
    return;
  }
  output.SetPosition(0);
  failed = 0;
}

int32_t ContainerCrc32(const uint8_t* data, uint64_t length) {
  const uLong crc = crc32_z(0L, data, static_cast<z_size_t>(length));
  return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

ContainerCheck CheckContainer(ByteBuffer& container, bool group, int32_t expectedCrc, const uint8_t* digest,
                              ByteBuffer& output) {
  output.Reset();
  const uint64_t checked = ContainerCheckedLength(container.Capacity(), group);
  if (ContainerCrc32(container.Data(), checked) != expectedCrc) return ContainerCheck::kCrcFailure;
  if (digest != nullptr) {
    uint8_t actual[kWhirlpoolDigestBytes];
    WhirlpoolDigest(container.Data(), checked, actual);
    if (std::memcmp(actual, digest, kWhirlpoolDigestBytes) != 0) return ContainerCheck::kDigestFailure;
  }
  uint8_t failed = 1;
  DecompressContainer(output, container, failed);
  return failed ? ContainerCheck::kDecompressFailure : ContainerCheck::kOk;
}

}  // namespace hlx
