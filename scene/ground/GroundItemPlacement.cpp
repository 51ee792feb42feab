/*
 * Draw fetches a height for the pile's node if it has none, then samples the ground at the tile's
 * centre and compares it with the height kept from the previous frame. A difference rebuilds the
 * entries' matrices; otherwise the stored ones are reused and only lighting and draw records are
 * made anew. A height of -1 means unknown throughout and ends the frame with the pile unplaced.
 */
#include "scene/ground/GroundItemPlacement.h"

#include <cmath>

#include "scene/ground/MultiModelNode.h"
#include "scene/node/AmbientTransition.h"

namespace hlx {

namespace {

constexpr float kPileTwoPi = 6.2831855f;

// The ground height at world (x, z) on the pile's level, -1 when not known.
float PileGroundAt(MultiModelNode& pile, float x, float z) {
  if (!pile.owner) return -1.0f;
  float h = -1.0f;
  if (pile.owner->GetGroundHeight(h, pile.level, x, z) != SceneStatus::Done) return -1.0f;
  return h;
}

// Placement matrices are row-major with the translation in row 3.
void PileTranslate(float m[16], float ox, float dy, float oz) {
  // Offsets run along the matrix's own axes, so translating after a turn would swing them round.
  for (int c = 0; c < 3; ++c) m[12 + c] += ox * m[c] + dy * m[4 + c] + oz * m[8 + c];
}

void PileRotateY(float m[16], float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Row 3 is left alone, so the item turns where it stands.
  for (int k = 0; k < 3; ++k) {
    const float x = m[k], z = m[8 + k];
    m[k] = c * x - s * z;
    m[8 + k] = s * x + c * z;
  }
}

}  // namespace

void GroundItemPlacement::SnapToGround(MultiModelNode& pile) {
  if (pile.transform == nullptr) return;
  const Vector3 at = pile.GetPosition();
  float h = -1.0f;
  if (pile.owner && pile.owner->HasCurrentWorld()) h = PileGroundAt(pile, at.x, at.z);
  pile.SetHeight(h);
  // No known centre height equals -1, so the next Draw that finds ground recomputes.
  pile.groundHeight = -1.0f;
}

void GroundItemPlacement::Draw(MultiModelNode& pile, GroundItemPlacementFacts* facts, RandomState30& random,
                               uint64_t nowMs, std::vector<GroundItemDraw>& drawList) {
  if (pile.transform == nullptr) return;
  if (pile.GetPosition().y == -1.0f) SnapToGround(pile);
  // Offsets count from the tile's south-west corner (the node stands on the tile).
  Vector3 at = pile.GetPosition();
  at.x = static_cast<float>(pile.tileX) * 512.0f;
  at.z = static_cast<float>(pile.tileY) * 512.0f;
  if (at.y == -1.0f) {
    pile.placed = 0;
    return;
  }
  const float centre = PileGroundAt(pile, at.x + kTileCentre, at.z + kTileCentre);
  if (centre == -1.0f) {
    pile.placed = 0;
    return;
  }
  const bool recompute = pile.placed == 0 || centre != pile.groundHeight;
  pile.groundHeight = centre;
  pile.placed = 0;
  // Back to front: the top item is appended last.
  for (auto it = pile.drawnEntries.rbegin(); it != pile.drawnEntries.rend(); ++it) {
    MultiModelEntry& e = *it;
    if (!e.model) {
      // Forces a recompute next frame, so an entry gets its matrix once its model arrives.
      pile.groundHeight = -1.0f;
      continue;
    }
    bool scatter = false;
    int32_t flag = 0;
    if (facts != nullptr && !facts->ItemPlacement(e.definitionId, scatter, flag)) scatter = false, flag = 0;
    if (recompute) {
      float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1};
      float ox = kTileCentre, oz = kTileCentre;
      if (scatter) {
        const float u = NextRandom30Float(random, 1.0f);
        const float v = NextRandom30Float(random, 1.0f);
        // Truncated to whole units: a draw of 0.75 gives 0.25 * 128 + 256 = 288.
        ox = static_cast<float>(static_cast<int32_t>((u - 0.5f) * kScatterSpan + kTileCentre));
        oz = static_cast<float>(static_cast<int32_t>((v - 0.5f) * kScatterSpan + kTileCentre));
      }
      const float h = (ox == 0.0f && oz == 0.0f) ? PileGroundAt(pile, at.x, at.z)
                                                 : PileGroundAt(pile, at.x + ox, at.z + oz);
      // The matrix already holds at.y, so only the difference is added: 100 with ground at 120
      // rises by 20.
      PileTranslate(m, ox, h - at.y, oz);
      if (scatter) PileRotateY(m, kPileTwoPi * NextRandom30Float(random, 1.0f) - kPileTwoPi / 2.0f);
      m[13] += kLift;
      for (int i = 0; i < 16; ++i) e.placement[i] = m[i];
    }
    // 2 means not yet decided; flag 0 gives 1, flag 1 gives 0, and later frames keep it.
    if (e.kindFlag == 2) e.kindFlag = flag ^ 1;
    GroundItemDraw draw;
    draw.entry = &e;
    AmbientLighting::Init(draw.ambient);
    // Sampled at the entry's own position, which scatter may have moved off the centre.
    if (pile.owner) ApplySquareEnvironment(*pile.owner, e.placement[12], e.placement[14], nowMs, draw.ambient);
    drawList.push_back(draw);
    pile.placed = 1;
  }
}

}  // namespace hlx
