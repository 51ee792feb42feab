/*
 * Decodes the type-specific part of interface component records and turns the resulting state into
 * canvas calls. A record passes through DecodeExtra once its common fields are set; later draws
 * read those fields with the layout box and whatever scripts or updates have changed since.
 * Containers hand their children back to the canvas's list drawer, while the leaf classes issue
 * fills, lines, text boxes or sprites themselves. Client data such as item facts, the option menu,
 * camera yaw and loaded textures is reached through the owner's services pointer, which may be
 * null, so the code that uses it tests it first. Text helpers at file level build the quantity and
 * loading strings.
 */
#include "interface/ComponentClasses.h"

#include <algorithm>
#include <cstdio>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"
#include "interface/ColourPalette.h"
#include "interface/ComponentClientServices.h"
#include "interface/InterfaceCanvas.h"
#include "interface/InterfaceSet.h"
#include "interface/ItemIconServices.h"
#include "render/textures/GlTexture.h"
#include "text/TextMarkup.h"

namespace hlx {

namespace {

// Copies the decoded text out of the local String, because its view would dangle once this
// function returns.
std::string ReadComponentText(ByteBuffer& buffer) {
  String text;
  buffer.ReadGameString(text);
  return std::string(text.View());
}

// The loading text by display language 0 to 6.
constexpr const char* kLoadingTexts[7] = {"Loading...", "Lade...", "Chargement en cours...", "Carregando...", "", "",
                                          "Cargando..."};

// Limits a scroll offset to the part of the content that lies outside the box. With content 500
// and size 200 a scroll of 400 becomes 300; content smaller than the box gives a range of zero, so
// the result is 0.
int32_t ClampScroll(int32_t scroll, int32_t content, int32_t size) {
  return std::max(0, std::min(scroll, std::max(content, size) - size));
}

}  // namespace

// Containers.

bool LayerComponent::DecodeExtra(ByteBuffer& buffer, int32_t version) {
  scrollWidth = buffer.ReadUInt16();
  scrollHeight = buffer.ReadUInt16();
  // Records of version -1 carry this additional byte. Reading it for another version would shift
  // whatever follows in the buffer.
  if (version == -1) mouseOpaque = buffer.ReadUInt8() == 1 ? 1 : 0;
  // Failure is tested once after the reads, so on false the fields may already hold unusable
  // values and the component must be discarded.
  return !buffer.Failed();
}

// The stored offset is clamped on reading and not changed, so a scroll set before the layout is
// final takes effect again when the content or the box allows it.
int32_t LayerComponent::GetScrollX() const { return ClampScroll(scrollX, scrollWidth, width); }
int32_t LayerComponent::GetScrollY() const { return ClampScroll(scrollY, scrollHeight, height); }

void LayerComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  if (canvas.listDrawer == nullptr) return;
  // The children's origin is moved by the scroll, while the box passed after it stays where the
  // container stands.
  canvas.listDrawer->DrawChildren(canvas, *this, x - GetScrollX(), y - GetScrollY(), x, y, width, height);
}

// Empties the slot instead of erasing it, so later children keep their index in list C. An index
// out of range or an already empty slot is ignored. The component itself lives on while another
// SharedRef holds it.
void LayerComponent::DeleteChildAt(int32_t childIndex) {
  if (childIndex < 0 || static_cast<size_t>(childIndex) >= listC.size() || !listC[childIndex].component) return;
  // List D may hold the children in another order, so the entry is found by the component's own
  // child index, not by position. Its entry stays too, which keeps list D non-empty and therefore
  // still the one SecondList returns.
  for (ChildEntry& entry : listD) {
    if (entry.component && entry.component->childIndex == childIndex) {
      entry.hidden = 1;
      entry.component.Reset();
      break;
    }
  }
  listC[childIndex].hidden = 1;
  listC[childIndex].component.Reset();
}

// Colour pickers.

void ColourHueBarComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  const ColourPaletteTable& palette = ColourPalette();
  for (int32_t i = 63; i >= 0; --i) {
    const int32_t top = y + ((63 - i) * height >> 6);
    // The palette index packs hue in bits 10 to 15, saturation in bits 7 to 9 and value in bits 0
    // to 6. Full saturation (7) and value (127) show the pure hue.
    const uint32_t rgb = palette[static_cast<uint32_t>(i) << 10 | 7u << 7 | 127u];
    // The extra row closes gaps left by rounding. At height 100 the bands start at rows 0, 1, 3, 4
    // and so on, yet 100 >> 6 is 1; two rows per band cover row 2, and the next band paints over
    // any overlap.
    canvas.FillRect(x, top, width, (height >> 6) + 1, rgb << 8 | 0xFFu, true);
  }
}

void ColourShadeSquareComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  const ColourPaletteTable& palette = ColourPalette();
  // The mask keeps the low 6 bits of the colour as hue: 65 << 10 is 66560, which leaves 1024, the
  // index base of hue 1.
  const uint32_t hue = (static_cast<uint32_t>(colour) << 10) & 0xFFFFu;
  for (int32_t s = 7; s >= 0; --s) {
    const int32_t top = y + (height * (7 - s) >> 3);
    for (int32_t v = 127; v >= 0; --v) {
      const uint32_t rgb = palette[hue | static_cast<uint32_t>(s) << 7 | static_cast<uint32_t>(v)];
      // Cells are one pixel larger than the rounded-down size so that no seams show. Going from
      // right to left, each cell's extra column falls on its right neighbour, already painted. The
      // whole grid takes 1024 fills per draw.
      canvas.FillRect(x + (v * width >> 7), top, (width >> 7) + 1, (height >> 3) + 1, rgb << 8 | 0xFFu, true);
    }
  }
}

// Rectangles and lines.

bool RectangleComponent::DecodeExtra(ByteBuffer& buffer, int32_t) {
  colour = static_cast<int32_t>(buffer.ReadUInt32());
  filled = buffer.ReadUInt8() == 1;
  // The record stores transparency, so it is inverted here: 0 becomes alpha 255 (opaque) and 255
  // becomes alpha 0.
  alpha = static_cast<uint8_t>(255 - buffer.ReadUInt8());
  return !buffer.Failed();
}

void RectangleComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  const bool opaque = alpha == 255;
  if (filled) {
    canvas.FillRect(x, y, width, height, Rgba(), opaque);
  } else {
    canvas.DrawRectOutline(x, y, width, height, 1, Rgba(), opaque);
  }
}

// The line's record has no transparency byte, so alpha is left as it was, 255 by default.
bool LineComponent::DecodeExtra(ByteBuffer& buffer, int32_t) {
  thickness = buffer.ReadUInt8();
  colour = static_cast<int32_t>(buffer.ReadUInt32());
  rising = buffer.ReadUInt8() == 1;
  return !buffer.Failed();
}

void LineComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  if (rising) {
    canvas.DrawLine(x, y + height, x + width, y, Rgba(), thickness);
  } else {
    canvas.DrawLine(x, y, x + width, y + height, Rgba(), thickness);
  }
}

// Texts.

bool TextComponent::DecodeExtra(ByteBuffer& buffer, int32_t version) {
  // The fields are read in record order, and the two version tests must stay at their places in
  // it: a byte read or skipped wrongly would misalign the fields after it. A field the version
  // lacks keeps its default.
  fontId = buffer.ReadSmart32();
  if (version > 1) versionFlag = buffer.ReadUInt8() == 1;
  text = ReadComponentText(buffer);
  lineHeight = buffer.ReadUInt8();
  horizontalAlign = buffer.ReadUInt8();
  verticalAlign = buffer.ReadUInt8();
  shadow = buffer.ReadUInt8() == 1;
  colour = static_cast<int32_t>(buffer.ReadUInt32());
  alpha = static_cast<uint8_t>(255 - buffer.ReadUInt8());
  if (version >= 0) maxLines = buffer.ReadUInt8();
  return !buffer.Failed();
}

void TextComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  if (alpha == 0) return;
  // A component showing an item shows its name (with the count when it is
  // shown); without the item's definition nothing is drawn. One whose
  // continue waits for the server shows the loading text.
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  // Declared outside the branches because shown may point to it until the text box is drawn.
  std::string itemText;
  const std::string* shown = &text;
  // The loading text applies when no item is set; a component with an item goes to the other
  // branch whatever the server wait.
  if (objectId == -1 && services != nullptr && services->AwaitsServerReply(*this)) {
    itemText = ComponentLoadingText(services->DisplayLanguage());
    shown = &itemText;
  } else if (objectId != -1) {
    ItemIconServices* icons = services != nullptr ? services->ItemIcons() : nullptr;
    ItemFacts facts;
    if (icons == nullptr || icons->items == nullptr || !icons->items->Item(objectId, 1, facts)) return;
    itemText = BuildItemQuantityText(facts.name, facts.stackable, objectCount);
    shown = &itemText;
  }
  TextBox box;
  box.fontId = fontId;
  box.x = x;
  box.y = y;
  box.width = width;
  box.height = height;
  box.horizontalAlign = horizontalAlign;
  box.verticalAlign = verticalAlign;
  box.lineHeight = lineHeight;
  box.maxLines = maxLines;
  box.rgba = Rgba();
  box.shadow = shadow;
  canvas.DrawTextBox(box, *shown);
}

void MarkOverlayAnchor(const Component& anchor, int32_t x, int32_t y) {
  ComponentClientServices* services = anchor.owner != nullptr ? anchor.owner->services : nullptr;
  // A component at (10, 50) with width 100 puts the anchor at (110, 38).
  if (services != nullptr) services->SetOverlayAnchor(x + anchor.width, y - kOverlayAnchorRise);
}

void MouseOverTextComponent::Update(int32_t, int32_t, bool, bool, bool, bool) {
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  // Without services the previous text is left in place.
  if (services == nullptr) return;
  std::string verb;
  std::string name;
  const bool targeting = services->Targeting(verb, name);
  text = BuildMouseOverText(services->OptionMenu(), targeting, verb, name);
}

void MouseOverTextComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  const MouseOverMenu* menu = services != nullptr ? services->OptionMenu() : nullptr;
  // A missing menu counts as closed, so the text is then drawn as usual.
  if (menu != nullptr && menu->IsOpen() && !menu->ScriptDisplay()) return;
  TextComponent::Draw(canvas, x, y);
}

// The returned text has static storage, so the caller neither frees nor copies it to keep it. A
// language outside 0 to 6 gives an empty string, not null.
const char* ComponentLoadingText(int32_t language) {
  return language >= 0 && language < 7 ? kLoadingTexts[language] : "";
}

std::string FormatGroupedNumber(int64_t value) {
  char digits[32];
  // The digits are formatted without the sign, which goes straight into the output; otherwise it
  // would count as a digit in the grouping and could put a comma right after the minus.
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
  std::string out = value < 0 ? "-" : "";
  const size_t n = std::char_traits<char>::length(digits);
  for (size_t i = 0; i < n; ++i) {
    // A comma goes in where the digits left are a multiple of three. For 1234567 that is before
    // index 1 (6 left) and index 4 (3 left), giving 1,234,567; the test on i prevents a leading
    // comma for 123456.
    if (i != 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string BuildItemQuantityText(const std::string& name, bool stackable, int32_t count) {
  // A count of -1 hides the amount even for stackable items. A stackable item with count 1 shows
  // "x 1", an unstackable one shows just its name, and an unstackable count of 0 or 5 is shown.
  if (!((stackable || count != 1) && count != -1)) return name;
  return "<col=ff9040>" + name + "</col> x" + " " + "<col=ffff00>" + FormatGroupedNumber(count) + "</col>";
}

std::string AbbreviatedQuantity(const std::string& grouped, int32_t language) {
  // Thousands below ten characters, millions from ten on: dropping four
  // characters (",ddd") leaves thousands, dropping eight leaves millions.
  const bool noSuffix = language == 4 || language == 5;
  // The limits count characters of the grouped text, commas included: "12,345" has 6 and gives an
  // empty result, "100,000" has 7 and gives "100K".
  if (grouped.size() < 7) return {};
  if (grouped.size() < 10) return grouped.substr(0, grouped.size() - 4) + (noSuffix ? "" : "K");
  // "1,234,567" has 9 characters and still became "1,234K" above; "12,345,678" has 10 and becomes
  // "12M". The digits are cut off, not rounded.
  return grouped.substr(0, grouped.size() - 8) + (noSuffix ? "" : "M");
}

// Sprites.

bool SpriteComponent::DecodeExtra(ByteBuffer& buffer, int32_t version) {
  spriteId = static_cast<int32_t>(buffer.ReadUInt32());
  rotation = buffer.ReadUInt16();
  const uint8_t flags = buffer.ReadUInt8();
  tiled = (flags & 1) != 0;
  textureVariant = (flags & 2) != 0;
  alpha = static_cast<uint8_t>(255 - buffer.ReadUInt8());
  outline = buffer.ReadUInt8();
  shadowColour = static_cast<int32_t>(buffer.ReadUInt32());
  flipVertical = buffer.ReadUInt8() == 1;
  flipHorizontal = buffer.ReadUInt8() == 1;
  colour = static_cast<int32_t>(buffer.ReadUInt32());
  // This byte ends the record from version 3 on; older records leave the flag false.
  if (version > 2) deferredObject = buffer.ReadUInt8() == 1;
  return !buffer.Failed();
}

// A sprite showing an item draws the item's icon instead of its plain sprite.
void SpriteComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  if (objectId != -1) {
    DrawItem(canvas, x, y);
    return;
  }
  // With neither a web image nor a sprite there is nothing to wait for, so the status is Failed
  // and not Pending.
  if (webImageId == -1 && spriteId == -1) {
    lastStatus = CanvasStatus::Failed;
    return;
  }
  SpriteDraw draw = ShownDraw(canvas, x, y);
  draw.spriteId = spriteId;
  draw.webImageId = webImageId;
  lastStatus = canvas.DrawSprite(draw);
}

SpriteDraw SpriteComponent::ShownDraw(const InterfaceCanvas& canvas, int32_t x, int32_t y) const {
  SpriteDraw draw;
  draw.x = x;
  draw.y = y;
  draw.width = width;
  draw.height = height;
  // Halving is by integer division, so a fully opaque sprite is dragged at alpha 127. A drag mode
  // other than 0 keeps the full alpha.
  const uint32_t shownAlpha = canvas.dragged == this && dragMode == 0 ? alpha / 2u : alpha;
  // Colour 0 means no tint and is replaced by white, so a component cannot ask for a black tint
  // through this field. The shift drops the top byte of the colour and makes room for the alpha.
  draw.rgba = (colour == 0 ? 0xFFFFFF00u : static_cast<uint32_t>(colour) << 8) | shownAlpha;
  draw.angle = rotation;
  draw.tiled = tiled;
  draw.flipHorizontal = flipHorizontal;
  draw.flipVertical = flipVertical;
  return draw;
}

void SpriteComponent::ReleaseGpuObjects() {
  itemIcon.reset();
  // The key is cleared together with the icon so that the next draw computes it anew instead of
  // matching an image that is gone.
  textureKey = -1;
}

void SpriteComponent::OnDeviceReset(int32_t phase) {
  // The call is virtual, so a derived class's override also drops its own handles in this phase.
  if (phase == 0) ReleaseGpuObjects();
}

bool RotatedSpriteComponent::TextureLoaded() const {
  // A device reset takes the texture's GL object: a texture without one is
  // loaded again.
  return texture && texture->texture && texture->texture->name != 0;
}

void RotatedSpriteComponent::Update(int32_t, int32_t, bool, bool, bool, bool) {
  // Once a live texture is held the update ends here; after a device reset the test fails and
  // loading starts again.
  if (TextureLoaded()) return;
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  const int32_t media = services != nullptr ? services->DefaultMediaId(kMediaIndex) : -1;
  // This also covers missing services, for which media is -1, so services can be used below
  // without another test.
  if (media == -1) return;
  std::shared_ptr<TextureRecord> loaded;
  // While the file is on its way the next update asks again.
  if (services->LoadSpriteTexture(media, loaded) == CanvasStatus::Ready && loaded) texture = std::move(loaded);
}

void RotatedSpriteComponent::Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) {
  if (!TextureLoaded()) {
    lastStatus = CanvasStatus::Pending;
    return;
  }
  ComponentClientServices* services = owner != nullptr ? owner->services : nullptr;
  float yaw = 0.0f;
  // Without a yaw nothing is drawn and lastStatus keeps the value of the previous draw.
  if (services == nullptr || !services->GetCameraYaw(yaw)) return;
  SpriteBoxImage image;
  // The image borrows the texture; the component's shared pointer keeps it alive during the draw
  // call.
  image.texture = texture->texture.get();
  if (!texture->subImages.empty()) {
    const SubImage& sub = texture->subImages.front();
    image.u = sub.u;
    image.v = sub.v;
    image.du = sub.du;
    image.dv = sub.dv;
  }
  // Centred on the design size, not the laid-out one.
  canvas.DrawTurnedSprite(image, x, y, baseWidth, baseHeight, yaw);
  lastStatus = CanvasStatus::Ready;
}

void RotatedSpriteComponent::ReleaseGpuObjects() {
  // The base class drops the item icon state first; clearing the texture then makes TextureLoaded
  // false, so the next update requests the image again.
  SpriteComponent::ReleaseGpuObjects();
  texture.reset();
}

// Models.

bool ModelComponent::SetRetexture(int32_t slot, int32_t source, int32_t destination) {
  if (slot < 0 || slot > 15) return false;
  // Both tables are allocated together on first use, so testing one for emptiness is enough.
  if (retextureSources.empty()) {
    retextureSources.assign(16, 0);
    retextureDestinations.assign(16, 0);
  }
  // The unsigned addition lets a destination of -1 through, since it wraps to 0, and stores it as
  // 0xFFFF. It refuses 0xFFFF itself (65536 after the addition) and values below -1.
  if (source > 0xFFFE || static_cast<uint32_t>(destination) + 1 > 0xFFFF) return false;
  retextureSources[slot] = static_cast<uint16_t>(source);
  retextureDestinations[slot] = static_cast<uint16_t>(destination);
  // Marking the animation dirty as well makes the rebuild keep the animation's time instead of
  // restarting it.
  modelDirty = animationDirty = true;
  return true;
}

bool ModelComponent::DecodeExtra(ByteBuffer& buffer, int32_t) {
  modelKind = 1;
  modelId = buffer.ReadSmart32();
  const uint8_t flags = buffer.ReadUInt8();
  cameraMode = (flags & 2) != 0;
  orthographic = (flags & 4) != 0;
  passFlag = (flags & 8) != 0;
  // Bit 0 selects the shorter placement form and takes precedence when bit 1 is also set, though
  // cameraMode is then still true. With neither bit no placement is in the record and the defaults
  // stay, such as zoom 100.
  if ((flags & 1) != 0) {
    // The cast restores the sign of the 16-bit value: 0xFFF6 is read as 65526 and becomes -10.
    offsetX = static_cast<int16_t>(buffer.ReadUInt16());
    offsetY = static_cast<int16_t>(buffer.ReadUInt16());
    rotationX = buffer.ReadUInt16();
    rotationY = buffer.ReadUInt16();
    rotationZ = buffer.ReadUInt16();
    zoom = buffer.ReadUInt16();
  } else if ((flags & 2) != 0) {
    offsetX = static_cast<int16_t>(buffer.ReadUInt16());
    offsetY = static_cast<int16_t>(buffer.ReadUInt16());
    offsetZ = static_cast<int16_t>(buffer.ReadUInt16());
    rotationX = buffer.ReadUInt16();
    rotationY = buffer.ReadUInt16();
    rotationZ = buffer.ReadUInt16();
    // Unlike in the shorter form, zoom is signed here, so a stored 0xFFFF means -1 and not 65535.
    zoom = static_cast<int16_t>(buffer.ReadUInt16());
  }
  animationId = buffer.ReadSmart32();
  // The design sizes are present just for non-zero size modes. The common fields must therefore be
  // decoded before this call, or the wrong number of bytes would be read.
  if (widthMode != 0) designWidth = buffer.ReadUInt16();
  if (heightMode != 0) designHeight = buffer.ReadUInt16();
  return !buffer.Failed();
}

}  // namespace hlx
