/*
 * Measures, wraps and draws text with inline markup. The text is UTF-8, decoded one code point at
 * a time and mapped to a glyph index from 0 to 255 that selects entries in the metrics. BreakLines
 * builds on MeasureToken, and the height, caret and hit-test queries build on BreakLines; none of
 * them needs a texture. Drawing ends in DrawRun, which fetches the glyph texture and its
 * coordinates first, while DrawText and DrawTextBox set up the style and work out the alignment.
 * Measuring and drawing both interpret tags, so a change to tag handling in one has to be matched
 * in the other.
 */
#include "text/Font.h"

#include <algorithm>
#include <cstring>

#include "core/text/CharacterEncoding.h"
#include "text/Renderer2D.h"

namespace hlx::text {

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kNoBreakSpace = 160;
constexpr uint8_t kOpen = '<';
constexpr uint8_t kClose = '>';
constexpr uint8_t kHyphen = '-';
constexpr uint8_t kTabGlyph = 77;  // "M"

// The baseline lies lineHeight pixels below a line's top, and the same number is the default
// distance between lines.
int32_t Baseline(const FontMetrics& m) { return m.lineHeight; }
int32_t LineGlyphHeight(const FontMetrics& m) { return m.ascent + m.descent; }

int32_t Kern(const FontMetrics& m, int32_t previous, uint8_t c) {
  // A negative previous means there is no glyph to pair with, as at the start of a run or after an
  // inline image.
  if (previous < 0 || m.kerning.empty()) return 0;
  return m.Kerning(static_cast<uint8_t>(previous), c);
}

// With an advance of 8 for the tab glyph, the stops fall at 32, 64 and 96.
int32_t TabWidth(const FontMetrics& m) { return 4 * m.advance[kTabGlyph]; }

// The width an "img=" or "sprite=" tag measures; -1 when it resolves to
// nothing (kerning is then not interrupted).
int32_t InlineWidth(std::string_view tag, const FontMetrics& m) {
  if (tag.size() > 3 && tag.compare(0, 4, "img=") == 0) {
    const InlineImage* image = FindInlineImage(tag);
    return image != nullptr ? image->width : -1;
  }
  if (tag.size() > 7 && tag.compare(0, 7, "sprite=") == 0) {
    SpriteFrameSize sprite;
    return ResolveSpriteTag(tag, LineGlyphHeight(m), sprite) ? sprite.width : -1;
  }
  return -1;
}

// Appends a code point as UTF-8 (one to three bytes); 0 is dropped.
void AppendUtf8(std::string& out, uint32_t cp) {
  // Two bytes serve up to 0x7FF and three above that: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82
  // AC.
  if (cp == 0) return;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

uint64_t CountCodePoints(const std::string& text) {
  return CountUtf8CodePoints(text.data(), text.data() + text.size());
}

// BreakLinesReusing leaves the tag at the end of the line it closes, so callers look for it there.
bool EndsWithBr(const std::string& text) { return text.size() >= 4 && text.compare(text.size() - 4, 4, "<br>") == 0; }

}  // namespace

Font::Font(GlyphTextureSource* source, SharedRef<FontMetrics> metrics)
    : source_(source), metrics_(std::move(metrics)) {}

// ---------------------------------------------------------------- measuring

int32_t Font::MeasureTextWidthLimited(const char* text, uint64_t length, const FontMetrics& m, int64_t limit,
                                      bool plain) {
  if (text == nullptr) return 0;
  // A negative limit means none. The cap counts code points of the raw text, so each character of
  // a tag uses one up, and a tag cut off by the cap adds no width.
  const uint64_t cap = limit < 0 ? length : static_cast<uint64_t>(limit);
  int32_t width = 0;
  int32_t previous = -1;
  uint64_t count = 0;
  uint64_t position = 0;
  int64_t tagStart = -1;
  while (count < cap && position < length) {
    const uint64_t start = position;
    const uint8_t c = GlyphIndex(DecodeUtf8Char(text, position, length));
    count += 1;
    if (c == kTab) {
      const int32_t tab = TabWidth(m);
      // Moves to the next stop even from exactly on one: with a tab of 32, widths 0 and 31 become
      // 32, and 32 becomes 64.
      if (tab > 0) width = tab * (width / tab + 1);
      continue;
    }
    uint8_t glyph = c;
    if (!plain) {
      if (c == kOpen) {
        tagStart = static_cast<int64_t>(start);
        continue;
      }
      if (tagStart >= 0) {
        if (c != kClose) continue;
        const std::string_view tag(text + tagStart + 1, start - static_cast<uint64_t>(tagStart) - 1);
        tagStart = -1;
        const int32_t entity = LookupMarkupEntity(tag);
        if (entity < 0) {
          const int32_t inlineWidth = InlineWidth(tag, m);
          // Only an image or sprite that resolves interrupts the kerning. After a style tag
          // previous is kept, so the glyphs on both sides of it still kern as a pair.
          if (inlineWidth >= 0) {
            width += inlineWidth;
            previous = -1;
          }
          continue;
        }
        glyph = static_cast<uint8_t>(entity);
      }
    }
    width += m.advance[glyph] + Kern(m, previous, glyph);
    previous = glyph;
  }
  return width;
}

// Measures one token as cut by the line breaker: a single character, or a whole tag with its
// brackets. The caller carries `previous` from token to token. After a character or an entity it
// holds the glyph just measured, which the breaker reads back to recognise spaces and hyphens;
// after an image or a break it is -1.
int32_t Font::MeasureToken(std::string_view token, int32_t& previous, const FontMetrics& m) {
  if (token.empty()) return 0;
  if (token[0] != '<' || token.size() == 1) {
    uint64_t position = 0;
    const uint8_t c = GlyphIndex(DecodeUtf8Char(token.data(), position, token.size()));
    const int32_t w = m.advance[c] + Kern(m, previous, c);
    previous = c;
    return w;
  }
  // Two bytes are the empty tag "<>", which has no width but still ends the kerning pair.
  if (token.size() == 2) {
    previous = -1;
    return 0;
  }
  const std::string_view name = token.substr(1, token.size() - 2);
  if (name == "br") {
    previous = -1;
    return 0;
  }
  const int32_t entity = LookupMarkupEntity(name);
  if (entity >= 0) {
    const uint8_t c = static_cast<uint8_t>(entity);
    const int32_t w = m.advance[c] + Kern(m, previous, c);
    previous = c;
    return w;
  }
  if (name.size() >= 4 && name.compare(0, 4, "img=") == 0) {
    const InlineImage* image = FindInlineImage(name);
    previous = -1;
    return image != nullptr ? image->width : 0;
  }
  // "sprite=" alone takes seven characters, so a shorter name cannot carry an argument. It has no
  // width and leaves `previous` untouched, as style tags must.
  if (name.size() < 8) return 0;
  if (name.compare(0, 7, "sprite=") == 0) {
    previous = -1;
    int32_t id = 0;
    int32_t frame = 0;
    if (ParseSpriteTag(name, id, frame) == 0) return 0;
    SpriteFrameSize sprite;
    return ResolveSpriteTag(name, LineGlyphHeight(m), sprite) ? sprite.width : 0;
  }
  return 0;
}

// Appends behind lines already in the vector, and the count returned includes those, so callers
// that want this text's count pass an empty vector.
int32_t Font::BreakLines(std::vector<TextLine>& lines, const char* text, uint64_t length, const FontMetrics& m,
                         const int32_t* maxWidth, bool dropSpace, bool plain) {
  size_t used = lines.size();
  BreakLinesReusing(lines, used, text, length, m, maxWidth, dropSpace, plain);
  return static_cast<int32_t>(lines.size());
}

// Wraps greedily: token widths add up until they pass the limit, then the line ends at the last
// space or hyphen, or before the current token when there was none. `used` counts the live
// entries. Entries from there on are overwritten, which keeps their string storage, and the vector
// grows once they run out. Entries past `used` may therefore hold an earlier text's lines.
void Font::BreakLinesReusing(std::vector<TextLine>& lines, size_t& used, const char* text, uint64_t length,
                             const FontMetrics& m, const int32_t* maxWidth, bool dropSpace, bool plain) {
  if (text == nullptr) return;
  // Zero or less turns wrapping off, and then "<br>" alone starts new lines.
  const int32_t limit = maxWidth != nullptr ? *maxWidth : 0;
  auto append = [&](uint64_t from, uint64_t to) {
    const size_t size = to > from ? to - from : 0;
    if (used < lines.size()) {
      lines[used].offset = from;
      lines[used].text.assign(text + from, size);
    } else {
      lines.push_back(TextLine{from, std::string(text + from, size)});
    }
    ++used;
  };
  uint64_t lineStart = 0;
  int32_t width = 0;
  int64_t lastBreak = -1;
  int32_t widthAtBreak = 0;
  int32_t trim = 0;
  int32_t previous = -1;
  uint64_t position = 0;
  while (position < length) {
    const uint64_t tokenStart = position;
    const uint8_t c = GlyphIndex(DecodeUtf8Char(text, position, length));
    if (!plain && c == kOpen) {
      // A closed tag is taken as one token, so no line break can fall inside it.
      const void* close = std::memchr(text + position, '>', length - position);
      if (close != nullptr) position = static_cast<uint64_t>(static_cast<const char*>(close) - text) + 1;
    }
    const std::string_view token(text + tokenStart, position - tokenStart);
    const int32_t w = MeasureToken(token, previous, m);
    // This test has to precede the zero-width skip below, which would pass over the tag. The
    // "<br>" stays in the line it ends, so character counts over the lines still include it.
    if (token == "<br>") {
      append(lineStart, position);
      lineStart = position;
      width = 0;
      lastBreak = -1;
      continue;
    }
    if (w == 0) continue;
    width += w;
    if (limit <= 0) continue;
    // MeasureToken left this token's glyph in previous; it is copied because a break resets
    // previous before the hyphen test needs it.
    const int32_t tokenGlyph = previous;
    bool breakNow = false;
    if (tokenGlyph == kSpace) {
      lastBreak = static_cast<int64_t>(tokenStart);
      // The width includes the space itself, so subtracting it at a break leaves just what follows
      // the space. A space that overflows breaks at itself, and the next line starts with width 0.
      widthAtBreak = width;
      trim = dropSpace ? 1 : 0;
      breakNow = width > limit;
    } else {
      breakNow = width > limit;
    }
    if (breakNow) {
      if (lastBreak < 0) {
        append(lineStart, tokenStart);
        width = w;
        lineStart = tokenStart;
      } else {
        // With glyphs 10 wide, no kerning and a limit of 45, "ab cde" overflows at "d" with width
        // 50. The space is at offset 2 with widthAtBreak 30, so "ab" is appended (trim drops the
        // space), width becomes 20 and the new line starts at offset 3.
        append(lineStart, static_cast<uint64_t>(lastBreak + 1 - trim));
        width -= widthAtBreak;
        lineStart = static_cast<uint64_t>(lastBreak + 1);
      }
      previous = -1;
      lastBreak = -1;
    }
    // Recorded after the overflow test, so a hyphen that overflows moves to the new line and
    // becomes a break point there. Trim is 0 because a hyphen stays visible at the end of its
    // line.
    if (tokenGlyph != kSpace && tokenGlyph == kHyphen) {
      lastBreak = static_cast<int64_t>(tokenStart);
      widthAtBreak = width;
      trim = 0;
    }
  }
  // Text that ends in "<br>" has lineStart at length here, so it gets no empty line after the tag.
  if (lineStart < length) append(lineStart, std::min<uint64_t>(length, lineStart + kMaxFinalLineBytes));
}

int32_t Font::GetTextHeight(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                            const FontMetrics& m, bool plain, int32_t* lineCount) {
  const int32_t spacing = lineHeight == 0 ? Baseline(m) : lineHeight;
  std::vector<TextLine> lines;
  const int32_t n = BreakLines(lines, text, length, m, &maxWidth, true, plain);
  if (lineCount != nullptr) *lineCount = n;
  // This is the formula below with n = 0, so null or empty text gives a negative height when the
  // spacing exceeds the glyph height.
  if (n == 0) return LineGlyphHeight(m) - spacing;
  // The last line counts with its glyph height instead of the spacing: three lines at spacing 12,
  // with ascent 10 and descent 3, give 12 * 2 + 13 = 37.
  return spacing * (n - 1) + LineGlyphHeight(m);
}

int32_t Font::MeasureLines(const char* text, uint64_t length, int32_t maxWidth, const FontMetrics& m) {
  std::vector<TextLine> lines;
  BreakLines(lines, text, length, m, &maxWidth, true, false);
  int32_t widest = 0;
  for (const TextLine& line : lines) {
    // Each line is measured from its own text, where the space at a wrap has been dropped, so that
    // space does not widen the result.
    widest = std::max(widest, MeasureTextWidthLimited(line.text.data(), line.text.size(), m, -1, false));
  }
  return widest;
}

void Font::GetCaretPosition(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                            const FontMetrics& m, int32_t index, int32_t& x, int32_t& y) {
  const int32_t spacing = lineHeight == 0 ? Baseline(m) : lineHeight;
  // Index 0 and below is the start of the text, answered without breaking lines. The y returned is
  // a baseline, hence the ascent.
  if (index < 1) {
    x = 0;
    y = m.ascent;
    return;
  }
  const uint64_t n = text != nullptr ? CountUtf8CodePoints(text, text + length) : 0;
  // An index past the end is clamped to the number of code points, which includes the characters
  // of tags.
  const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(index), n);
  std::vector<TextLine> lines;
  BreakLines(lines, text, length, m, &maxWidth, true, false);
  if (lines.empty()) {
    x = 0;
    y = 0;
    return;
  }
  uint64_t before = 0;
  size_t j = 0;
  for (; j < lines.size(); ++j) {
    const uint64_t here = CountCodePoints(lines[j].text);
    // The last line takes whatever remains, which keeps j a valid index after the loop.
    if (k < before + here || j + 1 == lines.size()) break;
    before += here;
  }
  // The prefix of k - before code points from the line's start in the text.
  std::string prefix;
  uint64_t position = lines[j].offset;
  for (uint64_t i = 0; i < k - before && position < length; ++i) AppendUtf8(prefix, DecodeUtf8Char(text, position, length));
  int32_t row = static_cast<int32_t>(j);
  // Behind a "<br>" the caret belongs at the start of the next row, even if no line exists there:
  // "a<br>" with index 5 has one line, yet gives row 1 and x = 0.
  if (EndsWithBr(prefix)) {
    prefix.clear();
    row += 1;
  }
  x = MeasureTextWidthLimited(prefix.data(), prefix.size(), m, -1, false);
  y = row * spacing + m.ascent;
}

int32_t Font::GetCharIndexAtPoint(const char* text, uint64_t length, int32_t maxWidth, int32_t lineHeight,
                                  const FontMetrics& m, int32_t x, int32_t y, bool plain) {
  const int32_t spacing = lineHeight == 0 ? Baseline(m) : lineHeight;
  std::vector<TextLine> lines;
  // Spaces at the breaks are kept here, unlike in the drawing path, because the earlier lines'
  // code points are summed into the result and must add up to a position in the whole text.
  BreakLines(lines, text, length, m, &maxWidth, false, plain);
  if (lines.empty()) return 0;
  // A point above the text picks the first line, and the next statement clamps one below it to the
  // last.
  size_t j = spacing > 0 ? static_cast<size_t>(std::max(y, 0) / spacing) : 0;
  j = std::min(j, lines.size() - 1);
  const std::string& line = lines[j].text;
  const int64_t n = static_cast<int64_t>(CountCodePoints(line));
  int64_t k = 0;
  int32_t wk = 0;
  int32_t wPrevious = 0;
  if (x > 0 && n > 0) {
    for (k = 1;; ++k) {
      wPrevious = wk;
      // Measures ever longer prefixes until one reaches x. The width stands still inside a tag and
      // changes when the tag closes, so the cost grows with the square of the line's length.
      wk = MeasureTextWidthLimited(line.data(), line.size(), m, k, plain);
      if (wk >= x || k == n) break;
    }
  }
  // A point beyond a line that ends in "<br>" maps to the place before the tag, which is four
  // characters long.
  if (k == n && EndsWithBr(line)) k -= 4;
  // Picks the nearer edge: with prefix widths 10 and 20 and x = 13, the distances are 7 and 3, so
  // the index steps back by one.
  if (wk - x > x - wPrevious) k -= 1;
  int64_t result = k;
  for (size_t i = 0; i < j; ++i) result += static_cast<int64_t>(CountCodePoints(lines[i].text));
  return static_cast<int32_t>(result);
}

// ---------------------------------------------------------------- drawing

GlTexture* Font::GetGlyphTexture() {
  if (!requested_) {
    requested_ = true;
    if (source_ != nullptr) frame_ = source_->Find(metrics_->id);
    texture_.reset();
  } else if (texture_) {
    if (!frame_ || !frame_->changed) return texture_.get();
    frame_->changed = false;
  }
  if (!frame_ || !frame_->record || !frame_->record->texture) {
    // The sheet went (a device reset): nothing draws until it is back.
    texture_.reset();
    return nullptr;
  }
  texture_ = frame_->record->texture;
  const SubImage* image = frame_->Image();
  const SubImage whole;
  if (image == nullptr) image = &whole;
  const FontMetrics& m = *metrics_;
  // Converts glyph pixels to texture coordinates within the frame's part of the texture. With
  // value1 = 256 and du = 0.5, a glyph at x = 64 starts 0.125 to the right of image->u. A zero
  // size gives scale 0 instead of a division by zero.
  const float su = m.value1 != 0 ? (1.0f / static_cast<float>(m.value1)) * image->du : 0.0f;
  const float sv = m.value2 != 0 ? (1.0f / static_cast<float>(m.value2)) * image->dv : 0.0f;
  for (size_t c = 0; c < 256; ++c) {
    const float x = static_cast<float>(m.glyphs[c][0]);
    const float y = static_cast<float>(m.glyphs[c][1]);
    const float w = static_cast<float>(m.advance[c]);
    const float h = static_cast<float>(m.rows[c]);
    const float u = x * su + image->u;
    const float v = y * sv + image->v;
    // The last two entries are extents, not the right and bottom edges; DrawGlyph adds them to the
    // first two.
    coordinates_[c] = {u, v, (x + w) * su + image->u - u, (y + h) * sv + image->v - v};
  }
  return texture_.get();
}

// Here y is the top of the line, not the baseline: the quad starts firstRow pixels below it and is
// as high as the glyph's row count. An index outside 0 to 255 leaves the quad empty.
void Font::DrawGlyph(TextStyle& style, int32_t glyph, int32_t x, int32_t y, uint32_t colour, GlTexture* texture) {
  if (style.renderer == nullptr) return;
  const FontMetrics& m = *metrics_;
  std::array<float, 4> rect{};
  int32_t width = 0;
  int32_t height = 0;
  int32_t top = 0;
  if (glyph >= 0 && glyph < 256) {
    rect = coordinates_[static_cast<size_t>(glyph)];
    width = m.advance[static_cast<size_t>(glyph)];
    height = m.rows[static_cast<size_t>(glyph)];
    top = m.firstRow[static_cast<size_t>(glyph)];
  }
  style.renderer->DrawQuad(x, y + top, x + width, y + top + height, colour, rect[0], rect[1], rect[0] + rect[2],
                           rect[1] + rect[3], texture, false);
}

void Font::DrawDecorations(TextStyle& style, int32_t gx, int32_t gy, int32_t width) {
  const FontMetrics& m = *metrics_;
  if (style.strikeColour != kColourOff) {
    // Puts the strike near the middle of the glyph box: with lineHeight 12, ascent 10 and descent
    // 3 it lies 12 + 3 - 6 = 9 pixels below the line's top. The underline for the same font lies
    // at 13, just under the baseline.
    const int32_t y = gy + Baseline(m) + m.descent -
                      static_cast<int32_t>(static_cast<float>((m.ascent + m.descent) % 256) * 0.5f);
    style.renderer->FillRect(gx, y, width, 1, style.strikeColour, (style.strikeColour & 0xFFu) != 0xFFu);
  }
  if (style.underlineColour != kColourOff) {
    style.renderer->FillRect(gx, gy + Baseline(m) + 1, width, 1, style.underlineColour,
                             (style.underlineColour & 0xFFu) != 0xFFu);
  }
}

// Draws a single line without wrapping and returns how far the pen moved. The loop index `i`
// counts code points of the raw text, tags included, and `offsets` must be indexed the same way.
// Without a glyph texture nothing is drawn and the result is 0, so the returned width cannot
// replace measuring.
int32_t Font::DrawRun(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t baselineY,
                      const std::vector<CharOffset>* offsets, bool plain) {
  if (text == nullptr || style.renderer == nullptr) return 0;
  GlTexture* texture = GetGlyphTexture();
  if (texture == nullptr) return 0;
  if (style.shadowOn && GetGlyphTexture() == nullptr) return 0;
  const FontMetrics& m = *metrics_;
  Renderer2D& renderer = *style.renderer;
  const int32_t top = baselineY - Baseline(m);
  int32_t pen = x;
  int32_t previous = -1;
  ColourStack stack;
  int64_t tagStart = -1;
  uint64_t position = 0;
  size_t i = 0;
  auto offsetAt = [&](size_t index, int32_t& gx, int32_t& gy) {
    if (offsets != nullptr && index < offsets->size()) {
      gx += (*offsets)[index].dx;
      gy += (*offsets)[index].dy;
    }
  };
  for (; position < length; ++i) {
    const uint64_t start = position;
    const uint32_t codePoint = DecodeUtf8Char(text, position, length);
    const uint8_t c = GlyphIndex(codePoint);
    if (c == kTab) {
      const int32_t tab = TabWidth(m);
      // Stops count from the run's own start, as they do when measuring: with x = 100, a tab of 32
      // and the pen at 110, the pen moves to 132.
      if (tab > 0) pen = x + tab * ((pen - x) / tab + 1);
      continue;
    }
    // Outside the character set (or not UTF-8 at all): the "?" stands in.
    bool lacking = c == kGameCharUnknown && codePoint != kGameCharUnknown;
    uint8_t glyph = c;
    if (!plain) {
      if (c == kOpen) {
        tagStart = static_cast<int64_t>(start);
        continue;
      }
      if (tagStart >= 0) {
        if (c != kClose) continue;
        const std::string_view tag(text + tagStart + 1, start - static_cast<uint64_t>(tagStart) - 1);
        tagStart = -1;
        const int32_t entity = LookupMarkupEntity(tag);
        if (entity < 0) {
          // Style changes are written into the caller's `style`, so they outlast this run, while
          // the colour stack ends with it.
          const TagEffect effect = ApplyMarkupTag(style, stack, tag);
          int32_t gx = pen;
          int32_t gy = top;
          offsetAt(i, gx, gy);
          if (effect == TagEffect::Image) {
            const InlineImage* image = FindInlineImage(tag);
            const SubImage* sub = image != nullptr ? image->handle->Image() : nullptr;
            if (sub != nullptr && image->handle->record->texture) {
              const int32_t h = image->height;
              // Centres the image on the glyph box. With baseline 12, ascent 10 and descent 3 the
              // box spans 2 to 15; an image 9 high gets (3 + 24 - 10 - 9) / 2 = 4 and spans 4 to
              // 13.
              const int32_t y = gy + (m.descent + 2 * Baseline(m) - m.ascent - h) / 2;
              renderer.DrawQuad(gx, y, gx + image->width, y + h, 0xFFFFFFFFu, sub->u, sub->v, sub->u + sub->du,
                                sub->v + sub->dv, image->handle->record->texture.get(), renderer.Opaque());
              pen += image->width;
            }
          } else if (effect == TagEffect::Sprite) {
            SpriteFrameSize sprite;
            if (ResolveSpriteTag(tag, LineGlyphHeight(m), sprite)) {
              const SubImage* sub = sprite.frame->Image();
              // A sprite stands with its lower edge on the descent line instead of being centred
              // like an image.
              renderer.DrawTexturedQuad(gx + sub->offsetX, gy + Baseline(m) + m.descent - sprite.height,
                                        sprite.width, sprite.height, sprite.frame->record->texture.get(), sub->u,
                                        sub->v, sub->u + sub->du, sub->v + sub->dv);
              pen += sprite.width;
            }
          } else if (effect == TagEffect::Style) {
            texture = GetGlyphTexture();
            if (texture == nullptr) return pen - x;
          }
          continue;
        }
        glyph = static_cast<uint8_t>(entity);
        lacking = false;
      }
    }
    pen += Kern(m, previous, glyph);
    int32_t gx = pen;
    int32_t gy = top;
    offsetAt(i, gx, gy);
    if (glyph == kSpace) {
      if (style.spaceExtra > 0) pen += style.spaceExtra;
    } else {
      if (lacking || (m.rows[glyph] == 0 && glyph != kNoBreakSpace)) missingGlyphs_ += 1;
      // The shadow is drawn first, one pixel right and down, so that the glyph covers it.
      if (style.shadowOn) DrawGlyph(style, glyph, gx + 1, gy + 1, style.shadowColour, texture);
      DrawGlyph(style, glyph, gx, gy, style.colour, texture);
    }
    DrawDecorations(style, gx, gy, m.advance[glyph]);
    pen += m.advance[glyph];
    previous = glyph;
  }
  return pen - x;
}

// Here x is the middle of the text and the shadow is on. The offsets move single glyphs without
// entering the measured width, so an animated text keeps its centre.
int32_t Font::DrawTextCentredWithOffsets(TextStyle& style, const char* text, uint64_t length, int32_t x,
                                         int32_t baselineY, uint32_t colour, uint32_t shadow,
                                         const std::vector<CharOffset>* offsets) {
  if (text == nullptr || length == 0) return 0;
  style.Init(style.renderer, colour, true, shadow);
  const int32_t width = MeasureTextWidth(text, length, *metrics_);
  return DrawRun(style, text, length, x - width / 2, baselineY, offsets, false);
}

namespace {

int32_t CountSpaces(const char* text, uint64_t length, bool plain) {
  int32_t spaces = 0;
  bool inTag = false;
  // Scanning bytes is enough, since the bytes of a multi-byte UTF-8 character are all 0x80 or
  // above and cannot be mistaken for a space or a bracket.
  for (uint64_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (!plain) {
      if (c == '<') inTag = true;
      if (c == '>') inTag = false;
      if (inTag) continue;
    }
    if (c == ' ') spaces += 1;
  }
  return spaces;
}

int32_t SpaceExtra(const char* text, uint64_t length, int32_t boxWidth, int32_t width, bool plain) {
  const int32_t spaces = CountSpaces(text, length, plain);
  if (spaces == 0) return 0;
  // The division rounds down, so a line may end short of the box: 17 spare pixels over 5 spaces
  // give 3 each and leave 2 unfilled. Text wider than the box gets 0 rather than squeezed spaces.
  const int32_t extra = (boxWidth - width) / spaces;
  return extra > 0 ? extra : 0;
}

}  // namespace

// The code selects the alignment: 0 starts at x, 1 is centred on x, 2 ends at x and 3 spreads the
// spaces to fill boxWidth, which the other codes ignore. Any other code draws nothing and returns
// 0. For code 3 the result is the natural width, without the added space. The renderer must
// already be set in `style`.
int32_t Font::DrawText(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y, int32_t boxWidth,
                       uint8_t code, uint32_t colour, std::optional<uint32_t> shadow, bool plain) {
  style.Init(style.renderer, colour, shadow.has_value(), shadow.value_or(0));
  const int32_t baseline = y + Baseline(*metrics_);
  switch (code) {
    case 0:
      return DrawRun(style, text, length, x, baseline, nullptr, plain);
    case 1:
    case 2: {
      const int32_t w = MeasureTextWidthLimited(text, length, *metrics_, -1, plain);
      DrawRun(style, text, length, code == 1 ? x - w / 2 : x - w, baseline, nullptr, plain);
      return w;
    }
    case 3: {
      const int32_t w = MeasureTextWidthLimited(text, length, *metrics_, -1, plain);
      style.spaceExtra = SpaceExtra(text, length, boxWidth, w, plain);
      DrawRun(style, text, length, x, baseline, nullptr, plain);
      return w;
    }
    default:
      return 0;
  }
}

int32_t Font::DrawTextIfNotEmpty(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y,
                                 int32_t boxWidth, uint8_t code, uint32_t colour, std::optional<uint32_t> shadow,
                                 bool plain) {
  if (text == nullptr || length == 0) return 0;
  return DrawText(style, text, length, x, y, boxWidth, code, colour, shadow, plain);
}

int32_t Font::DrawText(Renderer2D& renderer, std::string_view text, int32_t x, int32_t y, uint8_t code,
                       uint32_t colour, std::optional<uint32_t> shadow, bool plain) {
  TextStyle style;
  style.renderer = &renderer;
  // The box width is 0 here, so code 3 finds no spare room and draws like code 0.
  return DrawTextIfNotEmpty(style, text.data(), text.size(), x, y, 0, code, colour, shadow, plain);
}

void Font::DrawTextBox(TextStyle& style, const char* text, uint64_t length, int32_t x, int32_t y, int32_t boxWidth,
                       int32_t boxHeight, uint8_t horizontal, uint8_t vertical, int32_t lineSpacing,
                       std::optional<int32_t> maxLines, uint32_t colour, std::optional<uint32_t> shadow,
                       bool plain) {
  if (text == nullptr || length == 0) return;
  // Done once for the box and not per line, so a style that a tag leaves set on one line still
  // applies on the next.
  style.Init(style.renderer, colour, shadow.has_value(), shadow.value_or(0));
  const FontMetrics& m = *metrics_;
  int32_t spacing = lineSpacing == 0 ? Baseline(m) : lineSpacing;
  // Wraps when there is room for two lines; either test is enough. With glyph height 13 and
  // spacing 12, a box of 24 wraps and one of 23 stays on a single line.
  const bool wrap = LineGlyphHeight(m) + spacing <= boxHeight || 2 * spacing <= boxHeight;
  // The box's lines, in the font's list kept from draw to draw with their
  // texts' storage: the first `count` are this box's.
  std::vector<TextLine>& lines = boxLines_;
  size_t count = 0;
  const int32_t noWrap = 0;
  BreakLinesReusing(lines, count, text, length, m, wrap ? &boxWidth : &noWrap, true, plain);
  // Without maxLines, as many lines as whole spacings fit, but at least one: 40 / 12 gives 3. A
  // maxLines of zero or less switches the limit off.
  int32_t limit = maxLines.has_value() ? *maxLines : std::max(1, spacing != 0 ? boxHeight / spacing : 1);
  // Equality counts too, so a single unwrapped line that is too wide is still shortened. Dots
  // depend on the last line's width; dropping lines after it does not add them.
  if (limit > 0 && static_cast<size_t>(limit) <= count) {
    count = static_cast<size_t>(limit);
    TextLine& last = lines[count - 1];
    if (!last.text.empty() &&
        static_cast<uint32_t>(MeasureTextWidth(last.text.data(), last.text.size(), m)) >
            static_cast<uint32_t>(boxWidth)) {
      const int32_t avail = boxWidth - MeasureTextWidth("...", 3, m);
      int32_t sum = 0;
      int32_t previous = -1;
      uint64_t position = 0;
      const char* line = last.text.data();
      const uint64_t size = last.text.size();
      while (position < size) {
        const uint64_t tokenStart = position;
        const uint8_t c = GlyphIndex(DecodeUtf8Char(line, position, size));
        if (!plain && c == kOpen) {
          const void* close = std::memchr(line + position, '>', size - position);
          if (close != nullptr) position = static_cast<uint64_t>(static_cast<const char*>(close) - line) + 1;
        }
        // Tokens are cut as in the line breaker, so the text is not split inside a closed tag or a
        // multi-byte character.
        sum += MeasureToken(std::string_view(line + tokenStart, position - tokenStart), previous, m);
        if (static_cast<uint32_t>(sum) > static_cast<uint32_t>(avail)) {
          // Cuts before the token that went over. With a box of 50, dots 9 wide and glyphs of 10,
          // avail is 41, so four glyphs stay and the result is 49 wide.
          last.text.resize(tokenStart);
          last.text += "...";
          break;
        }
      }
    }
  }
  const int32_t n = static_cast<int32_t>(count);
  int32_t first = 0;
  switch (vertical) {
    case 0:
      first = y + m.ascent;
      break;
    case 1:
      // The block's height is the glyph height plus n - 1 spacings. Three lines at spacing 12 with
      // ascent 10 and descent 3 take 37 of a box of 60, so 11 of the 23 spare pixels go above.
      first = y + m.ascent + (boxHeight - m.ascent - m.descent - (n - 1) * spacing) / 2;
      break;
    case 2:
      first = y + boxHeight - m.descent - (n - 1) * spacing;
      break;
    case 3:
      if (n == 1) {
        first = y + m.ascent + (boxHeight - m.ascent - m.descent) / 2;
      } else {
        // Shares the spare height among the n + 1 gaps above, between and below the lines: 23
        // spare pixels and three lines give 5, so the spacing grows from 12 to 17. The floor of 0
        // keeps an overfull box from pushing lines together.
        const int32_t gap = std::max(0, (boxHeight - m.ascent - m.descent - (n - 1) * spacing) / (n + 1));
        spacing += gap;
        first = y + m.ascent + gap;
      }
      break;
    default:
      first = 0;
      break;
  }
  for (int32_t k = 0; k < n; ++k) {
    const TextLine& line = lines[static_cast<size_t>(k)];
    const char* t = line.text.data();
    const uint64_t size = line.text.size();
    const int32_t baseline = first + k * spacing;
    switch (horizontal) {
      case 0:
        DrawRun(style, t, size, x, baseline, nullptr, plain);
        break;
      case 1:
      case 2: {
        const int32_t w = MeasureTextWidthLimited(t, size, m, -1, plain);
        DrawRun(style, t, size, horizontal == 1 ? x + (boxWidth - w) / 2 : x + boxWidth - w, baseline, nullptr,
                plain);
        break;
      }
      case 3: {
        const int32_t w = MeasureTextWidth(t, size, m);
        // The last line keeps its natural spacing. The 0 has to be written, because `style` still
        // holds the previous line's value.
        style.spaceExtra = k + 1 == n ? 0 : SpaceExtra(t, size, boxWidth, w, plain);
        DrawRun(style, t, size, x, baseline, nullptr, plain);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace hlx::text
