// Font and FontLoader: the metrics of one font (archive 13, one group per
// font, the group id the font id) and the loader job that decodes every
// group of the archive and hands the manager the list of fonts by id.
//
// A font holds per glyph (by 8-bit code) its advance width, row count and
// first row, the glyph entries, the line metrics and, when its format flag
// bit 0 is set, a 256 x 256 kerning table computed from the glyphs' left and
// right profiles. A file whose version byte is not 0 is an empty font. A
// file that is cut short or whose divisor byte is 0 does not decode (its
// entry stays empty). Fonts come from a pool of 64 (the heap beyond it) and
// are shared; once published they are read-only, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "definitions/loaders/ArchiveLoader.h"

namespace hlx {

struct Font {
  static constexpr int32_t kPoolSlots = 64;

  int32_t id = 0;
  uint8_t formatFlags = 0;
  std::array<uint8_t, 256> advance{};   // A
  std::array<uint8_t, 256> rows{};      // B
  std::array<uint8_t, 256> firstRow{};  // C
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  std::array<std::array<int16_t, 4>, 256> glyphs{};  // first value, second value, A[k], B[k] (as read)
  std::vector<int32_t> kerning;  // 256 x 256 (row: the glyph, column: the one after it); empty without
  int32_t lineHeight = 0;
  uint8_t metric0 = 0;
  uint8_t metric1 = 0;
  uint8_t ascent = 0;
  uint8_t descent = 0;

  int32_t Kerning(uint8_t left, uint8_t right) const { return kerning.empty() ? 0 : kerning[left * 256 + right]; }
  // False when the file is cut short or its divisor is 0.
  bool Decode(ByteBuffer& buffer);
};

class FontLoader final : public ArchiveLoader {
 public:
  using FontList = std::vector<std::pair<int32_t, SharedRef<Font>>>;
  FontLoader(CacheManager& cache, const ArchiveInfo* archive, LoaderProgress& progress, FontList& result)
      : ArchiveLoader(cache, archive, progress), result_(result) {}

 private:
  void Size(uint32_t groupSlots) override;
  bool Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) override;
  FontList& result_;
};

}  // namespace hlx
