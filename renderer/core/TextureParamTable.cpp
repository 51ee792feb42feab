/*
 * Turns the texture parameter archive into a table indexed by record position. LoadIfReady can be
 * called repeatedly: it fetches the records, decodes each one on its own and hands the batch to
 * Publish. One malformed record leaves the others usable.
 */
#include "renderer/core/TextureParamTable.h"

#include "core/buffer/ByteBuffer.h"
#include "renderer/core/DefinitionArchiveRecords.h"

namespace hlx {
namespace {

constexpr uint8_t kLastCode = 5;

// Accepts codes 0 to 5; on failure `out` keeps its earlier value.
bool ReadCode(ByteBuffer& buffer, uint8_t& out) {
  const uint8_t code = buffer.ReadUInt8();
  if (buffer.Failed() || code > kLastCode) return false;
  out = code;
  return true;
}

}  // namespace

bool DecodeTextureParamRecord(ByteBuffer& buffer, TextureParams& out) {
  // Every opcode takes at least one byte, so the loop ends with the buffer.
  for (;;) {
    const uint8_t opcode = buffer.ReadUInt8();
    if (buffer.Failed()) return false;
    switch (opcode) {
      case 0:
        return true;
      case 1: {
        const uint16_t id = buffer.ReadUInt16();
        out.id = id == 0xFFFF ? -1 : id;
        break;
      }
      case 2: {
        const uint16_t w = buffer.ReadUInt16();
        const uint16_t h = buffer.ReadUInt16();
        // Sizes are stored less one, so 255 means 256; widening first lets 65535 become 65536.
        out.width = int32_t{w} + 1;
        out.height = int32_t{h} + 1;
        break;
      }
      case 3:
        // The byte is read and dropped so that the next read lands on an opcode.
        buffer.ReadUInt8();
        break;
      case 4:
        if (!ReadCode(buffer, out.codeA)) return false;
        break;
      case 5:
        if (!ReadCode(buffer, out.codeB)) return false;
        break;
      case 6:
        out.flagA = true;
        break;
      case 7:
        out.flagB = true;
        break;
      // An unknown opcode has no known payload length, so decoding cannot resume after it.
      default:
        return false;
    }
    if (buffer.Failed()) return false;
  }
}

bool TextureParamTable::LoadIfReady(CacheManager& cache) {
  if (Loaded()) return true;
  if (unavailable_) return false;
  std::vector<SharedByteArray> files;
  const DefinitionFetch fetch = FetchDefinitionRecords(cache, kTextureParamArchive, kMaxTextures, files);
  // Unavailable is remembered and ends later attempts; another result that is not ready allows a
  // retry.
  if (fetch == DefinitionFetch::kUnavailable) unavailable_ = true;
  if (fetch != DefinitionFetch::kReady) return false;
  std::vector<TextureParams> records(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    ByteBuffer buffer = DefinitionRecordBuffer(files[i]);
    TextureParams record;
    record.valid = DecodeTextureParamRecord(buffer, record);
    // A failed decode may have filled some fields, so the partial record is discarded.
    if (record.valid) records[i] = record;
  }
  Publish(records);
  return Loaded();
}

// Replaces the whole table. Invalid records keep their slot as defaults: with the middle one of
// three invalid, index 2 still finds the third and the decoded count is 2.
void TextureParamTable::Publish(const std::vector<TextureParams>& records) {
  const size_t count = records.size() < kMaxTextures ? records.size() : kMaxTextures;
  entries_.assign(count, TextureParams{});
  decodedCount_ = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!records[i].valid) continue;
    entries_[i] = records[i];
    entries_[i].index = static_cast<int32_t>(i);
    ++decodedCount_;
  }
}

// Out-of-range indices share one fallback entry; do not hold the reference across a Publish, which
// rewrites the entries.
const TextureParams& TextureParamTable::Get(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return invalid_;
  return entries_[static_cast<size_t>(index)];
}

}  // namespace hlx
