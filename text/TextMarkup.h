// Text markup: the running TextStyle of one drawing call, the ColourStack of
// one run, the tag interpreter, the entity table, the glyph index of a code
// point, and the process-wide inline image list and sprite lookup that the
// "img=" and "sprite=" tags read.
//
// Markup is read from UTF-8 with an explicit byte length; tags are the bytes
// between "<" and ">" (case-sensitive). Texts from outside (server names,
// chat) are escaped with EscapeMarkup before they reach a markup reader, so
// they cannot carry tags.
//
// TextureFrame and TextureRecord are the texture manager's handles as the
// text code sees them: a record holds a GPU texture and a table of
// sub-images; a frame names one sub-image of a record that may still be
// missing, and carries the changed flag the owner sets on a (re)load.
//
// Threads: main thread only. The inline image list and the sprite lookup
// are process-wide, installed and read on the main thread, no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hlx {

class GlTexture;
class Renderer2D;

inline constexpr uint32_t kColourOff = 0xFFFFFFFFu;

struct SubImage {
  float u = 0.0f;
  float v = 0.0f;
  float du = 1.0f;
  float dv = 1.0f;
  int32_t width = 0;
  int32_t height = 0;
  int32_t offsetX = 0;  // horizontal draw offset in pixels
};

struct TextureRecord {
  std::shared_ptr<GlTexture> texture;
  std::vector<SubImage> subImages;
};

struct TextureFrame {
  std::shared_ptr<TextureRecord> record;  // empty until the texture is loaded
  int32_t subImage = 0;
  bool changed = false;

  // The frame's sub-image, or null when the record is missing or the index
  // lies outside its table.
  const SubImage* Image() const;
};

struct InlineImage {
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<TextureFrame> handle;  // may be missing
};

// The images of the "img=" tags (filled by the client's graphics set).
std::vector<InlineImage>& InlineImageList();

// Answers whether frame `frame` of sprite `id` exists and hands back its
// texture frame.
using SpriteLookup = std::function<bool(int32_t id, int32_t frame, std::shared_ptr<TextureFrame>& out)>;
void SetSpriteLookup(SpriteLookup lookup);
// Null when no lookup is installed.
const SpriteLookup* GetSpriteLookup();

struct TextStyle {
  uint32_t strikeColour = kColourOff;
  uint32_t underlineColour = kColourOff;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t defaultColour = 0xFFFFFFFFu;
  int32_t spaceExtra = 0;
  bool shadowOn = false;
  uint32_t shadowColour = 0;
  uint32_t defaultShadowColour = 0;
  Renderer2D* renderer = nullptr;

  // The start of every drawing call: decorations off, no justification, the
  // colour, and the shadow on when `hasShadow` (a shadow of -1 is stored as 0).
  void Init(Renderer2D* target, uint32_t textColour, bool hasShadow, uint32_t shadow);
  // The "br" reset.
  void Reset();
};

using ColourStack = std::vector<uint32_t>;

// The glyph index of a code point: itself for 1 to 127 and 160 to 255, else
// its Windows-1252 byte, else 63.
uint8_t GlyphIndex(uint32_t codePoint);

// The glyph of an entity name (the whole tag text), or -1.
int32_t LookupMarkupEntity(std::string_view name);

// A number argument: leading blanks skipped, optional sign, optional "0x"
// for base 16, digits up to the first non-digit; no digits give 0; the low
// 32 bits are kept.
uint32_t ParseMarkupNumber(std::string_view text, int base);

// "sprite=%d,%d": 0 (no number), 1 (frame 0) or 2 numbers read.
int32_t ParseSpriteTag(std::string_view tag, int32_t& id, int32_t& frame);

// What one tag did to a style.
enum class TagEffect : int32_t {
  Style = 0,   // rows 6 to 19: a style tag (or no effect), after which "br" is tested
  Colour = 1,  // "colour=" / "/colour": the colour stack
  Image = 2,   // "img=": the caller draws or measures the image
  Sprite = 3,  // "sprite=": the caller draws or measures the sprite
};

// Applies a tag that is not an entity: the colour rows, the style rows and
// "br". Image and sprite tags change nothing and are reported.
TagEffect ApplyMarkupTag(TextStyle& style, ColourStack& stack, std::string_view tag);

// The drawn size of an "img=" tag: the entry's width and height when the
// index is valid and the entry has a handle (its record may still be
// loading), else null.
const InlineImage* FindInlineImage(std::string_view tag);

// A resolved "sprite=" frame: its handle, drawn width and height.
struct SpriteFrameSize {
  std::shared_ptr<TextureFrame> frame;
  int32_t width = 0;
  int32_t height = 0;
};
// False when no lookup is installed, the tag does not parse, the lookup
// answers no, or the frame has no texture yet. maxHeight: ascent + descent.
bool ResolveSpriteTag(std::string_view tag, int32_t maxHeight, SpriteFrameSize& out);

}  // namespace hlx
