// TileShapeBuilder and its four shape classes, GroundBuildContext and
// PickDominantPaint: one ground tile turned into triangles.
//
// A tile carries a shape number (0-11), a rotation (0-3 quarter turns) and
// up to three paints (base, first, second). Its builder places vertices at
// the tile corners, edge midpoints or an interior apex, takes heights and
// normals from the context's grid and blends paints at corners shared with
// the neighbours. Shapes 0 and 1 are squares (whole, or split on a
// diagonal), 6 a half tile, 7 and 8 a cut corner, 2-5 and 9-11 fans around
// an apex point.
//
// Ownership: every thread that builds ground holds its own twelve builders
// (TileShapeFor), created on the thread's first use and destroyed with the
// thread, so workers build squares in parallel without a lock. A builder owns
// its vertex list, cleared by every Build; the list answered by Build is
// valid until the next Build on the same builder. The context owns the grid;
// builders keep nothing of it after Build returns.
//
// Bounds: GetTile answers none outside the grid; a missing neighbour counts
// as absent in blends, normals and edge heights (it gets no weight), and a
// fan edge that names a first paint the tile lacks draws nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class TileShapeBuilder;

struct TilePaint {
  int32_t textureId = -1;
  uint16_t reservedValue = 0;
  float scale = 1.0f;
  uint32_t colour = 0;  // lowest byte 0: not drawn
  uint32_t secondColour = 0;
  int32_t tileInteger = 0;
  float tileFloat = 0.0f;
  uint8_t blendFlag = 1;
  int32_t priority = 0;
  uint8_t flagBytes[2] = {0, 0};
  uint8_t trailingBytes[2] = {0, 0};

  bool Visible() const { return (colour & 0xFF) != 0; }
};

// The shared default paint: texture -1, scale 512, not visible, blend flag 1, priority -1.
const TilePaint& DefaultTilePaint();

struct GroundTileBlock {
  TilePaint paint;
  uint8_t present = 0;
  int32_t level = 0;
  int32_t firstHeight = 0;
  int32_t secondHeight = 0;
  int32_t rotation = 0;
  const TileShapeBuilder* builder = nullptr;
};

struct GroundTile {
  GroundTileBlock base;
  GroundTileBlock first;
  GroundTileBlock second;
};

struct GroundVertex {
  int32_t textureId = -1;
  uint16_t reservedValue = 0;
  float scale = 1.0f;
  uint32_t colour = 0;
  uint32_t secondColour = 0;
  int32_t tileInteger = 0;
  float tileFloat = 0.0f;
  uint8_t blendFlag = 1;
  int32_t priority = 0;
  uint8_t flagBytes[2] = {0, 0};
  uint8_t trailingBytes[2] = {0, 0};
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float nx = 0.0f, ny = 0.0f, nz = 0.0f;
};

// The best of `count` paints: the first entry to start with, then each
// visible entry that blends and has a higher priority (or an equal one when
// laterWins is set). Null entries are skipped.
const TilePaint* PickDominantPaint(bool laterWins, const TilePaint* const* list, int32_t count);

class GroundBuildContext {
 public:
  int32_t n = 0;         // grid size in tiles (the square's own tiles are 1..n)
  int32_t tileSize = 0;  // world units per tile
  std::vector<std::vector<GroundTile>> grid;  // [x][z]

  // The tile at (x, z) when it lies in the grid and is present, else null.
  GroundTile* GetTile(int32_t x, int32_t z);
  void CornerNormal(int32_t x, int32_t z, float out[3]);
  void EdgeVertex(GroundVertex& vertex, int32_t x, int32_t z, const TilePaint& paint, float fx, float fz);
  void CornerVertex(GroundVertex& vertex, int32_t x, int32_t z, const TilePaint& paint);
};

class TileShapeBuilder {
 public:
  explicit TileShapeBuilder(uint8_t shape) : shape_(shape) {}
  virtual ~TileShapeBuilder() = default;
  TileShapeBuilder(const TileShapeBuilder&) = delete;
  TileShapeBuilder& operator=(const TileShapeBuilder&) = delete;

  // The tile's triangles, three vertices each. `first` and `second` are the
  // tile's first and second paints when their present flags are set.
  virtual const std::vector<GroundVertex>& Build(GroundTile& tile, TilePaint* first, TilePaint* second, int32_t x,
                                                 int32_t z, GroundBuildContext& context) = 0;
  // The paint the tile shows at world corner code - 4 (codes 4-7), or null.
  virtual const TilePaint* PaintAtCorner(const GroundTile& tile, const TilePaint* first, const TilePaint* second,
                                         int32_t code) const = 0;

  uint8_t Shape() const { return shape_; }
  // Full tiles choose their own split diagonal; shaped tiles keep their rotation.
  bool SplitFlag() const { return shape_ != 0; }

 protected:
  std::vector<GroundVertex> vertices_;
  uint8_t shape_;
};

// The calling thread's builder of shape 0-11 (others answer shape 0's).
TileShapeBuilder& TileShapeFor(int32_t shape);

}  // namespace hlx
