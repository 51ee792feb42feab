/*
 * Gathers the placements of a map area in stages that each rely on the one before: files fill one
 * list per source square, definitions are attached, and only then are wall offsets, supporting
 * levels and final positions worked out. The first two stages can end the call with false, and
 * what they gathered stays in the members. A single square hands its list over as it is, while a
 * region makes new placements for each chunk cell that it fills.
 */
#include "world/mapsquare/MapAreaLocationLoader.h"

#include <algorithm>

#include "scene/locations/LocationPlacementMath.h"
#include "world/mapsquare/MapSquareFiles.h"

namespace hlx {

// The size goes to FindRoofLevel as the definition gives it, with the rotation beside it rather
// than already applied.
uint8_t MapAreaLocationLoader::FootprintLevel(const LocationDefinitionSource& definitions,
                                              const Definition& definition, const MapAreaTileFlags& tiles,
                                              int32_t level, int32_t worldX, int32_t worldY, int32_t rotation) {
  int32_t w = 1;
  int32_t h = 1;
  int16_t offset = 0;
  definitions.Footprint(definition, w, h, offset);
  return FindRoofLevel(
      w, h, [&tiles](int32_t l, int32_t x, int32_t y) { return tiles.IsRoofTile(l, x, y); },
      [&tiles](int32_t l, int32_t x, int32_t y) { return tiles.GetTileFlags(l, x, y); }, static_cast<uint8_t>(level),
      worldX, worldY, static_cast<uint8_t>(rotation));
}

bool MapAreaLocationLoader::Build(LocationPlacementList& output, ArchiveSet& cache, const ArchiveInfo& archive,
                                  LocationDefinitionSource& definitions, const MapAreaTileFlags& tiles) {
  // 1. Files of every source square.
  if (!filesLoaded_) {
    // Without a layout there is one list, for the loader's own square.
    const size_t n = layout_ != nullptr ? layout_->squares.size() : 1;
    if (squareLists_.empty()) squareLists_.resize(n);
    if (layout_ == nullptr) {
      if (IsPending(LoadSquareFiles(squareLists_[0], walls_, decorations_, cache, archive, squareX_, squareY_))) {
        return false;
      }
    } else {
      bool pending = false;
      for (size_t i = 0; i < n; ++i) {
        // A list with entries has been decoded already; loading it again would also enter its
        // walls and decorations a second time.
        if (!squareLists_[i].empty()) continue;
        const auto [x, y] = layout_->squares[i];
        // No early exit on a pending square, so the files of all the squares are requested in the
        // same pass.
        pending |= IsPending(LoadSquareFiles(squareLists_[i], walls_, decorations_, cache, archive, x, y));
      }
      if (pending) return false;
    }
    filesLoaded_ = true;
  }
  // 2. Definitions; the lookups start the loads of the missing ones.
  bool missing = false;
  for (auto& list : squareLists_) {
    for (auto& p : list) {
      if (p->definition) continue;
      // While the source is not ready, the placement counts as missing and the attempt ends below.
      if (definitions.Ready()) p->definition = definitions.Lookup(p->id);
      missing |= !p->definition;
    }
  }
  if (missing) return false;
  // 3. Decorations take the offset of the wall on their tile.
  for (auto& decoration : decorations_) {
    auto wall = walls_.find(WallTileKey(decoration->level, decoration->x, decoration->y));
    // A decoration with no wall on its level and tile keeps the offset it has.
    if (wall == walls_.end() || !wall->second || !wall->second->definition) continue;
    int32_t w = 1;
    int32_t h = 1;
    int16_t offset = 0;
    definitions.Footprint(*wall->second->definition, w, h, offset);
    decoration->decorationOffset = offset;
  }
  // 4. The tables have done their work.
  walls_.clear();
  decorations_.clear();
  // 5. The lowest supporting level of every placement.
  for (auto& list : squareLists_) {
    for (auto& p : list) {
      // Has to run before the output step, which may lower `level` on bridge tiles. The definition
      // is set for every placement once step 2 has passed.
      p->flaggedLevelBelow = FootprintLevel(definitions, *p->definition, tiles, p->level, squareX_ * 64 + p->x,
                                            squareY_ * 64 + p->y, p->rotation);
    }
  }
  // 6. Output.
  if (layout_ == nullptr) {
    // Replaces whatever `output` held, whereas the region branch appends to it.
    output.swap(squareLists_[0]);
    // Level 0 has nothing below it to lower onto.
    for (auto& p : output) {
      if (p->level > 0 && tiles.IsBridgeTile(squareX_ * 64 + p->x, squareY_ * 64 + p->y)) p->level -= 1;
    }
  } else {
    for (int32_t level = 0; level < 4; ++level) {
      for (int32_t cx = 0; cx < 8; ++cx) {
        for (int32_t cy = 0; cy < 8; ++cy) {
          // The square's own chunks sit at indices 1 to 8 of the layout, hence the + 1.
          const TerrainChunkCell& cell = layout_->levels[level][cx + 1][cy + 1];
          if (cell.sourceLevel == -1 || cell.sourceSquare >= squareLists_.size()) continue;
          // Source chunk 13 is chunk 5 within its square, so its tiles start at 40 and end at 47.
          const int32_t ox = (cell.sourceChunkX & 7) * 8;
          const int32_t oy = (cell.sourceChunkZ & 7) * 8;
          const int32_t r = cell.rotation & 3;
          for (const auto& p : squareLists_[cell.sourceSquare]) {
            if (p->level != cell.sourceLevel || p->x < ox || p->x > ox + 7 || p->y < oy || p->y > oy + 7) continue;
            const int32_t sx = p->x & 7;
            const int32_t sy = p->y & 7;
            int32_t w = 1;
            int32_t h = 1;
            int16_t offset = 0;
            definitions.Footprint(*p->definition, w, h, offset);
            // Applies the placement's own turn; the cell's turn follows below.
            if (p->rotation & 1) std::swap(w, h);
            // Subtracting the size yields the lowest corner of the turned footprint. A 2 by 1
            // location at (3, 5) lands at (5, 3) for r = 1, at (3, 2) for r = 2 and at (2, 3) for
            // r = 3.
            int32_t nx = sx, ny = sy;
            if (r == 1) {
              nx = sy;
              ny = 8 - sx - w;
            } else if (r == 2) {
              nx = 8 - sx - w;
              ny = 8 - sy - h;
            } else if (r == 3) {
              nx = 8 - sy - h;
              ny = sx;
            }
            if (p->type != 10 && p->type != 11 && (nx < 0 || nx > 7 || ny < 0 || ny > 7)) continue;
            LocationAttributes a;
            a.type = p->type;
            // Turns add up modulo 4: a cell turn of 3 and a placement turn of 2 give 1.
            a.rotation = static_cast<uint8_t>((r + p->rotation) & 3);
            std::copy(std::begin(p->orientation), std::end(p->orientation), a.orientation);
            std::copy(std::begin(p->translation), std::end(p->translation), a.translation);
            std::copy(std::begin(p->scale), std::end(p->scale), a.scale);
            // Types 10 and 11 may stand past their chunk, but not past the square.
            const int32_t x = std::clamp(cx * 8 + nx, 0, 63);
            const int32_t y = std::clamp(cy * 8 + ny, 0, 63);
            int32_t outLevel = level;
            // The bridge test uses the tile where the location ends up, not the one it came from.
            if (outLevel > 0 && tiles.IsBridgeTile(squareX_ * 64 + x, squareY_ * 64 + y)) outLevel -= 1;
            // A new placement is made because several cells may show the same source chunk, each
            // with its own position and turn.
            SharedRef<LocationPlacement> made =
                CreateLocationPlacement(static_cast<uint8_t>(outLevel), static_cast<uint8_t>(x & 255),
                                        static_cast<uint8_t>(y & 255), p->id, a, p->isType2Primary, p->isFromMainFile,
                                        p->isType8Primary);
            if (!made) continue;
            made->flaggedLevelBelow = p->flaggedLevelBelow;
            made->decorationOffset = p->decorationOffset;
            made->definition = p->definition;
            output.push_back(made);
          }
        }
      }
    }
  }
  // 7. Done with this attempt.
  finished_ = true;
  // The loader is spent after this: `filesLoaded_` stays set while the lists are gone, so Build
  // must not be called again.
  squareLists_.clear();
  return true;
}

}  // namespace hlx
