#include "cache/GroupUnpack.h"

#include <cstring>
#include <vector>

namespace hlx {

namespace {

uint32_t LoadUInt32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool UnpackGroup(ByteBuffer& output, const uint8_t* payload, uint64_t length, uint32_t fileCount) {
  output.Reset();
  if (length == 0) return false;
  const uint64_t chunks = payload[length - 1];
  const uint64_t tableBytes = chunks * fileCount * 4;
  if (tableBytes > length - 1) return false;
  const uint64_t tableStart = length - 1 - tableBytes;

  // Pass 1: the file sizes, summed over the chunks; the data they describe
  // must lie before the size table.
  std::vector<uint64_t> sizes(fileCount, 0);
  uint64_t dataBytes = 0;
  const uint8_t* table = payload + tableStart;
  for (uint64_t c = 0; c < chunks; ++c) {
    uint32_t running = 0;
    for (uint32_t j = 0; j < fileCount; ++j, table += 4) {
      running += LoadUInt32(table);
      sizes[j] += running;
      dataBytes += running;
    }
  }
  const uint64_t header = UnpackedHeaderBytes(fileCount);
  if (dataBytes > tableStart || header + dataBytes > 0xFFFFFFFFu) return false;

  output.Resize(header + dataBytes);
  if (output.Data() == nullptr && header + dataBytes != 0) return false;
  output.SetPosition(0);
  output.WriteUInt8(1);
  std::vector<uint64_t> writeAt(fileCount);
  uint64_t offset = header;
  for (uint32_t j = 0; j < fileCount; ++j) {
    output.WriteUInt32(static_cast<uint32_t>(offset));
    writeAt[j] = offset;
    offset += sizes[j];
  }
  output.WriteUInt32(static_cast<uint32_t>(offset));

  // Pass 2: copy each file's share of each chunk to its place.
  table = payload + tableStart;
  uint64_t readAt = 0;
  uint8_t* out = output.Data();
  for (uint64_t c = 0; c < chunks; ++c) {
    uint32_t running = 0;
    for (uint32_t j = 0; j < fileCount; ++j, table += 4) {
      running += LoadUInt32(table);
      if (running == 0) continue;
      std::memcpy(out + writeAt[j], payload + readAt, running);
      writeAt[j] += running;
      readAt += running;
    }
  }
  output.SetPosition(0);
  return true;
}

bool UnpackedGroup::FileBounds(const ByteBuffer& group, uint32_t index, uint32_t& start, uint32_t& end) {
  // The layout keeps no file count, but its first offset is where the files
  // start, just past the n + 1 offsets: a position at or past n would read
  // the first file's bytes as its end.
  if (group.Capacity() < 5) return false;
  const uint32_t first = LoadUInt32(group.Data() + 1);
  if (first < 5 || (first - 5) % 4 != 0 || index >= (first - 5) / 4) return false;
  const uint64_t at = 1 + 4 * uint64_t{index};
  if (at + 8 > group.Capacity()) return false;
  start = LoadUInt32(group.Data() + at);
  end = LoadUInt32(group.Data() + at + 4);
  return start <= end && end <= group.Capacity();
}

bool UnpackedGroup::CopyFile(ByteBuffer& output, const ByteBuffer& group, uint32_t index) {
  output.Reset();
  uint32_t start = 0;
  uint32_t end = 0;
  if (!FileBounds(group, index, start, end)) return false;
  if (end > start) {
    output.Resize(end - start);
    std::memcpy(output.Data(), group.Data() + start, end - start);
  }
  output.SetPosition(0);
  return true;
}

}  // namespace hlx
