// Feeds arbitrary bytes to the font decoder (a font file of archive 13) and,
// when the font decodes, measures and breaks a marked-up text with it. The
// input is {16-bit big-endian length n, n bytes of font file, one byte of
// box width, the text}. Whatever the bytes: no read leaves the file, a file
// cut short does not decode, and every line a break gives is a piece of the
// text at its own offset.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "text/Font.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t declared = (size_t{data[0]} << 8) | data[1];
  const size_t fileLength = declared < size - 2 ? declared : size - 2;
  hlx::ByteBuffer file;
  if (fileLength != 0) {
    file.Resize(fileLength);
    file.WriteBytes(data + 2, fileLength);
  }
  file.SetPosition(0);
  hlx::FontMetrics metrics;
  if (!metrics.Decode(file)) return 0;
  Check(metrics.kerning.empty() || metrics.kerning.size() == 256 * 256);

  size_t at = 2 + fileLength;
  if (at >= size) return 0;
  const int32_t boxWidth = data[at++];
  const char* text = reinterpret_cast<const char*>(data + at);
  const uint64_t length = size - at;
  using hlx::text::Font;
  Font::MeasureTextWidth(text, length, metrics);
  std::vector<hlx::TextLine> lines;
  const int32_t count = Font::BreakLines(lines, text, length, metrics, &boxWidth, true, false);
  Check(count == static_cast<int32_t>(lines.size()));
  for (const hlx::TextLine& line : lines) {
    Check(line.offset <= length && line.text.size() <= length - line.offset);
    Check(std::memcmp(line.text.data(), text + line.offset, line.text.size()) == 0);
  }
  int32_t lineCount = 0;
  Font::GetTextHeight(text, length, boxWidth, metrics.lineHeight, metrics, false, &lineCount);
  Font::MeasureLines(text, length, boxWidth, metrics);
  int32_t x = 0, y = 0;
  Font::GetCaretPosition(text, length, boxWidth, metrics.lineHeight, metrics, static_cast<int32_t>(length / 2), x, y);
  Font::GetCharIndexAtPoint(text, length, boxWidth, metrics.lineHeight, metrics, x, y, false);
  return 0;
}
