/*
 * Decides which of the actors sharing tiles gets drawn. Count must have run for all actors of the
 * frame before Resolve runs for any, with the same level and origin, since Resolve reads the
 * finished tallies and lowers them as it suppresses actors. The order of the second pass therefore
 * matters: among still one-tile actors of equal top priority, the last one resolved is drawn,
 * unless a moving actor holds the same claim.
 */
#include "scene/actors/EntityTileTally.h"

#include <algorithm>

namespace hlx {

namespace {

struct Footprint {
  int32_t tx0 = 0;
  int32_t tz0 = 0;
  int32_t size = 1;
};

// The position is the footprint's centre and a tile is 512 units wide, so half the footprint comes
// off first: size 2 at x = 5632 gives 5120, tile 10, and covers tiles 10 and 11.
Footprint FootprintOf(Actor& a) {
  const Vector3 p = SceneNode::GetWorldPosition(a.transform);
  const int32_t x = static_cast<int32_t>(p.x - static_cast<float>(a.size * 256));
  const int32_t z = static_cast<int32_t>(p.z - static_cast<float>(a.size * 256));
  return Footprint{x / 512, z / 512, a.size};
}

// The origin tile gets dx = dz = 320, key 320 * 641 + 320 = 205440. Without the range check, a
// tile past a row's end would share a key with the next row.
bool KeyOf(int32_t tx, int32_t tz, int32_t ox, int32_t oz, int32_t& key) {
  const int32_t dx = tx - ox + EntityTileTally::kHalf;
  const int32_t dz = tz - oz + EntityTileTally::kHalf;
  if (dx < 0 || dx >= EntityTileTally::kWindow || dz < 0 || dz >= EntityTileTally::kWindow) return false;
  key = dz * EntityTileTally::kWindow + dx;
  return true;
}

}  // namespace

// The returned reference holds only until the next insertion into the same map, which may move the
// elements.
int16_t& EntityTileTally::At(Map& map, int32_t key) {
  auto it = std::lower_bound(map.begin(), map.end(), key,
                             [](const std::pair<int32_t, int16_t>& e, int32_t k) { return e.first < k; });
  if (it == map.end() || it->first != key) it = map.insert(it, {key, 0});
  return it->second;
}

void EntityTileTally::Count(EntityTileTally& occ, Actor& a, int32_t level, int32_t ox, int32_t oz) {
  if (a.level != level || a.priority == -1 || a.IsOffGrid() || a.exempt != 0) return;
  const Footprint f = FootprintOf(a);
  std::vector<int32_t>& keys = occ.keys;
  keys.clear();
  for (int32_t x = f.tx0; x < f.tx0 + f.size; ++x) {
    for (int32_t z = f.tz0; z < f.tz0 + f.size; ++z) {
      int32_t key = 0;
      if (!KeyOf(x, z, ox, oz, key)) {
        // Happens before any tile is tallied, so an actor partly outside the window leaves no
        // partial counts behind.
        a.priority = -1;
        return;
      }
      keys.push_back(key);
    }
  }
  for (int32_t key : keys) {
    int16_t& top = EntityTileTally::At(occ.top, key);
    if (top < a.priority) {
      top = a.priority;
      EntityTileTally::At(occ.count, key) = 1;
    } else if (top == a.priority) {
      ++EntityTileTally::At(occ.count, key);
    }
  }
}

void EntityTileTally::Resolve(EntityTileTally& occ, Actor& a, int32_t level, int32_t ox, int32_t oz) {
  if (a.level != level) return;
  if (a.priority == -1 || a.IsOffGrid() || a.exempt != 0) {
    a.drawSuppressed = 0;
    return;
  }
  if (a.steps->Count() != 0 && a.steps->Newest().kind != &MoveKind::None) {
    a.drawSuppressed = 0;  // moving actors are always drawn
    return;
  }
  const Footprint f = FootprintOf(a);
  std::vector<int32_t>& keys = occ.keys;
  keys.clear();
  for (int32_t x = f.tx0; x < f.tx0 + f.size; ++x) {
    for (int32_t z = f.tz0; z < f.tz0 + f.size; ++z) {
      int32_t key = 0;
      if (KeyOf(x, z, ox, oz, key)) keys.push_back(key);
    }
  }
  if (keys.empty()) {
    a.drawSuppressed = 1;
    return;
  }
  if (f.size == 1) {
    const int32_t k = keys[0];
    if (a.priority == EntityTileTally::At(occ.top, k)) {
      int16_t& c = EntityTileTally::At(occ.count, k);
      // With three equal actors c starts at 3: the first two lower it to 2 and 1 and are
      // suppressed, the third finds 1 and is drawn.
      if (c > 1) {
        --c;
        a.drawSuppressed = 1;
      } else {
        a.drawSuppressed = 0;
      }
    } else {
      a.drawSuppressed = 1;
    }
    return;
  }
  for (int32_t k : keys) {
    if (a.priority == EntityTileTally::At(occ.top, k) && EntityTileTally::At(occ.count, k) < 2) {
      a.drawSuppressed = 0;
      return;
    }
  }
  // Wherever this actor holds the top priority the count is at least 2 here, so giving up its
  // claim leaves at least 1 for the others.
  for (int32_t k : keys) {
    if (a.priority == EntityTileTally::At(occ.top, k)) --EntityTileTally::At(occ.count, k);
  }
  a.drawSuppressed = 1;
}

}  // namespace hlx
