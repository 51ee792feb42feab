// MaterialFileRecord, DecodeMaterialRecord and SceneMaterialTable: the
// renderer's material table, decoded once from the material archive (26).
//
// Every file of the archive's group 0 is one material record, its file
// number the material index. DecodeMaterialRecord reads one record through a
// bounded ByteBuffer; a short or malformed record fails and its index takes
// the default entry. LoadIfReady, called every tick while the table is
// empty, waits for the archive index and for every record's file, then
// decodes them all in one go and publishes two views of the same records:
//   - `Entries()`: the MaterialTable the model builds read (materials,
//     texture selection, material class);
//   - `Definitions()`: the MaterialDefinitionTable the texture manager reads
//     when it registers materials into its atlases.
// Both are filled once and never changed afterwards, so any thread may read
// them once LoadIfReady has answered true.
//
// Bounds: at most kMaxMaterials records (a larger archive fails the load
// and leaves the table empty, so nothing is allocated from a count in the
// data). Ownership: the client's material context owns the table.
// Threads: LoadIfReady on the main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/build/MaterialTable.h"
#include "render/atlas/MaterialDefinition.h"

namespace hlx {

class ByteBuffer;
class CacheManager;

inline constexpr int32_t kMaterialArchive = 26;

// The decoded form of one material file; discarded once the table is built.
struct MaterialFileRecord {
  bool valid = false;
  int32_t index = -1;
  uint8_t kind = 0;
  int32_t baseSize = 64;
  bool baseFlags[5] = {false, false, false, false, false};
  int32_t baseTextureA = -1;
  int32_t baseTextureB = -1;
  bool kind0Flag1 = false;
  bool kind0Flag2 = false;
  float kind0Scalar = 0.0f;
  bool extraPresent = false;
  uint8_t extraByteA = 0;
  uint8_t extraByteB = 0;
  uint32_t extraValue = 0;
  uint8_t extraMode = 0;
  bool extraFlagA = false;
  uint8_t extraByteC = 0;
  bool extraFlagB = false;
  bool extraFlagC = false;
  uint8_t extraByteD = 0;
  uint8_t extraByteE = 0;
  int32_t textureIds[3] = {-1, -1, -1};
  int32_t textureSizes[3] = {0, 0, 0};
  float scalar4000 = 1.0f;
  int32_t value8000 = 0;
  float scalar40 = 32.0f;
  float scalar10000 = 5.0f;
  float scalar20000 = 0.03f;
  uint8_t modeA = 0;  // 0..2
  float scrollU = 0.0f;
  float scrollV = 0.0f;
  int32_t value40000 = -1;
  int32_t value80000 = -1;
  float inverseScaleU = 0.0f;
  float inverseScaleV = 0.0f;
  float offsetU = 0.0f;
  float offsetV = 0.0f;
  bool flag0 = false;
  bool flag2 = true;
  bool flag3 = true;
  bool glFlag = false;  // kinds other than 0: flag bit 10
  float scalar1000 = 0.0f;
  float scalar2000 = 1.0f;
  float vectorA[3] = {0.0f, 1.0f, 0.0f};
  uint8_t modeB = 1;  // 0..5
  uint8_t modeC = 0;  // 0..2
  uint8_t modeCExtra = 255;
  uint8_t codeLow = 0;
  uint8_t codeHigh = 0;
  uint16_t tail = 0;
};

// Reads one record from the buffer's position; false (and `out` not to be
// used) when the record is short or an enum code is out of its range.
bool DecodeMaterialRecord(ByteBuffer& buffer, MaterialFileRecord& out);

// The texel size of a size code: 0..4 give 64..1024, others 0.
int32_t MaterialSizeOfCode(uint8_t code);

class SceneMaterialTable {
 public:
  static constexpr uint32_t kMaxMaterials = 65536;

  SceneMaterialTable();

  // Decodes and publishes the table when the archive and all its records are
  // local; false while they are not (try again next tick) or when the
  // archive is absent or too large.
  bool LoadIfReady(CacheManager& cache);
  // Builds the table from decoded records (records[i] is material i).
  void Publish(const std::vector<MaterialFileRecord>& records);

  bool Loaded() const { return count_ != 0; }
  // The archive's index is loaded and lists no material record (or too many):
  // the client goes on with the default material.
  bool Unavailable() const { return unavailable_; }
  uint32_t Count() const { return count_; }
  int32_t DecodedCount() const { return decodedCount_; }
  const MaterialTable& Entries() const { return entries_; }
  const MaterialDefinitionTable& Definitions() const { return definitions_; }

 private:
  uint32_t count_ = 0;
  bool unavailable_ = false;
  int32_t decodedCount_ = 0;
  MaterialTable entries_;
  MaterialDefinitionTable definitions_;
};

// The two views of one decoded record.
MaterialEntry MakeMaterialEntry(const MaterialFileRecord& record);
MaterialDefinition MakeMaterialDefinition(const MaterialFileRecord& record);

}  // namespace hlx
