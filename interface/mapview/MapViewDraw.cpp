/*
 * Draws the map view, its loading bar and the small overview from one shared MapViewState.
 * DrawMapView turns zoom and view centre into a cell size S1 and the screen point X0, Y0 of the
 * map's lower left corner, lists the visible cells, then paints squares, lines, icons, fog and
 * elements in that order, each pass over the one before. It also writes results back: the part in
 * view, which DrawMapOverview draws as a rectangle, and the elements' screen boxes, which the
 * hover test reads. Map rows count upwards while screen y grows downwards, so y is flipped
 * throughout.
 */
#include "interface/mapview/MapViewDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "interface/Renderer2DCanvas.h"
#include "interface/mapview/MapViewState.h"
#include "render/resources/RendererConstants.h"
#include "render/textures/GlTexture.h"
#include "text/Font.h"
#include "text/TextMarkup.h"
#include "text/MapElementPolygonDraw.h"
#include "text/Renderer2D.h"

namespace hlx {

namespace {

constexpr uint32_t kMapLoadingColour = 0x8C1111FFu;
// How long a square may go undrawn before its texture is dropped; panning back sooner finds it
// still built.
constexpr int32_t kMapSquareAgeMs = 200;

// ARGB (alpha in the top byte) to RGBA bytes.
void PutMapArgb(uint8_t* p, uint32_t argb) {
  // 0x80123456 becomes the bytes 12 34 56 80. The colours passed to the renderer in this code
  // differ: they carry alpha in the lowest byte.
  p[0] = static_cast<uint8_t>(argb >> 16);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb);
  p[3] = static_cast<uint8_t>(argb >> 24);
}

// Paints one square of 64 x 64 tiles into a size x size RGBA buffer, then lays the cell's shaped
// overlays on top. Size must be one that MapSquareTextureSize returns: 32 averages 2 x 2 tiles
// into a pixel, the others repeat a tile over n x n pixels.
void FillMapSquarePixels(const MapViewState& state, int32_t column, int32_t row, int32_t size,
                         std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(size) * size * 4, 0);
  const Image& image = state.details.image;
  const int32_t n = size / 64;
  auto source = [&](int32_t mx, int32_t my) -> const uint8_t* {
    if (mx < 0 || my < 0 || mx >= image.Width() || my >= image.Height()) return nullptr;
    return image.PixelAt(mx, my);
  };
  for (int32_t t = 0; t < 64; t += (size == 32 ? 2 : 1)) {
    // Output row 0 is the square's upper edge, while the image stores the lowest map row first:
    // for square row 1, t = 0 reads image row 127.
    const int32_t mapRow = row * 64 + 63 - t;
    for (int32_t u = 0; u < 64; u += (size == 32 ? 2 : 1)) {
      const int32_t mapColumn = column * 64 + u;
      if (size == 32) {
        int32_t sum[3] = {0, 0, 0};
        for (int32_t dy = 0; dy < 2; ++dy) {
          for (int32_t dx = 0; dx < 2; ++dx) {
            if (const uint8_t* p = source(mapColumn + dx, mapRow - dy)) {
              for (int c = 0; c < 3; ++c) sum[c] += p[c];
            }
          }
        }
        uint8_t* o = &out[(static_cast<size_t>(t / 2) * size + u / 2) * 4];
        // The sum is divided by 4 even when some of the tiles lie outside the image, so missing
        // tiles count as black.
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(sum[c] / 4);
        o[3] = 0xFF;
        continue;
      }
      const uint8_t* p = source(mapColumn, mapRow);
      for (int32_t by = 0; by < n; ++by) {
        for (int32_t bx = 0; bx < n; ++bx) {
          uint8_t* o = &out[(static_cast<size_t>(t * n + by) * size + u * n + bx) * 4];
          // Tiles outside the image leave the buffer's zeros, which are fully transparent.
          if (p != nullptr) std::copy(p, p + 4, o);
        }
      }
    }
  }
  // Overlays of the square.
  const int32_t cellIndex = row * state.details.cellsAcross + column;
  // A square outside the details grid keeps its plain pixels and gets no overlays. The column test
  // matters on its own: a column past the end would otherwise index into the next row.
  if (column >= state.details.cellsAcross || row >= state.details.cellsUp || cellIndex < 0 ||
      static_cast<size_t>(cellIndex) >= state.details.cells.size()) {
    return;
  }
  // Picks the mask resolution: 512 takes class 0, 256 class 1, 128 class 2, and both 64 and 32
  // class 3.
  const int32_t sizeClass = size == 32 ? 3 : n == 4 ? 1 : n == 2 ? 2 : n == 1 ? 3 : 0;
  const int32_t maskSide = TileShapeMasks::kSizes[sizeClass];
  for (const MapDetailsMarker& m : state.details.cells[static_cast<size_t>(cellIndex)]) {
    // The low six bits are the shape, the bits above them the rotation, with four masks per shape.
    // A value of 133 is shape 5 with rotation 2, mask 4 * 4 + 2 = 18. Shape 0 has no mask and
    // would give a negative index.
    const int32_t shape = m.value & 63, rotation = m.value >> 6;
    const int32_t maskIndex = (shape - 1) * 4 + rotation;
    if (shape == 0 || maskIndex >= TileShapeMasks::kCount) continue;
    const std::vector<uint8_t>& mask = state.masks.masks[maskIndex][sizeClass];
    // The marker's y counts upwards, so it is flipped. With n = 4, tile (10, 5) starts at pixel
    // (40, 232); at size 32 the same tile starts at (5, 29).
    const int32_t ox = size == 32 ? m.x / 2 : m.x * n, oy = size == 32 ? (63 - m.y) / 2 : (63 - m.y) * n;
    for (int32_t r = 0; r < maskSide; ++r) {
      for (int32_t c = 0; c < maskSide; ++c) {
        const int32_t tx = ox + c, ty = oy + r;
        // The buffer holds this square alone, so mask pixels past its right or lower edge are
        // dropped.
        if (tx >= size || ty >= size) continue;
        uint8_t* o = &out[(static_cast<size_t>(ty) * size + tx) * 4];
        const uint32_t colour = mask[static_cast<size_t>(r) * maskSide + c] ? m.valueB : m.valueA;
        // Without the flag the colour replaces the pixel, alpha included; with it the colour is
        // blended by its own alpha and the result made opaque.
        if (!m.flag) {
          PutMapArgb(o, colour);
          continue;
        }
        const uint32_t a = colour >> 24;
        const uint32_t src[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
        // Source 200 at alpha 128 over 100 gives (25600 + 12700) >> 8 = 149. The shift divides by
        // 256, so results fall slightly below an exact blend.
        for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<uint8_t>((src[ch] * a + o[ch] * (255 - a)) >> 8);
        o[3] = 0xFF;
      }
    }
  }
}

// Builds the overview texture on first use and keeps it in the state for both views. When that
// fails nothing is stored, so the next call tries again.
bool LoadMapOverviewTexture(MapViewState& state) {
  if (state.overviewTexture) return true;
  state.overviewTexture = MakeMapBackgroundTexture(state.overviewImage);
  return state.overviewTexture != nullptr;
}

void DrawMapLoading(MapViewState& state, Renderer2D& r, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!state.currentArea || state.chunkPresence.presence.empty()) return;
  r.FillRectReplace(x, y, w, h, 0x000000FFu);
  static constexpr int32_t kPercent[8] = {0, 10, 20, 50, 60, 70, 80, 90};
  const int32_t percent = state.loadState >= 1 && state.loadState <= 7 ? kPercent[state.loadState] : 0;
  const int32_t cx = (w + 2 * x) / 2, cy = (h + 2 * y) / 2;
  r.DrawRectOutline(cx - 152, cy - 17, 304, 34, 2, kMapLoadingColour, true);
  // Three pixels per percent fill the 300 pixels inside the frame, which is 304 wide with a border
  // of 2. Load state 3 stands at 50 percent, a bar of 150 pixels.
  const int32_t bar = static_cast<int32_t>(static_cast<float>(percent) * 3.0f);
  if (bar > 0) r.FillRectReplace(cx - 150, cy - 15, bar, 31, kMapLoadingColour);
}

// Works in three passes over the texture cache. The first stamps the squares in view with the
// current time, the second drops old textures and builds missing ones, the third draws those that
// carry this frame's stamp.
void DrawMapSquares(MapViewState& state, Renderer2D& r, int32_t x, int32_t y, int32_t w, int32_t h, int32_t X0,
                    int32_t Y0, int32_t S1) {
  const uint64_t now = state.services != nullptr ? static_cast<uint64_t>(state.services->NowMs()) : 0;
  const int32_t T = MapSquareTextureSize(state.zoom);
  const int32_t S8 = 8 * S1;
  const int32_t Cx = state.width >> 3;
  for (int32_t row = 0; row < state.squaresUp; ++row) {
    const int32_t top = Y0 - (row + 1) * S8;
    if (top > y + h) continue;
    // Rows climb the screen, so once one lies wholly above the view all later ones do too and the
    // loop can stop. Rows below the view are merely passed over.
    if (top + S8 < y) break;
    for (int32_t column = 0; column < state.squaresAcross; ++column) {
      const int32_t left = X0 + column * S8;
      if (left + S8 < x || left > x + w) continue;
      // A square without a single present chunk gets no cache record and therefore is not drawn at
      // all.
      bool present = false;
      for (int32_t cy = row * 8; cy < row * 8 + 8 && !present; ++cy) {
        for (int32_t cx = column * 8; cx < column * 8 + 8; ++cx) {
          const size_t index = static_cast<size_t>(cy) * Cx + cx;
          if (index < state.chunkPresence.presence.size() && state.chunkPresence.presence[index]) {
            present = true;
            break;
          }
        }
      }
      if (!present) continue;
      auto found = std::find_if(state.squareTextures.begin(), state.squareTextures.end(),
                                [&](const MapSquareTexture& s) { return s.column == column && s.row == row; });
      if (found != state.squareTextures.end()) {
        found->lastUsed = now;
      } else {
        // Size -1 matches no texture size, so the next pass builds the pixels for this new record.
        state.squareTextures.push_back({column, row, now, -1, nullptr});
      }
    }
  }
  std::vector<uint8_t> pixels;
  for (size_t i = 0; i < state.squareTextures.size();) {
    MapSquareTexture& s = state.squareTextures[i];
    if (now - s.lastUsed > static_cast<uint64_t>(kMapSquareAgeMs)) {
      // The renderer is told to release the texture while the record still owns it, before the
      // erase. The index is not advanced afterwards because the next record has moved into this
      // slot.
      r.ReleaseTexture(s.texture.get());
      state.squareTextures.erase(state.squareTextures.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Rebuilding is limited to squares in view: after a zoom change the others keep their old size
    // until they are seen again or age out.
    if (s.lastUsed == now && s.size != T) {
      // The size is noted before the texture is made. If making it fails, the square falls back to
      // the overview picture and is not refilled each frame.
      s.size = static_cast<int16_t>(T);
      FillMapSquarePixels(state, s.column, s.row, T, pixels);
      r.ReleaseTexture(s.texture.get());
      s.texture = MakeMapRgbaTexture(T, T, pixels.data(), pixels.size());
    }
    ++i;
  }
  for (const MapSquareTexture& s : state.squareTextures) {
    if (s.lastUsed != now) continue;
    const int32_t left = X0 + s.column * S8, top = Y0 - s.row * S8 - S8;
    if (s.texture) {
      r.DrawQuad(left, top, left + S8, top + S8, 0xFFFFFFFFu, 0.0f, 0.0f, 1.0f, 1.0f, s.texture.get(), true);
    } else if (LoadMapOverviewTexture(state) && state.squaresAcross > 0 && state.squaresUp > 0) {
      const float across = static_cast<float>(state.squaresAcross), up = static_cast<float>(state.squaresUp);
      // Cuts the square's share out of the overview texture, whose v = 0 is the lower map edge.
      // With four squares up, row 1 takes v 0.5 at its top and 0.25 at its bottom.
      r.DrawQuad(left, top, left + S8, top + S8, 0xFFFFFFFFu, static_cast<float>(s.column) / across,
                 static_cast<float>(s.row + 1) / up, static_cast<float>(s.column + 1) / across,
                 static_cast<float>(s.row) / up, state.overviewTexture.get(), true);
    }
  }
}

// One e x e corner of a fog cell: (ox, oy) its outer point, (sx, sy) the
// directions into the cell; horizontal and vertical neighbours and the
// diagonal one decide its shape.
void DrawMapFogCorner(MapViewState& state, Renderer2D& r, int32_t ox, int32_t oy, int32_t sx, int32_t sy,
                      bool horizontal, bool vertical, bool diagonal, int32_t e, int32_t t, uint32_t fill,
                      uint32_t border) {
  // Places a rectangle given in corner coordinates, where u and v run into the cell. With
  // direction -1 the rectangle's own size is subtracted too: ox 100, u 0 and width 10 give a left
  // edge of 90.
  auto rect = [&](int32_t u, int32_t v, int32_t rw, int32_t rh, uint32_t colour) {
    const int32_t rx = sx > 0 ? ox + u : ox - u - rw;
    const int32_t ry = sy > 0 ? oy + v : oy - v - rh;
    r.FillRectSimple(rx, ry, rw, rh, colour);
  };
  auto point = [&](int32_t u, int32_t v) {
    return Point2D{static_cast<float>(ox + sx * u), static_cast<float>(oy + sy * v)};
  };
  // Both sides are open, so the corner is cut off: the outer triangle stays unpainted, the inner
  // one is filled, and a border band of thickness t runs along the cut.
  if (horizontal && vertical) {
    const Point2D triangle[3] = {point(0, e), point(e, 0), point(e, e)};
    static constexpr uint16_t kTriangle[3] = {0, 1, 2};
    const bool unclipped = !r.Owner().clip.IsSet();
    r.FillTriangles(triangle, 3, kTriangle, 3, fill, unclipped);
    const Point2D band[4] = {point(0, e), point(e, 0), point(e, t), point(t, e)};
    r.FillTriangles(band, 4, kQuadTriangleIndices, 6, border, unclipped);
    (void)state;
    return;
  }
  rect(0, 0, e, e, fill);
  if (vertical) {
    rect(0, 0, e, t, border);
  } else if (horizontal) {
    rect(0, 0, t, e, border);
  } else if (diagonal) {
    // Just the diagonal cell is open: a t x t dot closes the gap where the borders of the two side
    // neighbours meet.
    rect(0, 0, t, t, border);
  }
}

void DrawMapFog(MapViewState& state, Renderer2D& r, int32_t x, int32_t y, int32_t w, int32_t h, int32_t X0,
                int32_t Y0, int32_t S1) {
  const uint32_t F = state.services != nullptr ? state.services->MapColour(1) : 0x000000FFu;
  const uint32_t B = state.services != nullptr ? state.services->MapColour(2) : 0x202020FFu;
  // The corner size is a quarter of the cell up to a limit of 10 pixels, and the border doubles
  // from a quarter of 8. S1 = 16 gives e 4 and t 1; S1 = 32 gives e 8 and t 2; S1 = 48 gives e 10
  // and t 2.
  const int32_t q = S1 / 4;
  int32_t e = q, t = 1;
  if (q == 8 || q == 9) {
    t = 2;
  } else if (q > 9) {
    e = 10;
    t = 2;
  }
  const int32_t Cx = state.width >> 3, Cy = state.height >> 3;
  auto revealed = [&](int32_t column, int32_t row) -> bool {
    // Cells outside the map, and those past the end of the coverage data, count as not revealed,
    // so the fog gets no border there.
    if (column < 0 || row < 0 || column >= Cx || row >= Cy) return false;
    const size_t index = static_cast<size_t>(row) * Cx + column;
    return index < state.coverage.size() && state.coverage[index] != 0;
  };
  const int32_t squaresAcross = state.width / 64;
  auto squareHidden = [&](int32_t column, int32_t row) -> bool {
    const size_t index = static_cast<size_t>(row / 8) * squaresAcross + column / 8;
    return index < state.squarePresence.size() && state.squarePresence[index] != 0;
  };
  const int32_t m = S1 - 2 * e;
  for (const MapVisibleCell& cell : state.visibleCells) {
    // Squares marked in squarePresence are painted whole by the loop further down, so their cells
    // are left out here.
    if (cell.revealed || squareHidden(cell.column, cell.row)) continue;
    const int32_t X = cell.left, Y = cell.bottom - S1;
    const int32_t c = cell.column, rw = cell.row;
    // One bit per neighbour, clockwise from the one above: 0x01 up, 0x04 right, 0x10 down, 0x40
    // left, with the diagonals between. With the upper and left cells revealed the mask is 0x41,
    // which cuts the upper left corner.
    uint32_t mask = 0;
    if (revealed(c, rw + 1)) mask |= 0x01;
    if (revealed(c + 1, rw + 1)) mask |= 0x02;
    if (revealed(c + 1, rw)) mask |= 0x04;
    if (revealed(c + 1, rw - 1)) mask |= 0x08;
    if (revealed(c, rw - 1)) mask |= 0x10;
    if (revealed(c - 1, rw - 1)) mask |= 0x20;
    if (revealed(c - 1, rw)) mask |= 0x40;
    if (revealed(c - 1, rw + 1)) mask |= 0x80;
    if (mask == 0) {
      r.FillRectSimple(X, Y, S1, S1, F);
      continue;
    }
    // These three rectangles form a cross that leaves out the four e x e corners, which
    // DrawMapFogCorner paints. The side borders below stop short by e at both ends for the same
    // reason.
    r.FillRectSimple(X + e, Y, m, S1, F);
    r.FillRectSimple(X + S1 - e, Y + e, e, m, F);
    r.FillRectSimple(X, Y + e, e, m, F);
    if (mask & 0x01) r.FillRectSimple(X + e, Y, m, t, B);
    if (mask & 0x04) r.FillRectSimple(X + S1 - t, Y + e, t, m, B);
    if (mask & 0x10) r.FillRectSimple(X + e, Y + S1 - t, m, t, B);
    if (mask & 0x40) r.FillRectSimple(X, Y + e, t, m, B);
    DrawMapFogCorner(state, r, X, Y, 1, 1, mask & 0x40, mask & 0x01, mask & 0x80, e, t, F, B);
    DrawMapFogCorner(state, r, X + S1, Y, -1, 1, mask & 0x04, mask & 0x01, mask & 0x02, e, t, F, B);
    DrawMapFogCorner(state, r, X + S1, Y + S1, -1, -1, mask & 0x04, mask & 0x10, mask & 0x08, e, t, F, B);
    DrawMapFogCorner(state, r, X, Y + S1, 1, -1, mask & 0x40, mask & 0x10, mask & 0x20, e, t, F, B);
  }
  // Squares with nothing near them are covered whole.
  const int32_t S8 = 8 * S1;
  for (int32_t row = 0; row < state.squaresUp; ++row) {
    const int32_t bottom = Y0 - row * S8;
    if (bottom - S8 > y + h) continue;
    if (bottom < y) break;
    for (int32_t column = 0; column < state.squaresAcross; ++column) {
      const int32_t left = X0 + column * S8;
      if (left + S8 <= x || left >= x + w) continue;
      // Counts on squarePresence having squaresAcross entries for each of the squaresUp rows,
      // lowest row first.
      if (state.squarePresence[static_cast<size_t>(row) * state.squaresAcross + column]) {
        r.FillRectSimple(left, bottom - S8, S8, S8, F);
      }
    }
  }
}

// The pixel size of a sprite and its full height (with its trims).
struct MapSpriteSize {
  int32_t w = 0, h = 0, fullW = 0, fullH = 0;
};
// The sprite's texture must not be null; callers test that first. The sprite covers the fraction
// du x dv of its texture: a 64 pixel wide texture with du 0.75 gives w 48, and side trims of 3 and
// 5 make fullW 56.
MapSpriteSize MapSpriteSizeOf(const SpriteBoxImage& sprite) {
  MapSpriteSize size;
  size.w = static_cast<int32_t>(static_cast<float>(sprite.texture->width) * sprite.du);
  size.h = static_cast<int32_t>(static_cast<float>(sprite.texture->height) * sprite.dv);
  size.fullW = size.w + sprite.trims[0] + sprite.trims[2];
  size.fullH = size.h + sprite.trims[1] + sprite.trims[3];
  return size;
}

// The label font's level for a label zoom: 0 to 4, -1 below 2 (no label).
int32_t MapLabelLevel(float labelZoom) {
  if (labelZoom >= 8.0f) return 4;
  if (labelZoom >= 6.0f) return 3;
  if (labelZoom >= 4.0f) return 2;
  if (labelZoom >= 3.0f) return 1;
  if (labelZoom >= 2.0f) return 0;
  return -1;
}

// S1 times a polygon coordinate (1/4096 of a cell), in pixels.
int32_t MapPolygonOffset(int32_t S1, int32_t v) { return static_cast<int32_t>((int64_t{S1} * v) >> 12); }

void DrawMapPolygon(Renderer2D& r, const MapElementPolygon& polygon, int32_t px, int32_t py, int32_t S1) {
  const size_t n = polygon.points.size();
  if (n < 3) return;
  std::vector<Point2D> points(n);
  for (size_t i = 0; i < n; ++i) {
    // Polygon points are offsets from the element's own position. At S1 = 16 a coordinate of 2048
    // is half a cell, 8 pixels.
    points[i].x = static_cast<float>(px + MapPolygonOffset(S1, polygon.points[i].x));
    points[i].y = static_cast<float>(py - MapPolygonOffset(S1, polygon.points[i].y));
  }
  DrawMapElementPolygon(r, polygon, points);
}

// For each element this joins the boxes of polygon, sprite and label into one screen box, stores
// it for the hover test, and paints the parts if the box touches the view.
void DrawMapElements(MapViewState& state, Renderer2D& r, InterfaceImageSource* images, FontSource* fonts, int32_t x,
                     int32_t y, int32_t w, int32_t h, int32_t X0, int32_t Y0, int32_t S1, bool hiding) {
  const int32_t Cx = state.width >> 3;
  const float labelZoom = state.labelZoom > 0.0f ? state.labelZoom : state.zoom;
  const int32_t labelLevel = MapLabelLevel(labelZoom);
  for (MapElementRecord& e : state.elements) {
    const bool known = e.elementId >= 0 && static_cast<size_t>(e.elementId) < state.elementCached.size() &&
                       state.elementCached[static_cast<size_t>(e.elementId)];
    // While locations are still pending, or the definition is not cached, the element is marked so
    // that HoverMapElements passes over it as well.
    if (!state.pendingLocations.empty() || !known) {
      e.skip = 1;
      continue;
    }
    e.skip = 0;
    const MapElementInfo& info = state.elementCache[static_cast<size_t>(e.elementId)];
    if (hiding) {
      // Elements are painted after the fog, so they have to check coverage themselves. Tile (20,
      // 9) lies in cell (2, 1).
      const size_t cell = static_cast<size_t>(e.y / 8) * Cx + static_cast<size_t>(e.x / 8);
      if (cell >= state.coverage.size() || !state.coverage[cell]) continue;
    }
    // Multiplying before dividing keeps the part of a pixel per tile that S1 / 8 would lose: with
    // S1 = 20, tile 3 is at 60 / 8 = 7, not at 3 * 2 = 6.
    const int32_t px = X0 + e.x * S1 / 8, py = Y0 - e.y * S1 / 8;
    // The box starts inverted so that the first part joined to it sets all four edges; a left edge
    // still at INT32_MAX later means the element has nothing to show.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    const MapElementPolygon* polygon = info.polygon.get();
    if (polygon != nullptr && !polygon->points.empty()) {
      // The bounds of the points themselves, in the points' own unit.
      int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
      for (const MapElementPolygon::Point& p : polygon->points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      }
      left = px + MapPolygonOffset(S1, minX);
      right = px + MapPolygonOffset(S1, maxX);
      // The largest map y is the highest point on screen, so maxY yields the top and minY the
      // bottom.
      top = py - MapPolygonOffset(S1, maxY);
      bottom = py - MapPolygonOffset(S1, minY);
    }
    SpriteBoxImage sprite;
    bool spriteReady = false;
    MapSpriteSize size;
    int32_t sl = 0, st = 0, sr = 0, sb = 0;
    if (info.spriteId != -1 && images != nullptr) {
      const int32_t id = e.hovered && info.hoverSpriteId != -1 ? info.hoverSpriteId : info.spriteId;
      if (images->FindSprite(id, sprite) == CanvasStatus::Ready && sprite.texture != nullptr) {
        spriteReady = true;
        size = MapSpriteSizeOf(sprite);
        const int32_t sw = size.w, sh = size.h;
        switch (info.horizontalAlign) {
          case 0: sl = px, sr = px + sw; break;
          // Rounding up on both sides makes a sprite of odd size one pixel wider on screen: width
          // 15 spans 8 + 8 = 16.
          case 1: sl = px - (sw + 1) / 2, sr = px + (sw + 1) / 2; break;
          case 2: sl = px - sw, sr = px; break;
          default: sl = sr = 0; break;
        }
        switch (info.verticalAlign) {
          case 0: st = py, sb = py + sh; break;
          case 1: st = py - (sh + 1) / 2, sb = py + (sh + 1) / 2; break;
          case 2: st = py - sh, sb = py; break;
          default: st = sb = 0; break;
        }
        left = std::min(left, sl);
        top = std::min(top, st);
        right = std::max(right, sr);
        bottom = std::max(bottom, sb);
      }
    }
    // The label, when its font of the size class and zoom level is loaded.
    std::shared_ptr<text::Font> font;
    int32_t lx = 0, ly = 0, lw = 0, lh = 0;
    if (!info.label.empty() && info.labelSize >= 0 && info.labelSize <= 2 && labelLevel >= 0 && fonts != nullptr &&
        state.services != nullptr) {
      const int32_t fontId = state.services->LabelFont(info.labelSize, labelLevel);
      if (fontId != -1) font = fonts->FindFont(fontId);
    }
    if (font) {
      const FontMetrics& metrics = font->Metrics();
      // The label is measured against the width of the whole component, so a long one can wrap
      // within it.
      lh = text::Font::GetTextHeight(info.label.data(), info.label.size(), w, 0, metrics, false);
      lw = text::Font::MeasureLines(info.label.data(), info.label.size(), w, metrics);
      lx = px - lw / 2;
      // Without a sprite the label is centred on the point; with one it sits above. At py = 100, a
      // full sprite height of 20 and a label height of 12 put it at 100 - 10 - 12 = 78. Until the
      // sprite is loaded its height counts as 0.
      ly = info.spriteId == -1 ? py - lh / 2 : py - (spriteReady ? size.fullH : 0) / 2 - lh;
      left = std::min(left, lx);
      top = std::min(top, ly);
      right = std::max(right, lx + lw);
      bottom = std::max(bottom, ly + lh);
    }
    if (left == INT32_MAX) {
      e.screenX = e.screenY = e.screenWidth = e.screenHeight = 0;
      continue;
    }
    // Stored before the visibility test, so that an element that has just left the view does not
    // keep its old box.
    e.screenX = left;
    e.screenY = top;
    e.screenWidth = right - left;
    e.screenHeight = bottom - top;
    if (!(left < x + w && right > x && top < y + h && bottom > y)) continue;
    if (polygon != nullptr) DrawMapPolygon(r, *polygon, px, py, S1);
    if (spriteReady) {
      const int32_t sw = size.w;
      const int32_t ox = info.horizontalAlign == 1 ? sw / 2 : info.horizontalAlign == 2 ? sw : 0;
      const int32_t oy = info.verticalAlign == 1 ? sw / 2 : info.verticalAlign == 2 ? sw : 0;
      const MapFlashRecord* flash = FlashingListFind(state.categoryFlashes, info.category);
      if (flash == nullptr) flash = FlashingListFind(state.elementFlashes, e.elementId);
      uint32_t highlight = 0;
      if (flash != nullptr && state.framesPerPhase > 0) {
        const int32_t P = state.framesPerPhase, p = flash->framesLeft;
        // A triangle wave over the frames left: with P = 50, 40 and 10 frames both give alpha 51,
        // and the peak at 25 is 127. The clamp turns a count above P, which would come out
        // negative, into 0.
        const int32_t alpha = std::clamp(p > P / 2 ? (P - p) * 255 / P : p * 255 / P, 0, 255);
        // In the renderer's byte order this is yellow with the computed alpha.
        highlight = 0xFFFF0000u | static_cast<uint32_t>(alpha);
      }
      const bool flashSprite = info.flashSpriteId != -1;
      if (flash != nullptr && !flashSprite) {
        // Nested boxes growing by up to 7 pixels on each side, painted before the sprite so that
        // they form a glow around it rather than cover it.
        for (int32_t g : {0, 1, 3, 5, 7}) r.FillRectSimple(px - ox - g, py - oy - g, sw + 2 * g, sw + 2 * g, highlight);
      }
      r.DrawQuad(sl, st, sr, sb, 0xFFFFFFFFu, sprite.u, sprite.v, sprite.u + sprite.du, sprite.v + sprite.dv,
                 sprite.texture, false);
      SpriteBoxImage flashImage;
      if (flash != nullptr && flashSprite && images != nullptr &&
          images->FindSprite(info.flashSpriteId, flashImage) == CanvasStatus::Ready && flashImage.texture != nullptr) {
        const MapSpriteSize f = MapSpriteSizeOf(flashImage);
        const int32_t fx = info.horizontalAlign == 0 ? f.fullW : info.horizontalAlign == 1 ? f.fullW / 2 : 0;
        const int32_t fy = info.verticalAlign == 1 ? (size.fullH + f.fullH / 2) / 2
                           : info.verticalAlign == 2 ? (f.fullH + size.fullH) / 2
                                                     : 0;
        r.DrawQuad(px - fx, py - fy, px - fx + f.w, py - fy + f.h, highlight, flashImage.u, flashImage.v,
                   flashImage.u + flashImage.du, flashImage.v + flashImage.dv, flashImage.texture, false);
      }
    }
    if (font) {
      if (info.labelBackground != 0) r.FillRectSimple(lx - 5, ly + 2, lw + 10, lh - 1, info.labelBackground);
      if (info.labelBorder != 0) r.DrawRectOutline(lx - 5, ly + 2, lw + 10, lh - 1, 1, info.labelBorder, false);
      // White (0xFFFFFFFF) as hover colour means none is set, so the normal colour stays.
      const uint32_t colour =
          e.hovered && info.labelHoverColour != 0xFFFFFFFFu ? info.labelHoverColour : info.labelColour;
      const uint32_t shadow = state.services != nullptr ? state.services->MapColour(6) : 0x000000FFu;
      TextStyle style;
      style.renderer = &r;
      font->DrawTextBox(style, info.label.data(), info.label.size(), lx, ly, lw, lh, 1, 0, 0, 0, colour, shadow,
                        false);
    }
  }
}

}  // namespace

// Thresholds follow the size on screen: at zoom 5 a cell is 20 pixels and a square 160, served by
// a 128 texture. Exactly 8, 6 and 4 fall to the smaller size, while exactly 3 already takes 64.
// FillMapSquarePixels has a branch for each of these sizes, so a new one needs support there too.
int32_t MapSquareTextureSize(float zoom) {
  if (zoom > 8.0f) return 512;
  if (zoom > 6.0f) return 256;
  if (zoom > 4.0f) return 128;
  if (zoom >= 3.0f) return 64;
  return 32;
}

void DrawMapView(MapViewState& state, Renderer2D& r, InterfaceImageSource* images, InterfaceCanvas*, int32_t x,
                 int32_t y, int32_t w, int32_t h, FontSource* fonts) {
  r.FlushIfPending();
  // A tile is half the zoom in pixels, so width 512 at zoom 4 shows 256 tiles. Zoom must be above
  // zero. This is set before the loading check, so it is current while the map is still loading.
  state.visibleWidth = static_cast<int32_t>(2.0f * static_cast<float>(w) / state.zoom);
  state.visibleHeight = static_cast<int32_t>(2.0f * static_cast<float>(h) / state.zoom);
  if (state.loadState != MapViewState::kReadyState) {
    DrawMapLoading(state, r, x, y, w, h);
    return;
  }
  const bool revealAll = state.services != nullptr && state.services->RevealAll();
  const bool hiding = !revealAll && state.hideUnrevealed;
  r.FillRectReplace(x, y, w, h, state.services != nullptr ? state.services->BackgroundColour() : 0x000000FFu);
  // Rounded up so that cells have whole pixel sizes and meet without gaps: zoom 3.1 gives 13, not
  // 12.4.
  const int32_t S1 = static_cast<int32_t>(std::ceil(4.0f * state.zoom));
  if (S1 <= 0) return;
  const int32_t Cx = state.width >> 3, Cy = state.height >> 3;
  // Puts tile viewX in the middle of the component. With x 0, w 400, viewX 80 and S1 16 a tile is
  // 2 pixels and X0 is 200 - 160 = 40. Y0 is the lower edge of row 0, hence the plus sign for
  // viewY.
  const int32_t X0 = x + static_cast<int32_t>(0.5f * static_cast<float>(w) - static_cast<float>(state.viewX) * 0.125f * static_cast<float>(S1));
  const int32_t Y0 = y + static_cast<int32_t>((static_cast<float>(state.viewY) + 0.5f) * 0.125f * static_cast<float>(S1) +
                                              0.5f * static_cast<float>(h));
  if (state.width > 0 && state.height > 0) {
    // The part in view as fractions of the map, for the overview (top down).
    const float tilesAcross = static_cast<float>(w) * 8.0f / static_cast<float>(S1);
    const float tilesUp = static_cast<float>(h) * 8.0f / static_cast<float>(S1);
    const float mapWidth = static_cast<float>(state.width), mapHeight = static_cast<float>(state.height);
    // Near the map's edges these fractions leave the range 0 to 1: 200 tiles in view around tile
    // 80 of 512 give a left of about -0.04.
    state.viewLeft = (static_cast<float>(state.viewX) - tilesAcross * 0.5f) / mapWidth;
    state.viewTop = 1.0f - (static_cast<float>(state.viewY) + tilesUp * 0.5f) / mapHeight;
    state.viewWidth = tilesAcross / mapWidth;
    state.viewHeight = tilesUp / mapHeight;
  }
  if (Cx > 0 && Cy > 0) {
    const float across = static_cast<float>(S1) * static_cast<float>(Cx), up = static_cast<float>(S1) * static_cast<float>(Cy);
    state.uScale = static_cast<float>(w) / across;
    state.vScale = static_cast<float>(h) / up;
    state.uOffset = -static_cast<float>(X0) / across;
    state.vOffset = (up - static_cast<float>(Y0)) / up;
  }

  // Visible cells.
  state.visibleCells.clear();
  int32_t firstColumn = 0, left0 = X0;
  while (left0 + S1 <= x && firstColumn < Cx) {
    left0 += S1;
    ++firstColumn;
  }
  int32_t row = 0, bottom = Y0;
  while (bottom >= y + h + S1 && row < Cy) {
    bottom -= S1;
    ++row;
  }
  for (; bottom > y && row < Cy; ++row, bottom -= S1) {
    for (int32_t column = firstColumn, left = left0; left < x + w && column < Cx; ++column, left += S1) {
      const int32_t index = row * Cx + column;
      // Cells without map data stay off the list and so get no lines, icons or fog.
      if (state.chunkPresence.presence[static_cast<size_t>(index)] == 0) continue;
      const uint8_t revealed = static_cast<size_t>(index) < state.coverage.size() ? state.coverage[index] : 0;
      state.visibleCells.push_back({left, bottom, column, row, index, revealed});
    }
  }

  DrawMapSquares(state, r, x, y, w, h, X0, Y0, S1);

  if (!state.hideLines) {
    for (const MapVisibleCell& cell : state.visibleCells) {
      if (hiding && !cell.revealed) continue;
      if (static_cast<size_t>(cell.index) >= state.lineGrid.size()) continue;
      for (const MapWallLine& line : state.lineGrid[static_cast<size_t>(cell.index)]) {
        const float s = static_cast<float>(S1);
        // Line ends are fractions of the cell: x0 = 0.5 at S1 = 16 starts 8 pixels from the cell's
        // left edge.
        r.DrawLine(line.colour, true, true, static_cast<float>(cell.left) + line.x0 * s,
                   static_cast<float>(cell.bottom) - line.y0 * s, static_cast<float>(cell.left) + line.x1 * s,
                   static_cast<float>(cell.bottom) - line.y1 * s, 1.0f);
      }
    }
    r.FlushIfPending();
  }
  if (!state.hideIcons && state.services != nullptr && images != nullptr) {
    for (const MapVisibleCell& cell : state.visibleCells) {
      if ((hiding && !cell.revealed) || static_cast<size_t>(cell.index) >= state.iconGrid.size()) continue;
      for (const MapIconRecord& icon : state.iconGrid[static_cast<size_t>(cell.index)]) {
        MapSceneInfo scene;
        if (state.services->LookupMapScene(icon.mapSceneId, scene) != MapLookup::Ready || scene.spriteId == -1) continue;
        SpriteBoxImage sprite;
        if (images->FindSprite(scene.spriteId, sprite) != CanvasStatus::Ready || sprite.texture == nullptr) continue;
        const int32_t sw = static_cast<int32_t>(static_cast<float>(sprite.texture->width) * sprite.du);
        const int32_t sh = static_cast<int32_t>(static_cast<float>(sprite.texture->height) * sprite.dv);
        // The factor is 2/7. A sprite 16 pixels wide at S1 = 16 gives 14 * 16 >> 3 = 28, and then
        // a width of 8 pixels, or four tiles.
        const int32_t iw = static_cast<int32_t>(0.2857143f * static_cast<float>((sw - 2) * S1 >> 3));
        const int32_t ih = static_cast<int32_t>(0.2857143f * static_cast<float>((sh - 2) * S1 >> 3));
        const int32_t lift = (icon.tileY + 1) * S1 >> 3;
        const int32_t ix = cell.left + (icon.tileX * S1 >> 3) - 1, iy = cell.bottom - lift - ih / 2 + 2;
        r.DrawQuad(ix, iy, ix + iw, iy + ih, 0xFFFFFFFFu, sprite.u, sprite.v, sprite.u + sprite.du,
                   sprite.v + sprite.dv, sprite.texture, false);
      }
    }
  }
  r.FlushIfPending();
  // Comes after the icons and before the elements, so the fog covers the former while the latter
  // stay readable on top of it.
  if (hiding) DrawMapFog(state, r, x, y, w, h, X0, Y0, S1);
  if (state.hideElements) return;
  DrawMapElements(state, r, images, fonts, x, y, w, h, X0, Y0, S1, hiding);
}

void DrawMapOverview(MapViewState& state, Renderer2D& r, int32_t x, int32_t y, int32_t cw, int32_t ch) {
  r.FlushIfPending();
  r.FillRectReplace(x, y, cw, ch, 0x000000FFu);
  if (state.loadState != MapViewState::kReadyState || state.width <= 0 || state.height <= 0) return;
  const float ratio = static_cast<float>(state.height) / static_cast<float>(state.width);
  int32_t left = x, top = y, dw = cw, dh = ch;
  // Fits the map into the component at its own proportions and centres it: a 1024 x 512 map in 200
  // x 200 is drawn 100 high, starting 50 down.
  if (ratio < 1.0f) {
    dh = static_cast<int32_t>(ratio * static_cast<float>(cw));
    top += (ch - dh) >> 1;
  } else {
    dw = static_cast<int32_t>(static_cast<float>(ch) / ratio);
    left += (cw - dw) >> 1;
  }
  if (LoadMapOverviewTexture(state)) {
    // v runs from 1 to 0 because the picture's first row is the map's lower edge.
    r.DrawQuad(left, top, left + dw, top + dh, 0xFFFFFFFFu, 0.0f, 1.0f, 1.0f, 0.0f, state.overviewTexture.get(), true);
  }
  // The rectangle comes from the fractions stored by the last DrawMapView, so it shows that draw's
  // view.
  const int32_t vx = left + static_cast<int32_t>(state.viewLeft * static_cast<float>(dw));
  const int32_t vy = top + static_cast<int32_t>(state.viewTop * static_cast<float>(dh));
  const int32_t vw = static_cast<int32_t>(state.viewWidth * static_cast<float>(dw));
  const int32_t vh = static_cast<int32_t>(state.viewHeight * static_cast<float>(dh));
  r.FillRectSimple(vx, vy, vw, vh, 0xFF000088u);
  r.DrawRectOutline(vx, vy, vw, vh, 1, 0xFF000088u, false);
  if (!state.pendingLocations.empty()) return;
  const int32_t P = state.framesPerPhase;
  for (const MapElementRecord& e : state.elements) {
    if (e.elementId < 0 || static_cast<size_t>(e.elementId) >= state.elementCached.size() ||
        !state.elementCached[static_cast<size_t>(e.elementId)]) {
      continue;
    }
    const MapElementInfo& info = state.elementCache[static_cast<size_t>(e.elementId)];
    const MapFlashRecord* flash = FlashingListFind(state.elementFlashes, e.elementId);
    if (flash == nullptr) flash = FlashingListFind(state.categoryFlashes, info.category);
    if (flash == nullptr || P <= 0) continue;
    const int32_t v = flash->remaining;
    // Same rise and fall as in the main view: with P = 50, 10 and 40 frames remaining both give
    // 51. P is known to be above zero here, which the division needs.
    const int32_t alpha = std::clamp((P >> 1) >= v ? v * 255 / P : (P - v) * 255 / P, 0, 255);
    // The 4 x 4 mark is centred by the -2: tile 256 of 1024 on a picture 200 wide is pixel 50, so
    // the mark starts at 48.
    const int32_t dx = left + static_cast<int32_t>(static_cast<float>(e.x) / static_cast<float>(state.width) * static_cast<float>(dw)) - 2;
    const int32_t dy = top + static_cast<int32_t>(static_cast<float>(dh) * (1.0f - static_cast<float>(e.y) / static_cast<float>(state.height))) - 2;
    r.FillRectSimple(dx, dy, 4, 4, 0xFFFF0000u | static_cast<uint32_t>(alpha));
  }
}

}  // namespace hlx
