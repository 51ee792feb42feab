// The options of the 3-D world under the pointer: the tile, then every
// picked NPC, player, ground-item pile and location, nearest last.
#include <cmath>
#include <cstdio>

#include "core/threads/ThreadPool.h"
#include "interface/menu/EntityPicking.h"
#include "interface/menu/MiniMenu.h"

namespace hlx {
namespace {

// Fills the menu from the 3-D scene under the pointer. AddWorldOptions unprojects the pointer into
// a ray, lets PickGround march along it to find the tile and adds the tile's entry, then picks the
// entities, sorts them from far to near and adds the options of each by kind. For an actor resting
// on its tile position, VisitColocated first offers the others stacked there; the shared tick
// stamp keeps any actor from being offered twice. The ground hit also serves to drop distant
// entities that lie behind it.
Vector3 Project(const Matrix& inverse, float u, float v, float z, bool& ok) {
  const float in[4] = {u, v, z, 1.0f};
  float out[4];
  inverse.TransformVector4(in, out);
  // A w of zero has no finite point behind it. The caller must check ok, because the zero vector
  // returned on failure looks like a real position.
  ok = out[3] != 0.0f && std::isfinite(out[3]);
  if (!ok) return {};
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Stays squared; the caller only compares distances, so no root is needed.
float Distance2(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Lower-case digits without padding: 0xff9040 gives ff9040. The cast supplies the unsigned type
// that the format expects.
std::string Hex(int32_t colour) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<uint32_t>(colour));
  return buffer;
}

}  // namespace

// Returns how far along the segment the ray first dips under the ground, as a fraction, or -1 for
// none. Each level of recursion searches the last interval with a finer step: 4 steps by 0.004,
// then 0.003, 0.002 and 0.001.
float MiniMenu::PickGround(const MenuSceneView& scene, const Vector3& start, const Vector3& end, int32_t steps) {
  // 1.
  if (!playerContext.hasLocalPlayer) return -1.0f;
  const int32_t level = playerContext.plane;
  // 2.
  const float c = static_cast<float>(steps) * 0.001f;
  // A step of 0 or less would never leave the loop.
  if (c <= 0.0f) return -1.0f;
  Vector3 last = start;
  // 3.
  for (float k = 0.0f; k < 1.0f + c; k += c) {
    const Vector3 p{start.x + k * (end.x - start.x), start.y + k * (end.y - start.y), start.z + k * (end.z - start.z)};
    // Samples at negative coordinates lie off the map and do not move the last point above ground.
    if (p.x >= 0.0f && p.z >= 0.0f) {
      int32_t used = level;
      // On a flagged tile the ground of the next level counts; level 3 is the highest and is not
      // raised.
      if (level < 3 && scene.RaisesLevel(static_cast<int32_t>(p.x / 512.0f), static_cast<int32_t>(p.z / 512.0f))) {
        used = level + 1;
      }
      float height = 0.0f;
      if (scene.GroundHeight(used, p.x, p.z, height) && p.y < height) {
        if (steps == 1) return k;
        // The crossing lies between the previous sample and this one. A hit at k = 0.5 with a step
        // of 0.004 and a nested result of 0.25 gives 0.496 + 0.001 = 0.497.
        return (k > 0.0f ? k - c : k) + c * PickGround(scene, last, p, steps - 1);
      }
      last = p;
      // Follows the latest sample not found below ground. The nested searches write it too, so it
      // ends up at the finest one.
      groundPick[0] = p.x;
      groundPick[1] = p.y;
      groundPick[2] = p.z;
    }
  }
  return -1.0f;
}

void MiniMenu::VisitColocated(const MenuWorldEntity& picked, int32_t stamp, MenuSceneView& scene) {
  const int32_t s = picked.Size();
  // The distance from the centre of the picked square to the centre of its lowest tile: size 3
  // gives 512, so an entity at x 1792 starts at 1280.
  const int32_t o = (s - 1) * 256;
  const Vector3 p = picked.WorldPosition();
  const int32_t x0 = static_cast<int32_t>(p.x) - o;
  const int32_t z0 = static_cast<int32_t>(p.z) - o;
  auto visit = [&](const std::vector<SharedRef<MenuWorldEntity>>& table, bool npcs) {
    for (const SharedRef<MenuWorldEntity>& v : table) {
      // Skips the picked entity itself, which the caller adds afterwards so that it follows its
      // neighbours.
      if (!v || v.get() == &picked || !v->Stacked() || v->Plane() != playerContext.plane) continue;
      if (!IsEntityInSceneRange(*v, s, o, x0, z0)) continue;
      if (npcs) {
        AddNpcOptions(*v, false, stamp);
      } else {
        AddPlayerOptions(*v, stamp);
      }
    }
  };
  visit(scene.npcs, true);
  visit(scene.players, false);
}

void MiniMenu::AddWorldOptions(MenuSceneView* scene, int32_t pointerX, int32_t pointerY, int32_t viewWidth,
                               int32_t viewHeight) {
  // 1.
  if (scene == nullptr || viewWidth <= 0 || viewHeight <= 0) return;
  const int32_t stamp = host_.TickCount();
  // 2. The pointer's ray.
  Matrix m;
  // View comes first because points are row vectors. The product is inverted in place to lead from
  // the screen back to the world.
  Matrix::Multiply(m, scene->view, scene->projection);
  float determinant = 0.0f;
  m.Invert(&determinant);
  if (determinant == 0.0f || !std::isfinite(determinant)) return;
  const float u = 2.0f * static_cast<float>(pointerX) / static_cast<float>(viewWidth) - 1.0f;
  // Pointer y grows downward and clip y upward, hence the subtraction. In a view 600 high, a
  // pointer at 150 gives 2 * 450 / 600 - 1 = 0.5.
  const float v = 2.0f * static_cast<float>(viewHeight - pointerY) / static_cast<float>(viewHeight) - 1.0f;
  bool okNear = false, okFar = false;
  const Vector3 n = Project(m, u, v, -1.0f, okNear);
  const Vector3 f = Project(m, u, v, 1.0f, okFar);
  if (!okNear || !okFar) return;
  // 3. The ground.
  const MenuSelection s = host_.Selection();
  bool groundHit = false;
  Vector3 g;
  // A selection that cannot target the ground skips the march, which also leaves groundHit false
  // and so disables the occlusion test below.
  if (!(s.active && (s.targetMask & 0x40) == 0)) {
    const float t = PickGround(*scene, n, f, 4);
    if (t > 0.0f) {
      g = {n.x + t * (f.x - n.x), n.y + t * (f.y - n.y), n.z + t * (f.z - n.z)};
      const int32_t size = playerContext.size;
      // The player's size shifts the tile: x 1500 falls on tile 2 for size 1, but on tile 3 for
      // size 2, where 256 is added first.
      const int32_t tileX = (static_cast<int32_t>(g.x) + (size - 1) * 256) / 512;
      const int32_t tileZ = (static_cast<int32_t>(g.z) + (size - 1) * 256) / 512;
      if (tileX != -1 && tileZ != -1) {
        groundHit = true;
        const int32_t key = tileX << 16 | tileZ;
        if (s.active) {
          if (host_.SelectedComponentExists()) {
            AddEntry(s.targetVerb, " -> ", s.cursor, FindMiniMenuAction(59), {}, -1, 0, tileX, tileZ, key, false,
                     true);
          } else {
            // The selected component no longer exists, so the selection is cancelled instead of
            // offering the tile as its target.
            host_.CancelSelection();
          }
        } else if (alternativeWalk_) {
          // Takes the place of the usual walk entry; the two are not offered together.
          AddEntry(alternativeWalkVerb_, std::string(), alternativeWalkCursor_, FindMiniMenuAction(60), {}, -1, 0,
                   tileX, tileZ, key, false, true);
        } else {
          AddWalkHere(tileX, tileZ, 0);
        }
      }
    }
  }
  // 4.
  if (!playerContext.hasLocalPlayer) return;
  // 5.
  std::vector<SharedRef<MenuWorldEntity>>& picked = picked_;
  picked.clear();
  PickEntities(picked, stamp, *scene, pointerX, pointerY, GetPickRadius(), viewHeight,
               pool != nullptr ? *pool : ThreadPool::Get(), pickWork_);
  // 6-7. Farthest first.
  for (const SharedRef<MenuWorldEntity>& e : picked) {
    Vector3 p;
    // The box centre represents the entity better than its position, which is used only when the
    // node keeps no bounds.
    if (!e->BoundsCentre(p)) p = e->WorldPosition();
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float out[4];
    scene->viewProjection.TransformVector4(in, out);
    // Left undivided by w, as it only ranks the picked entities against each other.
    e->depthKey = out[2];
  }
  SortByViewDepth(picked);
  // 8.
  const float groundDistance = Distance2(g, n);
  for (const SharedRef<MenuWorldEntity>& e : picked) {
    const Vector3 ep = e->WorldPosition();
    // An entity beyond the ground hit is dropped only if it is also at least 4096 units, 8 tiles,
    // from the hit on some axis. One 3000 units behind a slope stays; one 5000 behind goes.
    if (groundHit && Distance2(ep, n) > groundDistance &&
        !(std::fabs(ep.x - g.x) < 4096.0f && std::fabs(ep.y - g.y) < 4096.0f && std::fabs(ep.z - g.z) < 4096.0f)) {
      continue;
    }
    const int32_t kind = e->GetKind();
    if (kind == MenuWorldEntity::kNpc || kind == MenuWorldEntity::kPlayer) {
      // Between tiles an entity is not standing on its tile position.
      const int32_t size = e->Size();
      const int32_t mx = static_cast<int32_t>(ep.x) % 512;
      const int32_t mz = static_cast<int32_t>(ep.z) % 512;
      // Actors of odd size rest on a tile centre, those of even size on a tile border: size 1 at x
      // 1280 leaves 256 and counts as standing.
      const int32_t centre = size % 2 == 1 ? 256 : 0;
      if (mx == centre && mz == centre) VisitColocated(*e, stamp, *scene);
      if (kind == MenuWorldEntity::kNpc) {
        AddNpcOptions(*e, false, stamp);
      } else {
        AddPlayerOptions(*e, stamp);
      }
    } else if (kind == MenuWorldEntity::kPile) {
      std::vector<int32_t> items;
      if (!e->PileItems(items)) continue;
      // The factor is 1/512, turning world units into tiles.
      const int32_t tileX = static_cast<int32_t>(std::floor(ep.x * 0.001953125f));
      const int32_t tileZ = static_cast<int32_t>(std::floor(ep.z * 0.001953125f));
      // From the top item down. The position k is passed as the entry's key, which tells apart
      // equal items in one pile.
      for (int32_t k = static_cast<int32_t>(items.size()) - 1; k >= 0; --k) {
        const int32_t item = items[static_cast<size_t>(k)];
        const MenuItemDefinition* d = host_.ItemDefinition(item);
        if (d == nullptr) break;
        const int32_t colour = d->customColour ? d->colour : defaultItemColours[d->flag ? 0 : 1];
        const std::vector<int32_t> icons = ResolveOptionIcons(d->iconIds);
        // The use-on entry does not replace the item's own options; they are added after it,
        // selection or not.
        if (s.active && TargetFilter(1)) {
          AddEntryEx(s.targetVerb, s.selectedName + " -> <col=" + Hex(colour) + "> " + d->name, s.cursor,
                     FindMiniMenuAction(17), e->Node(), -1, item, tileX, tileZ, k, false, true, &icons, false, 3);
        }
        for (int32_t i = 5; i >= 0; --i) {
          const std::string& op = d->ops[static_cast<size_t>(i)];
          if (op.empty()) continue;
          int32_t cursor = static_cast<size_t>(i) < d->cursors.size() ? d->cursors[static_cast<size_t>(i)] : -1;
          if (cursor == -1) cursor = host_.DefaultOptionCursor();
          AddEntryEx(op, "<col=" + Hex(colour) + ">" + d->name, cursor, groundItemSlots_[static_cast<size_t>(i)],
                     e->Node(), -1, item, tileX, tileZ, k, false, true, &icons, false, 3);
        }
      }
    } else if (kind == MenuWorldEntity::kLocation || kind == MenuWorldEntity::kLocationOther) {
      int32_t id = -1, tileX = 0, tileZ = 0;
      const MenuLocationDefinition* d = e->Location(id, tileX, tileZ);
      if (d == nullptr) continue;
      const std::vector<int32_t> icons = ResolveOptionIcons(d->iconIds);
      const int32_t key = tileX << 16 | tileZ;
      // Unlike a pile, a location offers either its own options or the use-on entry, never both.
      if (!s.active) {
        // Six option slots: options past the sixth are not offered.
        const int32_t last = std::min<int32_t>(static_cast<int32_t>(d->ops.size()), 6) - 1;
        for (int32_t i = last; i >= 0; --i) {
          const std::string& op = d->ops[static_cast<size_t>(i)];
          if (op.empty()) continue;
          int32_t cursor = static_cast<size_t>(i) < d->cursors.size() ? d->cursors[static_cast<size_t>(i)] : -1;
          if (cursor == -1) cursor = host_.DefaultOptionCursor();
          // The option's index picks its action from locationSlots_, which is why the loop stops
          // at six.
          AddEntryEx(op, "<col=00ffff>" + d->name, cursor, locationSlots_[static_cast<size_t>(i)], e->Node(), -1, id,
                     tileX, tileZ, key, false, true, &icons, false, 3);
        }
      } else if (TargetFilter(4)) {
        AddEntryEx(s.targetVerb, s.selectedName + " -> <col=00ffff>" + d->name, s.cursor, FindMiniMenuAction(2),
                   e->Node(), -1, id, tileX, tileZ, key, false, true, &icons, false, 3);
      }
    }
  }
  picked.clear();  // the kept list holds no entity between builds
}

}  // namespace hlx
