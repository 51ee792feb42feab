/*
 * Decodes font groups into shared Font objects and collects them as pairs of id and font. Accept
 * cuts out the group's first file, decodes it into a new Font and touches the list only when that
 * succeeded. Decode reads strictly in file order and derives the kerning from unscaled profiles,
 * then applies the divisor to the finished metrics.
 */
#include "definitions/loaders/FontLoader.h"

#include <algorithm>

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {
constexpr int32_t kSpace = 32;
}  // namespace

bool Font::Decode(ByteBuffer& buffer) {
  const uint8_t version = buffer.ReadUInt8();
  if (buffer.Failed()) return false;
  // The font still enters the list, with its id and otherwise default metrics; the rest of the
  // file is not read.
  if (version != 0) return true;  // stored empty
  formatFlags = buffer.ReadUInt8();
  for (auto* table : {&advance, &rows, &firstRow}) {
    for (uint8_t& v : *table) v = buffer.ReadUInt8();
  }
  value1 = buffer.ReadUInt16();
  value2 = buffer.ReadUInt16();
  for (auto& glyph : glyphs) glyph[0] = static_cast<int16_t>(buffer.ReadUInt16());
  for (size_t k = 0; k < 256; ++k) {
    glyphs[k][1] = static_cast<int16_t>(buffer.ReadUInt16());
    // Copied before the divisor is applied, so the glyph entries keep the unscaled values.
    glyphs[k][2] = advance[k];
    glyphs[k][3] = rows[k];
  }
  if (formatFlags & 1) {
    // Left then right profiles: per glyph, one running sum per row it occupies.
    std::array<std::vector<int32_t>, 256> left;
    std::array<std::vector<int32_t>, 256> right;
    for (auto* profiles : {&left, &right}) {
      for (size_t k = 0; k < 256; ++k) {
        int32_t sum = 0;
        (*profiles)[k].resize(rows[k]);
        // The bytes are signed steps: 3, 255, 1 become 3, 2, 3.
        for (int32_t& v : (*profiles)[k]) v = sum += static_cast<int8_t>(buffer.ReadUInt8());
      }
    }
    // Tested here so that a cut file does not go through the pairwise work below.
    if (buffer.Failed()) return false;
    kerning.assign(256 * 256, 0);
    for (int32_t i = 0; i < 256; ++i) {
      if (i == kSpace) continue;
      for (int32_t j = 0; j < 256; ++j) {
        if (j == kSpace) continue;
        // Starting from the narrower advance limits the overlap. With advances 8 and 6 and a
        // smallest gap of 3, the kerning is -3; without a common row it is -6.
        int32_t w = std::min(advance[i], advance[j]);
        const int32_t lo = std::max(firstRow[i], firstRow[j]);
        // Only rows both glyphs occupy count: rows 2 to 6 against 4 to 9 give lo 4 and hi 6.
        const int32_t hi = std::min(firstRow[i] + rows[i], firstRow[j] + rows[j]) - 1;
        for (int32_t k = lo; k <= hi; ++k) {
          w = std::min(w, right[i][k - firstRow[i]] + left[j][k - firstRow[j]]);
        }
        kerning[i * 256 + j] = -w;
      }
    }
    lineHeight = firstRow[kSpace] + rows[kSpace];
  } else {
    lineHeight = buffer.ReadUInt8();
  }
  metric0 = buffer.ReadUInt8();
  metric1 = buffer.ReadUInt8();
  ascent = buffer.ReadUInt8();
  descent = buffer.ReadUInt8();
  const uint8_t divisor = buffer.ReadUInt8();
  if (buffer.Failed() || divisor == 0) return false;
  if (divisor != 1) {
    lineHeight /= divisor;
    metric0 = static_cast<uint8_t>(metric0 / divisor);
    metric1 = static_cast<uint8_t>(metric1 / divisor);
    ascent = static_cast<uint8_t>(ascent / divisor);
    descent = static_cast<uint8_t>(descent / divisor);
    for (auto* table : {&advance, &rows, &firstRow}) {
      for (uint8_t& v : *table) v = static_cast<uint8_t>(v / divisor);
    }
    // Division truncates towards zero, so -7 with divisor 2 becomes -3.
    for (int32_t& v : kerning) v /= divisor;
  }
  return true;
}

// The list is searched by id, so it needs no slot per group.
void FontLoader::Size(uint32_t) { result_.clear(); }

bool FontLoader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  ByteBuffer file;
  if (!FileOf(bytes, fileCount, 0, file) || file.Capacity() < 2) return false;
  SharedRef<Font> font = FixedPool<Font, Font::kPoolSlots>::Acquire();
  if (!font) return false;
  font->id = static_cast<int32_t>(group);
  if (!font->Decode(file)) return false;
  // A font with the same id is replaced, which keeps one entry per id.
  auto at = std::find_if(result_.begin(), result_.end(), [&](const auto& e) { return e.first == font->id; });
  if (at != result_.end()) {
    at->second = font;
  } else {
    result_.emplace_back(font->id, font);
  }
  return true;
}

}  // namespace hlx
