// TextureParams, DecodeTextureParamRecord and TextureParamTable: the size
// and sampling codes of every texture, decoded once from the texture
// parameter archive (29).
//
// Every file of the archive's group 0 is one record, its file number the
// texture index. A record is a sequence of one-byte opcodes ending with 0;
// an unknown opcode, a short record or an out-of-range code leaves the
// record invalid (its entry answers the defaults with valid false). The
// table is loaded once, by LoadIfReady on the tick while it is empty, and
// never changed afterwards, so any thread may read it once Loaded() is true.
//
// Bounds: at most kMaxTextures records (a larger archive is refused).
// Ownership: the client's material context owns the one table of the
// process. Threads: LoadIfReady on the main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class ByteBuffer;
class CacheManager;

inline constexpr int32_t kTextureParamArchive = 29;

struct TextureParams {
  bool valid = false;
  int32_t index = -1;
  int32_t id = -1;
  int32_t width = 64;
  int32_t height = 64;
  uint8_t codeA = 2;  // 0..5
  uint8_t codeB = 1;  // 0..5
  bool flagA = false;
  bool flagB = false;
};

// Reads one record from the buffer's position into `out` (which starts at
// the defaults); true only when the record ends with its 0 opcode.
bool DecodeTextureParamRecord(ByteBuffer& buffer, TextureParams& out);

class TextureParamTable {
 public:
  static constexpr uint32_t kMaxTextures = 65536;

  // Decodes and publishes the table once the archive and all its records
  // are local; false while they are not, or when the archive is absent or
  // too large (then Unavailable() is true).
  bool LoadIfReady(CacheManager& cache);
  // Builds the table from decoded records (records[i] is texture i).
  void Publish(const std::vector<TextureParams>& records);

  bool Loaded() const { return !entries_.empty(); }
  bool Unavailable() const { return unavailable_; }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  int32_t DecodedCount() const { return decodedCount_; }
  // The entry of texture `index`; an invalid default entry for indices
  // outside the table.
  const TextureParams& Get(int32_t index) const;

 private:
  std::vector<TextureParams> entries_;
  TextureParams invalid_;
  bool unavailable_ = false;
  int32_t decodedCount_ = 0;
};

}  // namespace hlx
