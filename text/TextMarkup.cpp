/*
 * Applies the tags of marked-up text to a running TextStyle and resolves the pictures they name.
 * ApplyMarkupTag changes the style for colour and decoration tags, but merely reports picture
 * tags; FindInlineImage and ResolveSpriteTag then answer those from the process-wide list and
 * lookup. Style colours carry red, green and blue in the upper three bytes and alpha in the
 * lowest, so most colour tags replace the upper part and keep the alpha in force.
 */
#include "text/TextMarkup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/text/CharacterEncoding.h"

namespace hlx {

namespace {

// A static inside the function is built at the first call, so installing a lookup does not depend
// on the initialisation order of other globals.
SpriteLookup& LookupSlot() {
  static SpriteLookup lookup;
  return lookup;
}

bool StartsWith(std::string_view text, std::string_view literal) {
  return text.size() >= literal.size() && text.compare(0, literal.size(), literal) == 0;
}

// The shift drops the top byte of rgb: 0xFF8000 with current 0x12345680 gives 0xFF800080.
uint32_t WithAlpha(uint32_t rgb, uint32_t current) { return (rgb << 8) | (current & 0xFFu); }

}  // namespace

const SubImage* TextureFrame::Image() const {
  if (!record || subImage < 0 || static_cast<size_t>(subImage) >= record->subImages.size()) return nullptr;
  // The pointer leads into the record's own table, so it lasts no longer than the record and that
  // vector's present storage.
  return &record->subImages[static_cast<size_t>(subImage)];
}

std::vector<InlineImage>& InlineImageList() {
  static std::vector<InlineImage> list;
  return list;
}

void SetSpriteLookup(SpriteLookup lookup) { LookupSlot() = std::move(lookup); }

const SpriteLookup* GetSpriteLookup() {
  const SpriteLookup& lookup = LookupSlot();
  // An empty std::function tests false, so passing an empty one to SetSpriteLookup uninstalls the
  // lookup.
  return lookup ? &lookup : nullptr;
}

void TextStyle::Init(Renderer2D* target, uint32_t textColour, bool hasShadow, uint32_t shadow) {
  strikeColour = kColourOff;
  underlineColour = kColourOff;
  spaceExtra = 0;
  colour = textColour;
  defaultColour = textColour;
  shadowOn = hasShadow;
  const uint32_t stored = hasShadow && shadow != kColourOff ? shadow : 0;
  shadowColour = stored;
  defaultShadowColour = stored;
  renderer = target;
}

// The colour stack is outside the style and stays as it is, so a "/colour" after "br" still pops a
// colour saved before it.
void TextStyle::Reset() {
  strikeColour = kColourOff;
  underlineColour = kColourOff;
  spaceExtra = 0;
  shadowOn = true;
  colour = defaultColour;
  shadowColour = defaultShadowColour;
  if (defaultShadowColour == kColourOff) {
    shadowColour = 0;
    defaultShadowColour = 0;
  }
}

uint8_t GlyphIndex(uint32_t codePoint) {
  // Windows-1252 agrees with Unicode in these two ranges. Code point 0 and 128 to 159 go through
  // the conversion with everything above 255; the euro sign, U+20AC, becomes 128.
  if ((codePoint >= 1 && codePoint <= 127) || (codePoint >= 160 && codePoint <= 255)) {
    return static_cast<uint8_t>(codePoint);
  }
  return static_cast<uint8_t>(CodePointToCp1252(static_cast<int32_t>(codePoint)));
}

int32_t LookupMarkupEntity(std::string_view name) {
  // The numbers are glyph indices, not code points, hence 128 for "euro".
  static constexpr std::pair<std::string_view, int32_t> kEntities[] = {
      {"lt", 60}, {"gt", 62}, {"nbsp", 160}, {"shy", 173}, {"times", 215}, {"euro", 128}, {"copy", 169}, {"reg", 174},
  };
  for (const auto& [entity, glyph] : kEntities) {
    if (name == entity) return glyph;
  }
  return -1;
}

uint32_t ParseMarkupNumber(std::string_view text, int base) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\f' || text[i] == '\v')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    // "0x" counts as a prefix only when a hex digit follows it.
    const char next = i + 2 < text.size() ? text[i + 2] : '\0';
    // For "0xg" the prefix stays, the digit 0 is read and the "x" ends the number, giving 0.
    if ((next >= '0' && next <= '9') || (next >= 'a' && next <= 'f') || (next >= 'A' && next <= 'F')) i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // Two's complement negation: "-1" becomes 0xFFFFFFFF in the low 32 bits, which callers cast back
  // to -1.
  if (negative) value = ~value + 1;
  return static_cast<uint32_t>(value);
}

int32_t ParseSpriteTag(std::string_view tag, int32_t& id, int32_t& frame) {
  // sscanf needs a terminating zero, which a string_view does not promise.
  const std::string text(tag);
  int a = 0;
  int b = 0;
  const int read = std::sscanf(text.c_str(), "sprite=%d,%d", &a, &b);
  if (read < 1) return 0;
  id = a;
  frame = read >= 2 ? b : 0;
  return read;
}

TagEffect ApplyMarkupTag(TextStyle& style, ColourStack& stack, std::string_view tag) {
  if (StartsWith(tag, "/colour")) {
    if (!stack.empty()) {
      style.colour = stack.back();
      stack.pop_back();
    }
    return TagEffect::Colour;
  }
  if (StartsWith(tag, "colour=")) {
    const uint32_t value = ParseMarkupNumber(tag.substr(7), 16);
    // Saved before the change, so that the matching "/colour" brings back the enclosing colour;
    // "/col" returns to the default instead.
    stack.push_back(style.colour);
    // The size of the value decides, not the number of digits. "ff0000" is below 0x1000000 and
    // gets full alpha, 0xFF0000FF; "ff000080" already carries its alpha and is taken as it is.
    style.colour = value >= 0x1000000u ? value : value * 256u + 0xFFu;
    return TagEffect::Colour;
  }
  if (StartsWith(tag, "img=")) return TagEffect::Image;
  if (StartsWith(tag, "sprite=")) return TagEffect::Sprite;
  if (StartsWith(tag, "col=")) {
    style.colour = WithAlpha(ParseMarkupNumber(tag.substr(4), 16), style.colour);
  } else if (tag == "/col") {
    style.colour = (style.defaultColour & 0xFFFFFF00u) | (style.colour & 0xFFu);
  } else if (StartsWith(tag, "argb=")) {
    const uint32_t v = ParseMarkupNumber(tag.substr(5), 16);
    // Rotates the leading alpha byte to the end: "80ff0000" becomes 0xFF000080.
    style.colour = (v << 8) | (v >> 24);
  } else if (tag == "/argb") {
    style.colour = style.defaultColour;
  } else if (StartsWith(tag, "str=")) {
    style.strikeColour = WithAlpha(ParseMarkupNumber(tag.substr(4), 16), style.colour);
  } else if (tag == "str") {
    style.strikeColour = 0x80000000u | (style.colour & 0xFFu);
  } else if (tag == "/str") {
    style.strikeColour = kColourOff;
  } else if (StartsWith(tag, "u=")) {
    style.underlineColour = WithAlpha(ParseMarkupNumber(tag.substr(2), 16), style.colour);
  } else if (tag == "u") {
    style.underlineColour = style.colour & 0xFFu;
  } else if (tag == "/u") {
    style.underlineColour = kColourOff;
  } else if (StartsWith(tag, "shad=")) {
    // Read as decimal first to recognise -1, which stores 0. Taken straight as hex it would become
    // white with the current alpha.
    if (static_cast<int32_t>(ParseMarkupNumber(tag.substr(5), 10)) == -1) {
      style.shadowColour = 0;
    } else {
      style.shadowColour = WithAlpha(ParseMarkupNumber(tag.substr(5), 16), style.colour);
    }
  } else if (tag == "shad") {
    style.shadowColour = style.colour & 0xFFu;
  } else if (tag == "/shad") {
    style.shadowColour = style.defaultShadowColour;
  }
  if (tag == "br") style.Reset();
  return TagEffect::Style;
}

const InlineImage* FindInlineImage(std::string_view tag) {
  if (!StartsWith(tag, "img=")) return nullptr;
  const int32_t index = static_cast<int32_t>(ParseMarkupNumber(tag.substr(4), 10));
  const std::vector<InlineImage>& list = InlineImageList();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  const InlineImage& entry = list[static_cast<size_t>(index)];
  // The pointer leads into the shared list and becomes invalid when the list reallocates.
  return entry.handle ? &entry : nullptr;
}

bool ResolveSpriteTag(std::string_view tag, int32_t maxHeight, SpriteFrameSize& out) {
  const SpriteLookup* lookup = GetSpriteLookup();
  if (lookup == nullptr) return false;
  int32_t id = 0;
  int32_t frame = 0;
  if (ParseSpriteTag(tag, id, frame) == 0) return false;
  std::shared_ptr<TextureFrame> handle;
  if (!(*lookup)(id, frame, handle) || !handle) return false;
  const SubImage* image = handle->Image();
  // A positive height is needed for the division below. The record needs no test of its own, since
  // Image returned a sub-image from it.
  if (image == nullptr || !handle->record->texture || image->height <= 0) return false;
  const int32_t H = image->height;
  const int32_t W = image->width;
  // Sprites are shrunk to maxHeight but not enlarged. The width follows the aspect ratio, rounded
  // to nearest: 30 by 40 at maxHeight 10 gives 7.5 + 0.5, so 8.
  const int32_t h = std::min(maxHeight, H);
  out.height = h;
  out.width = W == H ? h
                     : static_cast<int32_t>(static_cast<float>(h) * (static_cast<float>(W) / static_cast<float>(H)) +
                                            0.5f);
  out.frame = std::move(handle);
  return true;
}

}  // namespace hlx
