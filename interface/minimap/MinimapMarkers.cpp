/*
 * Draws the minimap's markers in layers, later ones on top, from lists that a source fills anew
 * for each draw. Players pass through an intermediate dot list, so that they can be sorted by
 * priority before drawing. The object also holds state that outlives a draw: the wheel's zoom, the
 * destination flag, which a draw may clear, and changed tiles waiting for the minimap component to
 * collect them.
 */
#include "interface/minimap/MinimapMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hlx {

// The order of the tests and the priority are separate things: the tests choose the sprite, the
// priority decides who is drawn on top. A team mate with firstFlag set gets sprite 4 at priority
// 2, not sprite 3 at 7.
MinimapDot MinimapMarkers::ChoosePlayerDot(const MinimapPlayerEntry& q, const MinimapPlayerEntry* local,
                                           bool isFriend) {
  MinimapDot dot;
  dot.x = q.x;
  dot.y = q.y;
  dot.z = q.z;
  auto pick = [&dot](int32_t sprite, int32_t priority) {
    dot.spriteIndex = sprite;
    dot.priority = priority;
    return dot;
  };
  if (q.isLocal) return pick(2, kLocalPriority);
  if (q.transformedWithMinimapFlag) return pick(1, 1);
  if (q.groupValue == 1) return pick(8, 4);
  if (q.groupValue == 2) return pick(6, 3);
  // A shared team outranks the friends list.
  if (q.teamValue != 0 && local != nullptr && q.teamValue == local->teamValue) return pick(4, 2);
  if (q.firstFlag) return pick(3, 7);
  if (q.secondFlag) return pick(7, 5);
  if (isFriend) return pick(5, 6);
  return pick(2, 0);
}

void MinimapMarkers::AddPlayerDot(const MinimapPlayerEntry& q, const MinimapPlayerEntry* local, bool isFriend) {
  dots.push_back(ChoosePlayerDot(q, local, isFriend));
}

void MinimapMarkers::DrawDot(MinimapMarkerCanvas& canvas, int32_t spriteIndex, float x, float z) {
  canvas.DrawSpriteAt(MinimapMarkerCanvas::kDots, spriteIndex, x, z);
}

// Positive steps lower the zoom: from 2.0, three steps give 1.4, and six would give 0.8 but stop
// at 1.
void MinimapMarkers::ApplyWheel(int32_t steps) {
  zoom = std::clamp(zoom - static_cast<float>(steps) * 0.2f, kMinZoom, kMaxZoom);
}

void MinimapMarkers::Draw(MinimapMarkerCanvas& canvas, const MinimapDrawParameters& p, MinimapMarkerSource& source) {
  view = &canvas;
  parameters = p;

  // The list is not cleared here, so the source must replace its contents; appended entries would
  // bring back those of the last draw.
  source.Objects(objects_);
  for (const MinimapObjectEntry& o : objects_) {
    if (o.level == p.level) DrawDot(canvas, kMinimapDotObject, o.x, o.z);
  }

  source.Characters(characters_);
  for (const MinimapCharacterEntry& c : characters_) {
    if (!c.hasDefinition || !c.minimapFlag || !c.activeFlag || c.level != p.level) continue;
    // A character with an icon shows nothing until the map elements are loaded; it does not fall
    // back to a dot.
    if (c.mapIconId == -1) {
      DrawDot(canvas, kMinimapDotCharacter, c.x, c.z);
    } else if (canvas.MapElementsLoaded()) {
      canvas.DrawMapIcon(c.mapIconId, c.x, c.z);
    }
  }

  dots.clear();
  source.Players(players_);
  // Found in a pass of its own, since team mates listed before the local player need it for
  // comparison.
  const MinimapPlayerEntry* local = nullptr;
  for (const MinimapPlayerEntry& q : players_) {
    if (q.isLocal) local = &q;
  }
  for (const MinimapPlayerEntry& q : players_) {
    if (q.hidden || q.level != p.level) continue;
    AddPlayerDot(q, local, !q.isLocal && source.IsFriend(q.displayName));
  }
  // Players of equal priority may come out in either order, as std::sort is not stable.
  std::sort(dots.begin(), dots.end(), [](const MinimapDot& a, const MinimapDot& b) { return a.priority < b.priority; });
  // Grows at a third of the zoom's pace: zoom 1, 4 and 7 give 1, 2 and 3. In a view of size 200 at
  // zoom 4, the local player's square starts at 96 and is 8 wide, centred on 100.
  const float f = (zoom - 1.0f) / 3.0f + 1.0f;
  const int32_t size = canvas.ViewSize();
  for (const MinimapDot& d : dots) {
    if (d.priority == kLocalPriority) {
      const int32_t corner = static_cast<int32_t>(std::lround(static_cast<float>(size) / 2.0f - 2.0f * f));
      const int32_t side = static_cast<int32_t>(std::lround(4.0f * f));
      canvas.FillRect(corner, corner, side, side, 0xFFFFFFFFu);
    } else {
      DrawDot(canvas, d.spriteIndex, d.x, d.z);
    }
  }

  if (HintVisible(source.Tick())) {
    source.Hints(hints_);
    const float angle = canvas.CameraAngle();
    const float scale = canvas.Scale() > 0.0f ? canvas.Scale() : 1.0f;
    for (const MinimapHintEntry& h : hints_) {
      // A hint tied to a character or player is skipped while its target is absent; index -1 is
      // exempt.
      if ((h.type == 1 || h.type == 10) && h.targetIndex != -1 && !h.targetExists) continue;
      const float a = std::atan2(h.x - p.centreX, h.z - p.centreZ);
      const float dx = h.x - canvas.CentreX();
      const float dz = h.z - canvas.CentreZ();
      // Turns the offset into view axes, so it can be compared with the half sizes: a width of 200
      // at scale 2 reaches 3200 world units to each side. Beyond that, an edge arrow is drawn
      // instead.
      const float across = std::cos(angle) * dx - std::sin(angle) * dz;
      const float along = dx * std::sin(angle) + dz * std::cos(angle);
      const float halfWidth = static_cast<float>(canvas.WidthValue()) * 32.0f / scale;
      const float halfHeight = static_cast<float>(canvas.HeightValue()) * 32.0f / scale;
      if (std::fabs(across) <= halfWidth && std::fabs(along) <= halfHeight) {
        canvas.DrawSpriteAt(MinimapMarkerCanvas::kHintIcons, h.spriteIndex, h.x, h.z);
      } else {
        canvas.DrawEdgeArrow(h.spriteIndex, h.x, h.z, a);
      }
    }
  }

  if (flagX == -1) return;
  if (local != nullptr && std::fabs(static_cast<double>(local->x) - flagX) <= kFlagReach &&
      std::fabs(static_cast<double>(local->z) - flagZ) <= kFlagReach) {
    // Cleared before the source is told, so the flag is already gone when OnFlagReached runs.
    SetDestination(-1, -1, 0);
    source.OnFlagReached();
    return;
  }
  int32_t first = 0;
  int32_t second = 0;
  source.FlagOffsets(first, second);
  canvas.DrawFlagSprite(flagStyle != 0 ? 1 : 0, static_cast<float>(flagX), static_cast<float>(flagZ), first, second);
}

void MinimapMarkers::LocationChanged(int32_t tileX, int32_t tileY) {
  if (refreshRequest) return;  // every square is drawn again anyway
  // With 64 tiles waiting, the next one empties the list and is not stored, as the refresh covers
  // it too.
  if (changedTiles.size() >= kMaxChangedTiles) {
    changedTiles.clear();
    refreshRequest = true;
    return;
  }
  changedTiles.push_back({tileX, tileY});
}

}  // namespace hlx
