/*
 * Turns a menu rectangle and its entries into 2-D draw calls, in a fixed-colour style and a
 * sprite-framed one that share the font lookup and the row drawing. A draw asks for the header
 * height early, which loads the font and with it the row height that later steps read straight
 * from the field. Backgrounds go down before labels, since later draws cover earlier ones. The
 * pointer position is read once per draw and decides which row takes the hover colour. A font or
 * sprite that could not be fetched is asked for again at its next use, with plain fallbacks
 * meanwhile.
 */
#include "interface/menu/MiniMenuStyle.h"

#include "interface/menu/MiniMenu.h"
#include "text/Font.h"
#include "text/Renderer2D.h"

namespace hlx {

// Keeps the first font found; from then on fontId is not read again. A failed lookup leaves font_
// null, so the next call tries once more, and the metrics are set on the call that finds the font.
// Null comes back when both ids are -1 or the host finds no font.
text::Font* MiniMenuStyle::GetFont() {
  if (font_ != nullptr) return font_;
  const int32_t id = fontId != -1 ? fontId : host_.DefaultFontId();
  if (id == -1) return nullptr;
  font_ = host_.FindFont(id);
  if (font_ != nullptr) SetMetrics();
  return font_;
}

// An ascent of 12 and a descent of 4 give rows 16 high, with bands of 13 above and 5 below. Until
// a font is found the row height stays 0, and the hover test of an entry row cannot succeed.
void MiniMenuStyle::SetMetrics() {
  if (font_ == nullptr) return;
  const int32_t ascent = font_->Metrics().ascent;
  const int32_t descent = font_->Metrics().descent;
  rowHeight_ = ascent + descent;
  bandAbove_ = ascent + 1;
  bandBelow_ = descent + 1;
}

// An ascent of 12 gives a header of 18. The GetFont call also fills rowHeight_, so a caller that
// asks for the header first may then read that field directly.
int32_t MiniMenuStyle::HeaderHeight() {
  text::Font* font = GetFont();
  return font == nullptr ? kHeaderWithoutFont : font->Metrics().ascent + 6;
}

int32_t MiniMenuStyle::Ascent() {
  text::Font* font = GetFont();
  return font == nullptr ? kAscentWithoutFont : font->Metrics().ascent;
}

void MiniMenuStyle::DrawText(Renderer2D& renderer, const std::string& text, int32_t x, int32_t y, uint32_t colour) {
  text::Font* font = GetFont();
  if (font == nullptr || text.empty()) return;
  font->DrawText(renderer, text, x, y, 0, colour);
}

// Works from left to right: xp carries the room used up by icons, while the label's width is
// measured separately and added wherever something is placed after it.
void MiniMenuStyle::DrawEntryRow(MiniMenu& menu, Renderer2D& renderer, const MiniMenuEntry& entry, int32_t x,
                                 int32_t w, int32_t t, uint32_t colour, uint32_t hoverColour, float px, float py) {
  // 1.
  const bool hovered = px >= static_cast<float>(x) && px < static_cast<float>(x + w) &&
                       py >= static_cast<float>(t) && py < static_cast<float>(t + rowHeight_) && entry.enabled != 0;
  // The hover range is half-open, so two touching rows do not light up together: with t 100 and a
  // row height of 16, y 115.9 is inside and 116 belongs to the next row. A disabled entry keeps
  // its plain colour.
  const uint32_t c = hovered ? hoverColour : colour;
  // 2.
  std::string label = menu.GetEntryLabel(entry);
  DrawText(renderer, label, x + 3, t + 1, c);
  text::Font* font = GetFont();
  // 3. Icons after the label.
  int32_t xp = x;
  if (!entry.spriteIds.empty()) {
    // The space is appended after the label was drawn, so it changes the measured width alone: the
    // icons, and later the marker, stand clear of the text by that much more.
    label += ' ';
    const int32_t labelWidth = font != nullptr ? text::Font::MeasureTextWidth(label, font->Metrics()) : 0;
    const int32_t spaceWidth = font != nullptr ? text::Font::MeasureTextWidth(" ", font->Metrics()) : 0;
    for (int32_t id : entry.spriteIds) {
      const SharedRef<MenuSprite> sprite = menu.GetSpriteTexture(id);
      // A missing sprite takes no room; the next icon moves up into its place.
      if (!sprite || sprite->texture == nullptr) continue;
      const int32_t sx = xp + labelWidth + sprite->leftOffset + 5;
      renderer.DrawTexturedQuad(sx, t, sprite->width, sprite->height, sprite->texture, sprite->u0, sprite->v0,
                                sprite->u1, sprite->v1);
      // With x 10, a label 50 wide, a space of 4 and a sprite 16 wide with offsets 2 and 1, the
      // icon lands at 67 and xp becomes 36. The next icon then starts at 91 plus its own left
      // offset.
      xp += sprite->width + sprite->leftOffset + sprite->rightOffset + spaceWidth + 3;
    }
  }
  // 4. The marker.
  if (entry.marker != 0) {
    const SharedRef<MenuSprite> marker = host_.MarkerSprite();
    if (marker && marker->texture != nullptr && font != nullptr) {
      const int32_t labelWidth = text::Font::MeasureTextWidth(label, font->Metrics());
      renderer.DrawTexturedQuad(xp + labelWidth + 5, t - Ascent(), marker->width, marker->height, marker->texture,
                                marker->u0, marker->v0, marker->u1, marker->v1);
    }
  }
}

// --- Simple style ------------------------------------------------------------------

void SimpleMiniMenuStyle::DrawFlat(MiniMenu& menu, Renderer2D& renderer, const MenuRect& r,
                                   const std::vector<SharedRef<MiniMenuEntry>>& list, bool titleOnly) {
  const int32_t header = HeaderHeight();
  // 1. The frame, the title bar and the outline of the body.
  renderer.FillRect(r.x, r.y, r.width, r.height, kFrameColour, true);
  renderer.FillRect(r.x + 1, r.y + 1, r.width - 2, header, kTitleBarColour, true);
  renderer.DrawRectOutline(r.x + 1, r.y + header + 2, r.width - 2, r.height - header - 3, 1, kTitleBarColour, true);
  // 2.
  DrawText(renderer, menu.Texts().title, r.x + 3, r.y, kFrameColour);
  // 3.
  if (titleOnly) return;
  // 4. Rows as the hit test places them: inside the outline, the list's
  // last entry in the top row.
  float px = 0.0f, py = 0.0f;
  host_.PointerPosition(px, py);
  const int32_t count = static_cast<int32_t>(list.size());
  for (int32_t i = 0; i < count; ++i) {
    // Of three entries, index 2 goes to row 0 and index 0 to row 2.
    const int32_t row = count - 1 - i;
    DrawEntryRow(menu, renderer, *list[static_cast<size_t>(i)], r.x, r.width,
                 r.y + header + rowsInset_ + row * rowHeight_, kTextColour, kHoverTextColour, px, py);
  }
}

// --- Full style --------------------------------------------------------------------

void FullMiniMenuStyle::Configure(const int32_t v[12]) {
  // The script gives transparency, the renderer wants opacity in the low byte, hence 255 minus the
  // value: colour 0x102030 with transparency 55 becomes 0x102030C8. The mask keeps an out-of-range
  // value from spilling into the colour bits.
  bodyColour = static_cast<uint32_t>(v[0]) << 8 | static_cast<uint32_t>((255 - v[1]) & 0xFF);
  hoverColour = static_cast<uint32_t>(v[2]) << 8 | static_cast<uint32_t>((255 - v[3]) & 0xFF);
  // The values do not come in the order of the Slot enum: the title's middle precedes its ends,
  // and the bottom edge precedes the sides.
  slots[kTitleMiddle].group = v[4];
  slots[kTitleEnds].group = v[5];
  slots[kBottomEdge].group = v[6];
  slots[kSides].group = v[7];
  slots[kBottomCorners].group = v[8];
  // Unlike the two fill colours, the text colours are stored without an alpha byte; drawing shifts
  // them up and adds 0xFF.
  textColour = v[9];
  hoverTextColour = v[10];
  fontId = v[11];
  // Fetching here is just a head start. A slot or font that fails now is tried again when a draw
  // needs it.
  for (int32_t s = 0; s < 5; ++s) FetchSlot(s);
  GetFont();
}

// Callers must get true before they read the slot's sprite, width or height. A held sprite is
// returned without looking at the group again, and group -1 means that the slot has none.
bool FullMiniMenuStyle::FetchSlot(int32_t slot) {
  SpriteSlot& s = slots[slot];
  if (s.sprite) return true;
  if (s.group == -1) return false;
  s.sprite = host_.FindSprite(s.group);
  if (!s.sprite || s.sprite->texture == nullptr) {
    // A sprite without a texture is let go, as keeping it would make the first test succeed on the
    // next call and hand out a null texture.
    s.sprite.Reset();
    return false;
  }
  s.width = s.sprite->width;
  s.height = s.sprite->height;
  return true;
}

void FullMiniMenuStyle::DrawFrame(MiniMenu& menu, Renderer2D& renderer, const MenuRect& r) {
  const int32_t header = HeaderHeight();
  const bool opaque = (bodyColour & 0xFF) == 0xFF;
  // Both title sprites are needed; with either one missing the header becomes a flat fill.
  if (FetchSlot(kTitleEnds) && FetchSlot(kTitleMiddle)) {
    const SpriteSlot& ends = slots[kTitleEnds];
    const SpriteSlot& middle = slots[kTitleMiddle];
    const MenuSprite& m = *middle.sprite;
    // Using the middle column for both u coordinates lets the title stretch to the menu's width
    // without showing the sprite's own left and right edges.
    const float mu = (m.u0 + m.u1) * 0.5f;
    // One more than the header in both cases: 19 against 18 for an ascent of 12, and 38 against 37
    // without a font.
    const int32_t titleHeight = GetFont() != nullptr ? Ascent() + 7 : 38;
    renderer.DrawTexturedQuad(r.x + ends.width, r.y, r.width - 2 * ends.width, titleHeight, m.texture, mu, m.v0, mu,
                              m.v1);
    const MenuSprite& e = *ends.sprite;
    renderer.DrawTexturedQuad(r.x, r.y, ends.width, header, e.texture, e.u0, e.v0, e.u1, e.v1);
    // The u coordinates are swapped, which mirrors the left end so that one sprite serves both
    // sides.
    renderer.DrawTexturedQuad(r.x + r.width - ends.width, r.y, ends.width, header, e.texture, e.u1, e.v0, e.u0, e.v1);
  } else {
    renderer.FillRect(r.x, r.y, r.width, header, bodyColour, !opaque);
  }
  DrawText(renderer, menu.Texts().title, r.x + 3, r.y + 2, static_cast<uint32_t>(textColour) << 8 | 0xFF);
  renderer.FillRect(r.x, r.y + header, r.width, r.height - header, bodyColour, opaque);
}

// Draws nothing unless the three border sprites are there. The sides lie over the body's left and
// right edges, so this has to follow the body and hover fills; the bottom edge hangs below the
// rectangle.
void FullMiniMenuStyle::DrawBorders(Renderer2D& renderer, const MenuRect& r) {
  if (!FetchSlot(kSides) || !FetchSlot(kBottomEdge) || !FetchSlot(kBottomCorners)) return;
  const int32_t header = HeaderHeight();
  const SpriteSlot& side = slots[kSides];
  const SpriteSlot& edge = slots[kBottomEdge];
  const SpriteSlot& corner = slots[kBottomCorners];
  const MenuSprite& e = *edge.sprite;
  const float eu = (e.u0 + e.u1) * 0.5f;
  renderer.DrawTexturedQuad(r.x + corner.width, r.y + r.height, r.width - 2 * corner.width, edge.height, e.texture,
                            eu, e.v0, eu, e.v1);
  const MenuSprite& s = *side.sprite;
  // The same stretching as for the edge, turned upright: one row of the sprite is drawn over the
  // whole height of the body.
  const float sv = (s.v0 + s.v1) * 0.5f;
  renderer.DrawTexturedQuad(r.x, r.y + header, side.width, r.height - header, s.texture, s.u0, sv, s.u1, sv);
  renderer.DrawTexturedQuad(r.x + r.width - side.width, r.y + header, side.width, r.height - header, s.texture, s.u1,
                            sv, s.u0, sv);
  const MenuSprite& c = *corner.sprite;
  // Lines the corners' bottoms up with the edge's bottom: with the body ending at 180, an edge 6
  // high and a corner 10 high, cy is 176 and both end at 186.
  const int32_t cy = r.y + r.height + edge.height - corner.height;
  renderer.DrawTexturedQuad(r.x, cy, corner.width, corner.height, c.texture, c.u0, c.v0, c.u1, c.v1);
  renderer.DrawTexturedQuad(r.x + r.width - corner.width, cy, corner.width, corner.height, c.texture, c.u1, c.v0,
                            c.u0, c.v1);
}

void FullMiniMenuStyle::FillHoveredRow(MiniMenu& menu, Renderer2D& renderer, const MenuRect& r, int32_t count,
                                       float px, float py) {
  if (px < static_cast<float>(r.x) || px >= static_cast<float>(r.x + r.width)) return;
  const int32_t i = menu.HitTestEntry(count, r.y, px, py);
  if (i < 0) return;
  // The hit test counts from the bottom row, so its index is turned back into a row from the top:
  // of five, index 1 is row 3. With just a count to go by, this fills disabled rows too.
  const int32_t row = count - 1 - i;
  renderer.FillRect(r.x, r.y + HeaderHeight() + rowsInset_ + row * rowHeight_, r.width, rowHeight_, hoverColour,
                    (hoverColour & 0xFF) == 0xFF);
}

void FullMiniMenuStyle::DrawFlat(MiniMenu& menu, Renderer2D& renderer, const MenuRect& rect,
                                 const std::vector<SharedRef<MiniMenuEntry>>& list, bool titleOnly) {
  // The empty rectangle, group and order are placeholders; the ungrouped path returns before it
  // reads them.
  DrawMenu(menu, renderer, rect, list, false, MenuRect{}, SharedRef<MiniMenuGroup>(), {});
}

void FullMiniMenuStyle::DrawMenu(MiniMenu& menu, Renderer2D& renderer, const MenuRect& r,
                                 const std::vector<SharedRef<MiniMenuEntry>>& list, bool grouped, const MenuRect& s,
                                 const SharedRef<MiniMenuGroup>& openGroup,
                                 const std::vector<SharedRef<MiniMenuGroup>>& groupOrder) {
  float px = 0.0f, py = 0.0f;
  host_.PointerPosition(px, py);
  const uint32_t text = static_cast<uint32_t>(textColour) << 8 | 0xFF;
  const uint32_t hoverText = static_cast<uint32_t>(hoverTextColour) << 8 | 0xFF;
  const int32_t header = HeaderHeight();
  // 1.
  DrawFrame(menu, renderer, r);
  if (!grouped) {
    // 2. A hovered, enabled row is filled; the last entry draws at the top.
    const int32_t count = static_cast<int32_t>(list.size());
    if (px >= static_cast<float>(r.x) && px < static_cast<float>(r.x + r.width)) {
      const int32_t i = menu.HitTestEntry(count, r.y, px, py);
      // A disabled entry gets no fill, matching DrawEntryRow, which does not recolour it either.
      if (i >= 0 && list[static_cast<size_t>(i)]->enabled != 0) {
        renderer.FillRect(r.x, r.y + header + rowsInset_ + (count - 1 - i) * rowHeight_, r.width, rowHeight_, hoverColour,
                          (hoverColour & 0xFF) == 0xFF);
      }
    }
    // Borders come between the fill and the labels, so a hovered row does not paint over the side
    // sprites.
    DrawBorders(renderer, r);
    for (int32_t i = 0; i < count; ++i) {
      DrawEntryRow(menu, renderer, *list[static_cast<size_t>(i)], r.x, r.width,
                   r.y + header + rowsInset_ + (count - 1 - i) * rowHeight_, text, hoverText, px, py);
    }
    return;
  }
  // 3. Grouped.
  const int32_t groups = static_cast<int32_t>(groupOrder.size());
  FillHoveredRow(menu, renderer, r, groups, px, py);
  if (openGroup) {
    DrawFrame(menu, renderer, s);
    FillHoveredRow(menu, renderer, s, static_cast<int32_t>(openGroup->entries.size()), px, py);
  }
  DrawBorders(renderer, r);
  // Groups, and the entries of the open one, are drawn in container order from the top down,
  // unlike the flat list.
  for (int32_t i = 0; i < groups; ++i) {
    const MiniMenuGroup& g = *groupOrder[static_cast<size_t>(i)];
    const int32_t yi = r.y + header + i * rowHeight_;
    // A group of one is shown as its entry, with that entry's icons and marker, and gets no
    // submenu arrow.
    if (g.entries.size() == 1) {
      DrawEntryRow(menu, renderer, *g.entries.front(), r.x, r.width, yi, text, hoverText, px, py);
      continue;
    }
    const bool hovered = px >= static_cast<float>(r.x) && px < static_cast<float>(r.x + r.width) &&
                         py >= static_cast<float>(yi - bandAbove_) && py < static_cast<float>(yi + bandBelow_);
    DrawText(renderer, g.name + "<col=ffffff>  >", r.x + 3, yi, hovered ? hoverText : text);
  }
  if (openGroup) {
    DrawBorders(renderer, s);
    int32_t row = 0;
    for (const SharedRef<MiniMenuEntry>& e : openGroup->entries) {
      DrawEntryRow(menu, renderer, *e, s.x, s.width, s.y + header + row * rowHeight_, text, hoverText, px, py);
      ++row;
    }
  }
}

}  // namespace hlx
