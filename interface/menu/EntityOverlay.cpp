/*
 * Draws what floats over entities (overhead text, bars, head icons, value popups) and the markers
 * of NPCs that share a tile. For one entity, the text, bars and icons share a single screen
 * anchor: the first that needs it projects it, and each then raises anchorY so that the next sits
 * higher. Popups project their own point and leave that anchor as it was. Markers take a separate
 * pass: BeginMarkerPass, then CollectNpcMarker per NPC, then DrawMarkers, which needs the finished
 * count per tile. With a null renderer, DrawEntity still expires bars, reserves text boxes and
 * counts what it would draw.
 */
#include "interface/menu/EntityOverlay.h"

#include <algorithm>

#include "interface/menu/MiniMenu.h"
#include "text/Font.h"
#include "text/OverheadText.h"
#include "text/Renderer2D.h"
#include "world/update/ScreenPoint.h"

namespace hlx {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kMarkerFrame = 0xFFFF00FFu;

// Tints are signed forms of 0xRRGGBBAA: -1 is opaque white, and alpha - 256 is white with that
// alpha, so -128 becomes 0xFFFFFF80.
uint32_t TintColour(int32_t tint) { return static_cast<uint32_t>(tint); }

// Maps the sprite's whole texture rectangle onto w by h, so a size other than the sprite's own
// scales the picture and does not crop it.
void DrawSpriteAt(Renderer2D& renderer, const MenuSprite& s, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint32_t colour) {
  if (s.texture == nullptr) return;
  renderer.DrawQuad(x, y, x + w, y + h, colour, s.u0, s.v0, s.u1, s.v1, s.texture, false);
}

}  // namespace

// Projects the point e.height above the entity's position and turns it from the -1 to 1 range into
// view pixels: with viewX 10 and viewWidth 800, x 0 gives 410. On false the stored anchor and
// anchorCached stay untouched. Without a view, both coordinates stay -1, which is the view's top
// left corner.
bool EntityOverlay::ComputeAnchor(const OverlayEntity& e) {
  float nx = -1.0f, ny = -1.0f;
  if (e.hasView && view != nullptr) {
    // A point behind the eye keeps this x, off the screen, and is not drawn.
    ScreenPoint point;
    point.x = 2.0f;
    ScreenPoint::Project(point, view->view, view->viewProjection, e.anchor.x,
                         e.anchor.y + static_cast<float>(e.height), e.anchor.z, false);
    nx = point.x;
    ny = point.y;
    if (nx > 1.0f || nx < -1.0f || ny < -1.0f || ny > 1.0f || point.depth > 0.0f) return false;
  }
  anchorX = static_cast<int32_t>((nx + 1.0f) * static_cast<float>(viewWidth) * 0.5f + static_cast<float>(viewX));
  anchorY = static_cast<int32_t>((ny + 1.0f) * static_cast<float>(viewHeight) * 0.5f + static_cast<float>(viewY));
  anchorCached = true;
  return true;
}

bool EntityOverlay::Anchor(const OverlayEntity& e) {
  // The cached anchor has already been raised by what was drawn before, so this test stops the
  // stack once it reaches the top of the screen.
  if (anchorCached) return anchorY >= 1;
  return ComputeAnchor(e);
}

// The order of the calls sets the stacking: text is nearest the entity, then bars, then head
// icons. The cached anchor belongs to one entity, so it must be cleared here before the first call
// asks for it.
void EntityOverlay::DrawEntity(Renderer2D* renderer, OverlayEntity& e) {
  // 1-2.
  if (!active) return;
  if (e.isNpc && !e.hasNpcDefinition) return;
  if (e.drawSlot == 0xFFFF) return;
  // 3.
  anchorCached = false;
  const uint32_t tick = host_.TickCount();
  // 4-5.
  DrawOverheadText(renderer, e);
  DrawBars(renderer, e, tick);
  if (!e.stacked) DrawHeadIcons(renderer, e);
  DrawValuePopups(renderer, e, tick);
}

// Finds a free place for a text by moving it down past the boxes already placed. A box at y 100
// with height 12 and a descent of 3 gives base 117 and top 114, a gap of 2. Returns false when the
// text would fall below the view, and box is then not written.
bool EntityOverlay::PlaceOverheadText(int32_t width, int32_t ascent, int32_t descent, PlacedText& box) {
  const int32_t x0 = anchorX - width;
  int32_t base = anchorY + 4;
  int32_t top = base - descent;
  const int32_t height = ascent;
  bool moved = true;
  // A move can land on a box checked earlier, so the list is scanned again until a full pass moves
  // nothing. Each move strictly increases top, so the loop ends.
  while (moved) {
    moved = false;
    if (width <= 0 || height <= 0) break;
    for (const PlacedText& r : placedTexts) {
      if (r.width <= 0 || r.height <= 0) continue;
      if (r.x + r.width > x0 && r.x < anchorX && r.y + r.height > top && r.y < top + height) {
        base = r.y + r.height + descent + 2;
        top = base - descent;
        if (base > viewY + viewHeight) return false;
        moved = true;
      }
    }
  }
  box = {x0, top, width, height};
  return true;
}

void EntityOverlay::DrawOverheadText(Renderer2D* renderer, const OverlayEntity& e) {
  // 1.
  const std::string& said = e.overhead != nullptr ? e.overhead->text : e.overheadText;
  if (e.overheadHidden || said.empty() || !Anchor(e)) return;
  // 2.
  if (textReserve != 0) anchorY -= textReserve + 2;
  // 3.
  const int32_t fontId = host_.OverheadFontId();
  text::Font* font = fontId != -1 ? host_.FindFont(fontId) : nullptr;
  if (font == nullptr) return;
  // 4-6.
  const int32_t width = text::Font::MeasureTextWidth(said, font->Metrics());
  PlacedText box{};
  if (!PlaceOverheadText(width, font->Metrics().ascent, font->Metrics().descent, box)) return;
  // 7.
  placedTexts.push_back(box);
  if (renderer == nullptr) return;
  if (e.overhead != nullptr) {
    // The record's own draw: its colour and motion effects, centred on the anchor.
    TextStyle style;
    e.overhead->Draw(*renderer, style, nullptr, anchorX, box.y, width, *font, host_.OverheadEffects(),
                     static_cast<int32_t>(host_.TickCount()), host_.FrameTimeMs());
    return;
  }
  font->DrawText(*renderer, said, box.x, box.y, 0, kWhite);
}

// Gives the fill width in pixels and the tint, e ticks after the entry started; byteA and byteB
// are the start and end levels out of 255. With W 50, levels 255 and 102, duration 30 and step 10,
// tick 25 is rounded down to 20, and the fill is (20 - 50) * 20 / 30 + 50 = 30.
int32_t EntityOverlay::BarFill(const BarEntry& u, int32_t W, uint32_t e, int32_t& tint) {
  const HitBarDefinition& d = u.definition;
  const int32_t endWidth = W * u.byteB / 255;
  const int32_t startWidth = W * u.byteA / 255;
  const uint32_t duration = static_cast<uint32_t>(std::max(u.value, 0));
  int32_t fill;
  tint = -1;
  if (e < duration) {
    // With a step of 0 the bar holds its start width until the duration is over, then jumps to the
    // end width.
    const int32_t q = d.step != 0 ? d.step * static_cast<int32_t>(e / static_cast<uint32_t>(d.step)) : 0;
    fill = (endWidth - startWidth) * q / static_cast<int32_t>(duration) + startWidth;
  } else {
    fill = endWidth;
    if (d.fadeStart >= 0 && d.displayDuration != d.fadeStart) {
      // This unsigned subtraction relies on the expiry in DrawBars, which drops an entry once e
      // passes duration plus displayDuration. With duration 30, displayDuration 70 and fadeStart
      // 20, tick 75 leaves 25, so a is 25 * 256 / 50 = 128 and the tint is -128.
      const uint32_t left = duration + static_cast<uint32_t>(d.displayDuration) - e;
      const int32_t a =
          static_cast<int32_t>(left * 256u / static_cast<uint32_t>(d.displayDuration - d.fadeStart));
      tint = a <= 0 ? -256 : a < 255 ? a - 256 : -1;
    }
  }
  // A level that is low but not zero keeps at least two visible pixels; only an end level of 0 can
  // show an empty bar.
  if (fill < 2 && u.byteB != 0) fill = 2;
  return fill;
}

// Sorts indices rather than entries, so the bucket keeps its own order. The sort is stable: of
// entries with the same start tick, the one later in the bucket counts as the later.
void EntityOverlay::BarStartOrder(const BarBucket& bucket, std::vector<size_t>& order) {
  order.resize(bucket.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return bucket[a].startTick < bucket[b].startTick; });
}

void EntityOverlay::DrawBars(Renderer2D* renderer, OverlayEntity& e, uint32_t t) {
  // 1.
  if (e.hitDisplay == nullptr || e.stacked) return;
  EntityHitDisplay& display = *e.hitDisplay;
  std::vector<size_t> order;
  // 2. Expiry, from the last bucket to the first: of the entries that have
  // started only the latest stays, and it goes too once its duration and
  // display duration are over. A bucket this leaves empty leaves the store,
  // so the bars after it move up.
  for (size_t s = display.bars.size(); s-- > 0;) {
    // Going backwards keeps the index valid, since RemoveBar shifts only buckets that have already
    // been handled.
    BarBucket& bucket = display.bars[s];
    if (bucket.empty()) continue;
    BarStartOrder(bucket, order);
    size_t last = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
      if (bucket[order[i]].startTick <= t) last = i;
    }
    // No entry has started yet, so there is nothing to expire.
    if (last == order.size()) continue;
    const BarEntry& l = bucket[order[last]];
    // Summed wide: a long display duration late in a session does not wrap to the past.
    const uint64_t end = static_cast<uint64_t>(l.startTick) + static_cast<uint64_t>(std::max(l.value, 0)) +
                         static_cast<uint64_t>(std::max(l.definition.displayDuration, 0));
    // The count of leading entries in start order to drop. With starts 10, 20 and 50 at tick 30,
    // last is 1: the entry from 10 goes, and the one from 20 goes too if its time is over, while
    // the one from 50 stays.
    const size_t dropped = end < t ? last + 1 : last;
    std::vector<bool> gone(bucket.size(), false);
    for (size_t i = 0; i < dropped; ++i) gone[order[i]] = true;
    size_t kept = 0;
    for (size_t i = 0; i < bucket.size(); ++i) {
      if (!gone[i]) bucket[kept++] = bucket[i];
    }
    bucket.resize(kept);
    if (bucket.empty()) display.RemoveBar(static_cast<int32_t>(s));
  }
  // 3. Drawing, one bar above the other, each showing its earliest entry.
  if (display.bars.empty() || display.bars.front().empty()) return;
  // The first bar decides for all: while its earliest entry is still to come, no bar of this
  // entity is drawn.
  BarStartOrder(display.bars.front(), order);
  if (display.bars.front()[order.front()].startTick > t) return;
  if (!Anchor(e)) return;
  for (const BarBucket& bucket : display.bars) {
    if (bucket.empty()) break;
    BarStartOrder(bucket, order);
    const BarEntry& u = bucket[order.front()];
    // A bar whose first update is still to come has nothing to show yet.
    if (u.startTick > t) continue;
    const int32_t style = e.barStyle;
    // The style indexes the three fill and background sprites of the definition.
    if (style < 0 || style > 2) continue;
    const SharedRef<MenuSprite> fill = host_.FindBarSprite(u.definition.id, u.definition.fillSprite[style]);
    const SharedRef<MenuSprite> background =
        host_.FindBarSprite(u.definition.id, u.definition.backgroundSprite[style]);
    // Until both pictures are there the bar is skipped without raising the anchor, so the bars
    // above it leave no gap.
    if (!fill || !background || fill->texture == nullptr || background->texture == nullptr) continue;
    int32_t tint = -1;
    // After the expiry, the earliest entry is also the latest one that has started, so t -
    // startTick cannot be negative here.
    const int32_t width = BarFill(u, fill->width, t - u.startTick, tint);
    anchorY -= background->height;
    const int32_t x = anchorX - background->width / 2;
    if (renderer != nullptr) {
      DrawSpriteAt(*renderer, *background, x, anchorY, background->width, background->height, TintColour(tint));
      DrawSpriteAt(*renderer, *fill, x, anchorY, width, fill->height, TintColour(tint));
    }
    ++barsDrawn;
    anchorY -= 2;
  }
}

// Stacks the icons upwards, each centred on the anchor. Anchor is asked again for every icon,
// because each one raises anchorY and may take the stack off the top.
void EntityOverlay::DrawHeadIcons(Renderer2D* renderer, const OverlayEntity& e) {
  for (const SharedRef<MenuSprite>& sprite : e.headIcons) {
    if (!sprite) continue;
    if (!Anchor(e)) return;
    if (sprite->texture == nullptr) {
      anchorY -= 2;
      continue;
    }
    const int32_t w = sprite->width, h = sprite->height;
    if (renderer != nullptr) DrawSpriteAt(*renderer, *sprite, anchorX - w / 2, anchorY - h, w, h, kWhite);
    ++headIconsDrawn;
    anchorY -= h + 2;
  }
}

// Must run before the first CollectNpcMarker of a pass, or the old counts would shift the new
// markers and make single NPCs look like a shared tile.
void EntityOverlay::BeginMarkerPass() {
  ++markerPasses;
  markerGrid.clear();
  // Records of earlier ticks are replaced by this tick's; the list holds
  // one record per live marker at most.
  markers.clear();
}

// Gives the NPC a marker slot on its tile and records it for DrawMarkers. The marker is made once
// and kept by the NPC, so its sprite id and texture are reused in later passes.
void EntityOverlay::CollectNpcMarker(OverlayEntity& npc, int32_t stamp) {
  // 1.
  anchorCached = false;
  if (!ComputeAnchor(npc)) return;
  // 2.
  if (!npc.marker) {
    if (!npc.hasNpcDefinition) return;
    const int32_t sprite = npc.npcMarkerSprite != -1 ? npc.npcMarkerSprite : npc.baseMarkerSprite;
    if (sprite == -1) return;
    npc.marker = MakeShared<OverlayMarker>();
    npc.marker->spriteId = sprite;
  }
  OverlayMarker& marker = *npc.marker;
  // 3.
  if (!marker.texture) marker.texture = host_.FindSprite(marker.spriteId);
  // Without a picture the NPC takes no slot and is not counted on its tile.
  if (!marker.texture) return;
  // 4. Four rows per column, new columns to the right.
  const uint32_t key = static_cast<uint32_t>(npc.plane) << 28 | static_cast<uint32_t>(npc.tileX) << 14 |
                       static_cast<uint32_t>(npc.tileZ);
  // The key packs the tile into one number, with 14 bits for each coordinate, so tileX and tileZ
  // must stay within 0 to 16383 or different tiles would mix. A new tile starts at count 0. The
  // sixth marker has n 5, so it goes to column 1, row 1, 20 pixels right and down of the anchor.
  int32_t& count = markerGrid[key];
  const int32_t n = count;
  count = n + 1;
  marker.x = anchorX + (n / 4) * 20;
  marker.y = anchorY + (n % 4) * 20;
  // 5.
  markers.push_back({WeakRef<OverlayMarker>(npc.marker), key, npc.stacked});
  // 6. Hover adds the NPC's options to the override list.
  float px = 0.0f, py = 0.0f;
  host_.PointerPosition(px, py);
  const int32_t ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
  int32_t plane = 0;
  if (ix >= marker.x && ix <= marker.x + 18 && iy >= marker.y && iy <= marker.y + 18 && view != nullptr &&
      host_.LocalPlayerPlane(plane) && plane == npc.plane && menu_ != nullptr && npc.menuEntity != nullptr) {
    menu_->AddNpcOptions(*npc.menuEntity, true, stamp);
  }
}

// Draws markers only on tiles that hold two or more, so it must follow the last CollectNpcMarker
// of the pass. The frame is one pixel larger than the 18 pixel picture on each side, which fills
// the 20 pixel grid step.
void EntityOverlay::DrawMarkers(Renderer2D& renderer) {
  for (const MarkerRecord& r : markers) {
    const SharedRef<OverlayMarker> marker = r.marker.Lock();
    if (!marker) continue;
    auto found = markerGrid.find(r.key);
    if (found == markerGrid.end() || found->second <= 1) continue;
    if (!r.stacked) renderer.FillRect(marker->x - 1, marker->y - 1, 20, 20, kMarkerFrame, false);
    if (marker->texture) DrawSpriteAt(renderer, *marker->texture, marker->x, marker->y, 18, 18, kWhite);
  }
}

// --- Value popups --------------------------------------------------------------------

bool EntityOverlay::LookupPopupDefinition(int32_t id, const PopupDefinition*& out) const {
  // On every false return out is null, so a caller may test the pointer instead of the result.
  out = host_.FindPopupDefinition(id);
  if (out == nullptr) return false;
  if (out->variants.empty()) return true;
  int32_t index = -1;
  bool hasIndex = false;
  if (out->variableBit != -1) {
    index = host_.VariableBitValue(out->variableBit);
    hasIndex = true;
  } else if (out->variable != -1) {
    hasIndex = host_.VariableValue(out->variable, index);
  }
  const int32_t count = static_cast<int32_t>(out->variants.size());
  // The last variant is the default. With variants 10, 11, 12 and 99, index 0 to 2 picks one of
  // the first three; a larger or negative index, or no value, gives 99. A variant's own variants
  // are not followed.
  const int32_t variant = hasIndex && index >= 0 && index < count - 1 ? out->variants[static_cast<size_t>(index)]
                                                                        : out->variants.back();
  if (variant == -1) {
    out = nullptr;
    return false;
  }
  out = host_.FindPopupDefinition(variant);
  return out != nullptr;
}

std::string EntityOverlay::PopupText(const PopupDefinition& d, int32_t v) {
  // The multiplication wraps in 32 bits without undefined behaviour; the 64-bit division then also
  // copes with the smallest integer divided by -1.
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(d.multiplier) *
                                                                    static_cast<uint32_t>(v)));
  // A divisor of 0 shows the value undivided instead of faulting.
  const int64_t shown = d.divisor != 0 ? product / d.divisor : product;
  const std::string number = std::to_string(static_cast<int32_t>(shown));
  std::string out;
  const std::string& t = d.textTemplate;
  // Replaces every %1 with the number. Value 125 with multiplier 1 and divisor 10 gives 12, as the
  // division drops the remainder, so +%1 becomes +12.
  for (size_t i = 0; i < t.size();) {
    if (t.compare(i, 2, "%1") == 0) {
      out += number;
      i += 2;
    } else {
      out += t[i++];
    }
  }
  return out;
}

// Lays out one mark from left to right: icon, left piece, repeated middle with the text centred on
// it, right piece. Positions count from the popup's left edge. x moves on by the width used, so a
// second call places its mark to the right of the first.
void EntityOverlay::LayoutValuePopup(int32_t& x, const PopupDefinition& d, PopupLayout& l, int32_t value) {
  // 1.
  for (int32_t i = 0; i < 4; ++i) l.sprites[i] = d.sprites[i] != -1 ? host_.FindMarkSprite(d.id, d.sprites[i]) : nullptr;
  l.textColour = d.textColour;
  const int32_t fontId = d.fontId != -1 ? d.fontId : host_.DefaultOverlayFontId();
  l.font = fontId != -1 ? host_.FindFont(fontId) : nullptr;
  // 2.
  l.text.clear();
  l.textWidth = 0;
  if (l.font != nullptr) {
    l.text = PopupText(d, value);
    l.textWidth = text::Font::MeasureTextWidth(l.text, l.font->Metrics());
  }
  const SharedRef<MenuSprite>& icon = l.sprites[0];
  const SharedRef<MenuSprite>& middle = l.sprites[1];
  const SharedRef<MenuSprite>& left = l.sprites[2];
  const SharedRef<MenuSprite>& right = l.sprites[3];
  // 3.
  l.middleCount = middle && middle->width > 0 ? l.textWidth / middle->width + 1 : 0;
  // 4.
  l.iconX = x;
  if (icon) x += icon->width;
  x += 2;
  if (left) {
    l.leftX = x - left->xOffset;
    x += left->width;
  } else {
    l.leftX = x;
  }
  l.middleX = x;
  l.textX = x;
  l.pieceY = 0;
  if (middle) {
    l.middleX = x - middle->xOffset;
    l.pieceY -= middle->yOffset;
    l.middleBand = l.middleCount * middle->width;
    l.textX = x + (l.middleBand - l.textWidth) / 2;
    x += l.middleBand;
  } else {
    l.middleBand = 0;
    x += l.textWidth;
  }
  l.rightX = right ? x - right->xOffset : x;
  if (right) x += right->width;
  // The definition's offset shifts the background pieces only; the icon and the text stay where
  // they are.
  l.leftX += d.xOffset;
  l.middleX += d.xOffset;
  l.rightX += d.xOffset;
  l.pieceY += d.yOffset;
}

// r is the ticks left and d the duration, so the popup starts at its point and ends moved by
// movementX and raised by movementY. With d 100, r 25, movementX 20 and movementY 40 it stands 15
// to the right and 30 up. Half of total centres it.
void EntityOverlay::PopupPosition(const PopupDefinition& d1, int32_t screenX, int32_t screenY, int32_t total,
                                  uint32_t r, int32_t d, int32_t& x, int32_t& y, int32_t& alpha, int32_t& tint) {
  const int32_t rem = static_cast<int32_t>(r);
  const int32_t dd = d != 0 ? d : 1;  // a record without duration is shown at its end
  x = screenX + (d1.movementX - rem * d1.movementX / dd) - (total >> 1);
  y = screenY + (rem * d1.movementY / dd - d1.movementY) - 12;
  alpha = 255;
  tint = -1;
  if (d1.fadeStart >= 0 && d - d1.fadeStart != 0) {
    // With d 100 and fadeStart 60 the popup is opaque until 40 ticks are left; at 20 left alpha is
    // 20 * 255 / 40 = 127.
    alpha = std::clamp(rem * 255 / (d - d1.fadeStart), 0, 255);
    tint = alpha - 256;
  }
}

void EntityOverlay::DrawValuePopups(Renderer2D* renderer, OverlayEntity& e, uint32_t t) {
  if (e.hitDisplay == nullptr) return;
  std::vector<int32_t>& offsetsX = popupOffsetsX_;
  std::vector<int32_t>& offsetsY = popupOffsetsY_;
  host_.PopupOffsets(offsetsX, offsetsY);
  // Each hit-mark slot is one record: the mark's type and value, and the
  // second mark of a pair (extra A and B).
  const std::vector<HitMarkSlot>& slots = e.hitDisplay->slots;
  for (size_t k = 0; k < slots.size(); ++k) {
    const HitMarkSlot& rec = slots[k];
    const uint32_t endTick = static_cast<uint32_t>(rec.endTick);
    if (rec.type == -1 || endTick <= t) continue;
    const PopupDefinition* d1 = nullptr;
    if (!LookupPopupDefinition(rec.type, d1)) continue;
    // The mark shows from endTick - duration up to, but not including, endTick.
    if (t < endTick - static_cast<uint32_t>(rec.duration)) continue;
    const PopupDefinition* d2 = nullptr;
    if (rec.extraA != -1) LookupPopupDefinition(rec.extraA, d2);
    // 3. The anchor at half the entity's height.
    OverlayEntity probe;
    probe.anchor = e.anchor;
    probe.height = e.height / 2;
    probe.hasView = e.hasView;
    // ComputeAnchor writes the shared anchor, so it is saved and put back around the popup's own
    // projection.
    const int32_t savedX = anchorX, savedY = anchorY;
    const bool savedCached = anchorCached;
    if (!ComputeAnchor(probe)) {
      anchorX = savedX;
      anchorY = savedY;
      anchorCached = savedCached;
      continue;
    }
    int32_t sx = anchorX, sy = anchorY;
    anchorX = savedX;
    anchorY = savedY;
    anchorCached = savedCached;
    // A slot beyond either offset list stays at the unshifted point.
    if (k < offsetsX.size() && k < offsetsY.size()) {
      sx += offsetsX[k];
      sy += offsetsY[k];
    }
    // 4.
    int32_t running = 0;
    PopupLayout first, second;
    LayoutValuePopup(running, *d1, first, rec.value);
    if (d2 != nullptr) LayoutValuePopup(running, *d2, second, rec.extraB);
    // 5-6.
    int32_t x = 0, y = 0, alpha = 255, tint = -1;
    // running now holds the width of both marks, so the pair is centred as one. Movement and fade
    // come from the first definition, which keeps the two together.
    PopupPosition(*d1, sx, sy, running, endTick - t, rec.duration, x, y, alpha, tint);
    first.textY = y + 15 + d1->textYOffset;
    if (d2 != nullptr) second.textY = y + 15 + d2->textYOffset;
    // 7.
    ++popupsDrawn;
    if (renderer != nullptr) {
      DrawValuePopup(*renderer, x, y, alpha, tint, d1, first);
      DrawValuePopup(*renderer, x, y, alpha, tint, d2, second);
    }
  }
}

void EntityOverlay::DrawValuePopup(Renderer2D& renderer, int32_t x, int32_t y, int32_t alpha, int32_t tint,
                                   const PopupDefinition* d, const PopupLayout& l) {
  // Null for a popup without a second mark.
  if (d == nullptr) return;
  const uint32_t colour = TintColour(tint);
  if (l.sprites[0]) DrawSpriteAt(renderer, *l.sprites[0], l.iconX + x, y, l.sprites[0]->width, l.sprites[0]->height, colour);
  if (l.sprites[2]) {
    DrawSpriteAt(renderer, *l.sprites[2], l.leftX + x, l.pieceY + y, l.sprites[2]->width, l.sprites[2]->height, colour);
  }
  if (l.sprites[1]) {
    for (int32_t i = 0; i < l.middleCount; ++i) {
      DrawSpriteAt(renderer, *l.sprites[1], l.middleX + x + i * l.sprites[1]->width, l.pieceY + y,
                   l.sprites[1]->width, l.sprites[1]->height, colour);
    }
  }
  if (l.sprites[3]) {
    DrawSpriteAt(renderer, *l.sprites[3], l.rightX + x, l.pieceY + y, l.sprites[3]->width, l.sprites[3]->height, colour);
  }
  if (l.font != nullptr && !l.text.empty()) {
    // Text takes the fade as the low byte of its own colour instead of the white tint: 0xFF0000 at
    // alpha 127 becomes 0xFF00007F. It is drawn last, so it lies over the pieces.
    l.font->DrawText(renderer, l.text, l.textX + x, l.textY, 0,
                     static_cast<uint32_t>(l.textColour) << 8 | static_cast<uint32_t>(alpha));
  }
}

}  // namespace hlx
