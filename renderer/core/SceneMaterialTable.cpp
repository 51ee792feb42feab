/*
 * Decodes material files into flat records and turns those into two lookup tables, one for model
 * builds and one for the texture manager. LoadIfReady fetches and decodes the files, and Publish
 * converts the valid records through MakeMaterialEntry and MakeMaterialDefinition. The decoders
 * read strictly in sequence, with flag bits deciding which fields are present, so the order of the
 * reads is the file format: one read moved or dropped shifts all that follow it. A field the file
 * omits keeps its MaterialFileRecord default.
 */
#include "renderer/core/SceneMaterialTable.h"

#include <algorithm>

#include "core/buffer/ByteBuffer.h"
#include "renderer/core/DefinitionArchiveRecords.h"

namespace hlx {
namespace {

// The scroll step: a signed 16-bit value times this float (bits 0x387E01FC).
constexpr float kMaterialScrollStep = 6.0560167e-5f;

// The cast to int16_t supplies the sign: 0xFFFF is -1 and gives about -0.00006, while 0x7FFF gives
// about 1.984.
float MaterialScroll(ByteBuffer& buffer) {
  return static_cast<float>(static_cast<int16_t>(buffer.ReadUInt16())) * kMaterialScrollStep;
}

// An enum byte above its last code fails the record.
bool ReadMaterialEnum(ByteBuffer& buffer, uint8_t last, uint8_t& out) {
  out = buffer.ReadUInt8();
  // Failed() is tested beside the range, so a short buffer is refused whatever value the read
  // returned.
  return !buffer.Failed() && out <= last;
}

// The texture transform: a zero scale gives 0 rather than an infinite inverse.
void ReadMaterialTransform(ByteBuffer& buffer, MaterialFileRecord& out) {
  out.value80000 = static_cast<int32_t>(buffer.ReadUInt32());
  const float a = buffer.ReadFloat();
  const float b = buffer.ReadFloat();
  // The file holds scales and the record their inverses: a scale of 4 is kept as 0.25.
  out.inverseScaleU = a != 0.0f ? 1.0f / a : 0.0f;
  out.inverseScaleV = b != 0.0f ? 1.0f / b : 0.0f;
  out.offsetU = buffer.ReadFloat();
  out.offsetV = buffer.ReadFloat();
}

bool DecodeSpecialMaterial(ByteBuffer& buffer, MaterialFileRecord& out) {
  const uint32_t flags = buffer.ReadUInt32();
  out.flag0 = (flags & 0x1u) != 0;
  out.flag2 = (flags & 0x4u) != 0;
  out.flag3 = (flags & 0x8u) != 0;
  out.glFlag = (flags & 0x400u) != 0;
  // Bits 5, 6 and 7 announce textures 0, 1 and 2. Flags 0xA0 read slots 0 and 2, and slot 1 keeps
  // id -1 and size 0.
  for (int t = 0; t < 3; ++t) {
    if ((flags & (0x20u << t)) == 0) continue;
    out.textureSizes[t] = MaterialSizeOfCode(buffer.ReadUInt8());
    out.textureIds[t] = static_cast<int32_t>(buffer.ReadUInt32());
  }
  if (flags & 0x40000u) out.value40000 = static_cast<int32_t>(buffer.ReadUInt32());
  if (flags & 0x80000u) ReadMaterialTransform(buffer, out);
  if (flags & 0x1000u) out.scalar1000 = buffer.ReadFloat();
  if (flags & 0x2000u) out.scalar2000 = buffer.ReadFloat();
  if (flags & 0x4000u) out.scalar4000 = buffer.ReadFloat();
  if (flags & 0x8000u) out.value8000 = static_cast<int32_t>(buffer.ReadUInt32());
  // Bit 6 also announces texture 1 above, so this float is present exactly when that texture is.
  if (flags & 0x40u) out.scalar40 = buffer.ReadFloat();
  if (flags & 0x800u) {
    for (float& v : out.vectorA) v = buffer.ReadFloat();
  }
  if (flags & 0x10000u) out.scalar10000 = buffer.ReadFloat();
  if (flags & 0x20000u) out.scalar20000 = buffer.ReadFloat();
  if (flags & 0x100u) out.scrollU = MaterialScroll(buffer);
  if (flags & 0x200u) out.scrollV = MaterialScroll(buffer);
  // Two 3-bit codes share this byte, and its top two bits are ignored: 0x2B gives codeLow 3 and
  // codeHigh 5.
  const uint8_t codes = buffer.ReadUInt8();
  out.codeLow = codes & 7u;
  out.codeHigh = (codes >> 3) & 7u;
  if (!ReadMaterialEnum(buffer, 5, out.modeB) || !ReadMaterialEnum(buffer, 2, out.modeA) ||
      !ReadMaterialEnum(buffer, 2, out.modeC)) {
    return false;
  }
  if (out.modeC == 1) out.modeCExtra = buffer.ReadUInt8();
  out.tail = buffer.ReadUInt16();
  // The value is dropped, but the read still counts: a record that ends before this byte fails.
  buffer.ReadUInt8();
  return !buffer.Failed();
}

bool DecodeOrdinaryMaterial(ByteBuffer& buffer, MaterialFileRecord& out) {
  out.baseSize = MaterialSizeOfCode(buffer.ReadUInt8());
  const uint32_t base = buffer.ReadUInt32();
  for (int i = 0; i < 5; ++i) out.baseFlags[i] = (base & (1u << i)) != 0;
  // Two flag bits share one id, which is stored once even when both are set. A base word of 0x12
  // has bits 1 and 4, so both ids are read; bit 2 brings none.
  if (out.baseFlags[0] || out.baseFlags[4]) out.baseTextureA = static_cast<int32_t>(buffer.ReadUInt32());
  if (out.baseFlags[3] || out.baseFlags[1]) out.baseTextureB = static_cast<int32_t>(buffer.ReadUInt32());
  const uint8_t codes = buffer.ReadUInt8();
  out.codeLow = codes & 7u;
  out.codeHigh = (codes >> 3) & 7u;
  const uint32_t flags = buffer.ReadUInt32();
  out.flag0 = (flags & 0x1u) != 0;
  out.kind0Flag1 = (flags & 0x2u) != 0;
  out.flag2 = (flags & 0x4u) != 0;
  out.flag3 = (flags & 0x8u) != 0;
  // The bit is noted here, but the vector's three floats come later in this layout, after the mode
  // bytes.
  const bool vectorPresent = (flags & 0x800u) != 0;
  if (flags & 0x40000u) out.value40000 = static_cast<int32_t>(buffer.ReadUInt32());
  if (flags & 0x80000u) ReadMaterialTransform(buffer, out);
  if (flags & 0x10u) {
    out.scalar1000 = buffer.ReadFloat();
    out.kind0Scalar = buffer.ReadFloat();
  }
  // This float hangs on bit 1 of the base word, not on the flag word as in the special layout.
  if (out.baseFlags[1]) out.scalar2000 = buffer.ReadFloat();
  out.kind0Flag2 = buffer.ReadUInt8() == 1;
  // This layout has no modeA byte, so modeA stays 0.
  if (!ReadMaterialEnum(buffer, 5, out.modeB) || !ReadMaterialEnum(buffer, 2, out.modeC)) return false;
  if (out.modeC == 1) out.modeCExtra = buffer.ReadUInt8();
  if (vectorPresent) {
    for (float& v : out.vectorA) v = buffer.ReadFloat();
  }
  const uint8_t scrolls = buffer.ReadUInt8();
  if (scrolls & 1u) out.scrollU = MaterialScroll(buffer);
  if (scrolls & 2u) out.scrollV = MaterialScroll(buffer);
  // The optional block also carries the tail, which stays 0 without it. Failed() is tested here so
  // that a short read cannot mark the block present.
  if (buffer.ReadUInt8() == 1 && !buffer.Failed()) {
    out.extraPresent = true;
    out.extraByteA = buffer.ReadUInt8();
    out.extraByteB = buffer.ReadUInt8();
    out.extraValue = buffer.ReadUInt32();
    out.extraMode = buffer.ReadUInt8();
    out.extraFlagA = buffer.ReadUInt8() == 1;
    out.extraByteC = buffer.ReadUInt8();
    out.extraFlagB = buffer.ReadUInt8() == 1;
    out.extraFlagC = buffer.ReadUInt8() == 1;
    out.extraByteD = buffer.ReadUInt8();
    out.extraByteE = buffer.ReadUInt8();
    out.tail = buffer.ReadUInt16();
  }
  return !buffer.Failed();
}

}  // namespace

// Code 3 gives 64 << 3 = 512. The bound on the code also keeps the shift within the width of an
// int.
int32_t MaterialSizeOfCode(uint8_t code) { return code <= 4 ? 64 << code : 0; }

// Kind 0 selects the ordinary layout and any other value the special one.
bool DecodeMaterialRecord(ByteBuffer& buffer, MaterialFileRecord& out) {
  out.kind = buffer.ReadUInt8();
  if (buffer.Failed()) return false;
  return out.kind != 0 ? DecodeSpecialMaterial(buffer, out) : DecodeOrdinaryMaterial(buffer, out);
}

MaterialEntry MakeMaterialEntry(const MaterialFileRecord& record) {
  MaterialEntry e;
  if (!record.valid) return e;
  e.valid = 1;
  e.bindingKey = static_cast<uint32_t>(record.index);
  e.firstTexture = record.index;  // the material's own texture record
  e.materialClass = record.modeA;
  if (record.kind != 0) {
    // Special materials name their three textures outright.
    e.alternateMode = 1;
    std::copy(std::begin(record.textureIds), std::end(record.textureIds), e.alternateTextures);
  } else {
    e.secondTextureEnable = (record.baseFlags[0] || record.baseFlags[4]) ? 1 : 0;
    e.secondTexture = record.baseTextureA;
    e.thirdEnableA = record.baseFlags[1] ? 1 : 0;
    e.thirdEnableB = record.baseFlags[3] ? 1 : 0;
    e.thirdTexture = record.baseTextureB;
    // Overrides the class taken from modeA, which a decoded ordinary record leaves at 0. The alpha
    // reference below depends on the same flag.
    if (record.extraFlagB) e.materialClass = 1;  // the extra block asks for alpha testing
    e.alphaReference = record.extraFlagB ? record.extraByteC : 0;
  }
  // Flags 0, 2 and 3 of either kind's flag word are the mesh's flag bits 6,
  // 7 and 8: bit 7 puts the mesh into the shadow casters' pass, bit 8 has
  // its lit programs look the sun's shadows up. A record without the bits
  // neither casts nor receives; the default material does both.
  e.flagBits6to9[0] = record.flag0 ? 1 : 0;
  e.flagBits6to9[1] = record.flag2 ? 1 : 0;
  e.flagBits6to9[2] = record.flag3 ? 1 : 0;
  e.p1 = record.scalar1000;
  e.p2 = record.scalar2000;
  e.p3 = record.kind0Scalar;
  return e;
}

// The fields of both kinds are copied without regard to the record's kind, so those its layout
// does not read carry defaults: a special record has textureSize 64 and texture0 -1. Readers tell
// the kinds apart by params.threeTexture.
MaterialDefinition MakeMaterialDefinition(const MaterialFileRecord& record) {
  MaterialDefinition d;
  if (!record.valid) return d;
  d.present = true;
  d.materialId = record.index;
  d.params.threeTexture = record.kind != 0;
  d.textureSize = record.baseSize;
  d.hasTexture0 = record.baseFlags[0] || record.baseFlags[4];
  d.hasTexture1 = record.baseFlags[1];
  d.hasTexture1Alt = record.baseFlags[3];
  d.texture0 = record.baseTextureA;
  d.texture1 = record.baseTextureB;
  for (int t = 0; t < 3; ++t) {
    d.textureIds[t] = record.textureIds[t];
    d.textureSizes[t] = record.textureSizes[t];
  }
  d.typeKey = record.modeC;
  d.params.uvAnimation[0] = record.scrollU;
  d.params.uvAnimation[1] = record.scrollV;
  return d;
}

SceneMaterialTable::SceneMaterialTable() {
  // Before loading, and for indices without a record, the default material.
  MaterialFileRecord defaults;
  // Without this mark both makers would return their blank results. The index stays -1, which
  // becomes materialId -1 and, through the cast, a bindingKey of 0xFFFFFFFF.
  defaults.valid = true;
  entries_.defaultEntry = MakeMaterialEntry(defaults);
  definitions_.defaultRecord = MakeMaterialDefinition(defaults);
}

bool SceneMaterialTable::LoadIfReady(CacheManager& cache) {
  // Success and unavailability are both remembered, so later calls return without a fetch; any
  // other outcome leaves both unset and the next call tries again.
  if (Loaded()) return true;
  if (unavailable_) return false;
  std::vector<SharedByteArray> files;
  const DefinitionFetch fetch = FetchDefinitionRecords(cache, kMaterialArchive, kMaxMaterials, files);
  if (fetch == DefinitionFetch::kUnavailable) unavailable_ = true;
  if (fetch != DefinitionFetch::kReady) return false;
  std::vector<MaterialFileRecord> records(files.size());
  for (size_t id = 0; id < files.size(); ++id) {
    // A missing file or failed decode leaves a gap marked invalid instead of closing up the
    // vector, because the position is the material index. Decoding into a local record keeps
    // half-read fields out of the vector.
    if (!files[id]) continue;
    ByteBuffer buffer = DefinitionRecordBuffer(files[id]);
    MaterialFileRecord record;
    if (!DecodeMaterialRecord(buffer, record)) continue;
    record.valid = true;
    record.index = static_cast<int32_t>(id);
    records[id] = record;
  }
  Publish(records);
  return Loaded();
}

// Replaces both tables. The index comes from the position, set on a copy, so callers need not fill
// it in. Gaps count towards count_ but not decodedCount_: ten records with seven valid give 10 and
// 7. An empty vector leaves Loaded() false.
void SceneMaterialTable::Publish(const std::vector<MaterialFileRecord>& records) {
  const size_t count = std::min<size_t>(records.size(), kMaxMaterials);
  entries_.entries.assign(count, MaterialEntry{});
  definitions_.records.assign(count, MaterialDefinition{});
  decodedCount_ = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!records[i].valid) continue;
    MaterialFileRecord record = records[i];
    record.index = static_cast<int32_t>(i);
    entries_.entries[i] = MakeMaterialEntry(record);
    definitions_.records[i] = MakeMaterialDefinition(record);
    ++decodedCount_;
  }
  count_ = static_cast<uint32_t>(count);
}

}  // namespace hlx
