#include "cache/CacheContainer.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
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

// The output of bzip2 and LZMA grows as the stream yields bytes, up to the
// stated size U: the first allocation is what the payload can plausibly
// hold (a multiple of its length, at least kFirstOutputBytes) and each growth
// doubles, so a few bytes that claim a large U cost only what they decode to,
// while a valid group is grown at most a few times.
constexpr uint64_t kFirstOutputBytes = 16 << 10;
constexpr uint64_t kFirstOutputRatio = 8;

uint64_t FirstOutputSize(uint64_t payloadLength, uint64_t stated) {
  const uint64_t guess = payloadLength > stated / kFirstOutputRatio ? stated : payloadLength * kFirstOutputRatio;
  return std::min(stated, std::max(guess, kFirstOutputBytes));
}

// Grows `output` to `size` bytes, keeping its first `kept` bytes.
bool GrowOutput(ByteBuffer& output, uint64_t size, uint64_t kept) {
  ByteBuffer larger;
  larger.Resize(size);
  if (larger.Data() == nullptr) return false;
  if (kept != 0) std::memcpy(larger.Data(), output.Data(), kept);
  output.Swap(larger);
  return true;
}

uint64_t NextOutputSize(uint64_t current, uint64_t stated) {
  return current > stated / 2 ? stated : current * 2;
}

bool DecompressBzip2(const uint8_t* payload, uint64_t length, ByteBuffer& output, uint64_t outLength) {
  bz_stream stream;
  std::memset(&stream, 0, sizeof stream);
  stream.bzalloc = &BzipAlloc;
  stream.bzfree = &BzipFree;
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(payload));
  stream.avail_in = static_cast<unsigned>(length);
  uint64_t size = output.Capacity();
  uint8_t nothing = 0;  // libbz2 refuses a null output even with nothing to write
  stream.next_out = reinterpret_cast<char*>(output.Data() != nullptr ? output.Data() : &nothing);
  stream.avail_out = static_cast<unsigned>(size);
  int result = BZ_OK;
  uint64_t produced = 0;
  // libbz2 stops when either side runs out; a stream that has not ended once
  // the output holds U bytes is longer than U, one that stops with room
  // left is short.
  while (result == BZ_OK) {
    const unsigned inBefore = stream.avail_in;
    const unsigned outBefore = stream.avail_out;
    result = BZ2_bzDecompress(&stream);
    produced = (uint64_t{stream.total_out_hi32} << 32) | stream.total_out_lo32;
    if (result != BZ_OK) break;
    if (stream.avail_out == 0 && size < outLength) {
      size = NextOutputSize(size, outLength);
      if (!GrowOutput(output, size, produced)) break;
      stream.next_out = reinterpret_cast<char*>(output.Data() + produced);
      stream.avail_out = static_cast<unsigned>(size - produced);
      continue;
    }
    if (stream.avail_in == inBefore && stream.avail_out == outBefore) break;
  }
  BZ2_bzDecompressEnd(&stream);
  return result == BZ_STREAM_END && produced == outLength && size == outLength;
}

bool DecodeLzma(const uint8_t* payload, uint64_t length, ByteBuffer& output, uint64_t outLength) {
  if (length < kLzmaPropertyBytes || payload[0] >= kLzmaPropertiesLimit) return false;
  // The output is the decoder's dictionary: it holds every byte the stream
  // may refer back to, so no second buffer is needed. The stream never
  // wraps around it, so a grown output only moves the dictionary.
  CLzmaDec decoder;
  LzmaDec_Construct(&decoder);
  if (LzmaDec_AllocateProbs(&decoder, payload, static_cast<unsigned>(kLzmaPropertyBytes), &gLzmaAllocator) !=
      SZ_OK) {
    return false;
  }
  uint8_t nothing = 0;
  decoder.dic = output.Data() != nullptr ? output.Data() : &nothing;
  decoder.dicBufSize = static_cast<SizeT>(output.Capacity());
  LzmaDec_Init(&decoder);
  const uint8_t* in = payload + kLzmaPropertyBytes;
  SizeT inLeft = static_cast<SizeT>(length - kLzmaPropertyBytes);
  bool ok = false;
  for (;;) {
    SizeT consumed = inLeft;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;  // the output's length decides, not the status
    const SRes result =
        LzmaDec_DecodeToDic(&decoder, decoder.dicBufSize, in, &consumed, LZMA_FINISH_ANY, &status);
    in += consumed;
    inLeft -= consumed;
    if (result != SZ_OK) break;
    if (decoder.dicPos == decoder.dicBufSize && decoder.dicBufSize < outLength) {
      const uint64_t size = NextOutputSize(decoder.dicBufSize, outLength);
      if (!GrowOutput(output, size, decoder.dicPos)) break;
      decoder.dic = output.Data();
      decoder.dicBufSize = static_cast<SizeT>(size);
      continue;
    }
    // A stream that ends before U bytes is a failure, not a success with
    // undefined bytes.
    ok = decoder.dicPos == outLength && decoder.dicBufSize == outLength;
    break;
  }
  decoder.dic = nullptr;
  LzmaDec_FreeProbs(&decoder, &gLzmaAllocator);
  return ok;
}

}  // namespace

void DecompressContainer(ByteBuffer& output, ByteBuffer& container, uint8_t& failed, uint64_t limit) {
  container.ClearFailure();
  container.SetPosition(0);
  const uint64_t consumed = DecompressContainerBytes(output, container.Data(), container.Capacity(), failed, limit);
  // The position is left after the payload (after the header when the
  // length is past the end); a header cut short fails the buffer.
  container.SetPosition(consumed);
  const uint64_t capacity = container.Capacity();
  if (capacity < 5 || (container.Data()[0] != kCompressionNone && capacity < 9)) container.MarkFailed();
}

uint64_t DecompressContainerBytes(ByteBuffer& output, const uint8_t* data, uint64_t size, uint8_t& failed,
                                  uint64_t limit) {
  failed = 1;
  output.Reset();
  static const uint8_t kContainerNothing = 0;
  ByteRecord header(data != nullptr ? data : &kContainerNothing, data != nullptr ? size : 0);
  const uint8_t compression = header.ReadUInt8();
  const uint64_t length = header.ReadUInt32();
  uint64_t uncompressed = length;
  if (compression != kCompressionNone) uncompressed = header.ReadUInt32();
  if (header.Failed()) return header.Consumed();
  const uint64_t start = header.Consumed();
  if (length > header.Remaining()) return start;
  // The stated size is the peer's word: a few bytes claiming gigabytes must
  // not allocate them.
  if (uncompressed > limit) return start + length;
  if (compression == kCompressionGzip && uncompressed > (length + 1) * kDeflateMaxRatio) return start + length;
  const uint8_t* payload = data + start;
  const uint64_t end = start + length;

  bool ok = false;
  switch (compression) {
    case kCompressionNone:
    case kCompressionBzip2:
    case kCompressionGzip:
    case kCompressionLzma:
      break;
    default:
      return end;
  }
  // The gzip signature is looked at before anything is allocated.
  if (compression == kCompressionGzip && (length < 2 || payload[0] != 0x1F || payload[1] != 0x8B)) return end;
  if (uncompressed != 0) {
    const bool grows = compression == kCompressionBzip2 || compression == kCompressionLzma;
    output.Resize(grows ? FirstOutputSize(length, uncompressed) : uncompressed);
    if (output.Data() == nullptr) return end;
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
      ok = DecompressBzip2(payload, length, output, uncompressed);
      break;
    case kCompressionGzip:
      ok = InflateGzip(payload, length, out, uncompressed);
      break;
    case kCompressionLzma:
      ok = DecodeLzma(payload, length, output, uncompressed);
      break;
  }
  if (!ok) {
    output.Reset();
    return end;
  }
  output.SetPosition(0);
  failed = 0;
  return end;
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
