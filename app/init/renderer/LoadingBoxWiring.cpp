/*
 * Draws a framed box from three sprites (corner, edge and fill) and connects it to the loading
 * overlay. Configuring makes the sprites object once, stores the chosen font in it and passes both
 * to the overlay as raw pointers. Request records the three ids, and each later question or draw
 * goes through Lookup again, so no image pointer is kept between calls. Nothing is drawn until all
 * three sprites are found, and the overlay decides when its box is drawn.
 */
#include "app/init/renderer/LoadingBoxWiring.h"

#include "app/parts/Rendering.h"
#include "app/init/ClientInit.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/tick/Interface2D.h"
#include "text/Renderer2D.h"
#include "text/Renderer2DOwner.h"
#include "text/TextMarkup.h"

namespace hlx {

namespace {

constexpr uint32_t kLoadingBoxWhite = 0xFFFFFFFFu;
constexpr float kLoadingBoxTopTurn = 4.712389f;     // 3 pi / 2
constexpr float kLoadingBoxRightTurn = 3.1415927f;  // pi
constexpr float kLoadingBoxBottomTurn = 1.5707964f; // pi / 2

// The texture region of a sprite's first sub-image.
struct LoadingBoxRegion {
  GlTexture* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int32_t width = 0, height = 0;
};

// Needs an image that Lookup reported Ready: front() on an empty sub-image list is undefined. The
// texture pointer is borrowed from the image's record, so a region is for use within one draw and
// not for keeping.
LoadingBoxRegion LoadingBoxRegionOf(const SpriteImage& image) {
  LoadingBoxRegion region;
  const SubImage& sub = image.record->subImages.front();
  region.texture = image.record->texture.get();
  region.u0 = sub.u;
  region.v0 = sub.v;
  region.u1 = sub.u + sub.du;
  region.v1 = sub.v + sub.dv;
  region.width = sub.width;
  region.height = sub.height;
  return region;
}

// Tiles the region over the rectangle, turned, cut at the rectangle's edges.
void DrawLoadingBoxTiles(Renderer2D& renderer, const LoadingBoxRegion& region, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, float angle) {
  if (x1 <= x0 || y1 <= y0) return;
  ClipRectScope scope(renderer.Owner());
  // The clip takes a width and height while the draw calls below take the far corner. Without it,
  // the last tile of a row or column could run past a rectangle that is not a whole number of
  // tiles long.
  SetClipRect(renderer.Owner(), x0, y0, x1 - x0, y1 - y0);
  if (angle == 0.0f) {
    renderer.DrawTiledQuad(x0, y0, x1, y1, kLoadingBoxWhite, region.u0, region.v0, region.u1, region.v1,
                           region.texture, 0, 0, 0, 0);
  } else {
    renderer.DrawTiledRotated(x0, y0, x1, y1, region.texture, region.u0, region.v0, region.u1, region.v1, angle);
  }
}

}  // namespace

// Failed means there is nothing to wait for (a negative id or no 2-D layer), while Pending means
// ask again. The image is non-null only with Ready.
SpriteImageStatus ClientLoadingBoxSprites::Lookup(int32_t which, const SpriteImage*& image) {
  image = nullptr;
  const int32_t id = ids_[static_cast<size_t>(which)];
  if (id < 0 || !rendering_.interface2D) return SpriteImageStatus::Failed;
  const SpriteImageStatus status = rendering_.interface2D->Sprites().Find(id, image);
  if (status != SpriteImageStatus::Ready) return status;
  // A sprite found without its texture or sub-images counts as Pending, so callers that see Ready
  // can read both without checking again.
  if (image == nullptr || !image->record || !image->record->texture || image->record->subImages.empty()) {
    image = nullptr;
    return SpriteImageStatus::Pending;
  }
  return status;
}

void ClientLoadingBoxSprites::Request(int32_t corner, int32_t edge, int32_t fill) {
  ids_ = {corner, edge, fill};
  // Asking is finding: the sprite set fetches what it was asked for.
  const SpriteImage* image = nullptr;
  for (int32_t which = kCorner; which <= kFill; ++which) Lookup(which, image);
}

bool ClientLoadingBoxSprites::Ready() {
  const SpriteImage* image = nullptr;
  for (int32_t which = kCorner; which <= kFill; ++which) {
    // Only Pending holds the box back. A Failed sprite counts as settled, otherwise one missing
    // file would keep this false for good; DrawFrame then draws nothing.
    if (Lookup(which, image) == SpriteImageStatus::Pending) return false;
  }
  return true;
}

LoadingBoxSprites::Frame ClientLoadingBoxSprites::FrameOf(int32_t which) {
  Frame frame;
  const SpriteImage* image = nullptr;
  if (Lookup(which, image) != SpriteImageStatus::Ready || image == nullptr) return frame;
  const LoadingBoxRegion region = LoadingBoxRegionOf(*image);
  frame.loaded = true;
  frame.u = region.u0;
  frame.v = region.v0;
  // Width and height here are spans in texture coordinates, whereas size is in pixels: a sub-image
  // 8 pixels wide with du 0.25 gives width 0.25 and size 8.
  frame.width = region.u1 - region.u0;
  frame.height = region.v1 - region.v0;
  frame.size = region.width;
  return frame;
}

void ClientLoadingBoxSprites::DrawFrame(Renderer2D& renderer, int32_t x, int32_t y, int32_t width, int32_t height) {
  const SpriteImage* cornerImage = nullptr;
  const SpriteImage* edgeImage = nullptr;
  const SpriteImage* fillImage = nullptr;
  if (Lookup(kCorner, cornerImage) != SpriteImageStatus::Ready || Lookup(kEdge, edgeImage) != SpriteImageStatus::Ready ||
      Lookup(kFill, fillImage) != SpriteImageStatus::Ready) {
    return;
  }
  const LoadingBoxRegion corner = LoadingBoxRegionOf(*cornerImage);
  const LoadingBoxRegion edge = LoadingBoxRegionOf(*edgeImage);
  const LoadingBoxRegion fill = LoadingBoxRegionOf(*fillImage);
  // Only the sprites' widths set the layout, so a corner is drawn as a c by c square whatever its
  // height. With x 10, width 100, c 8 and e 4, the right corners span 102 to 110, the top side 18
  // to 102, and the fill 13 to 107, one pixel under each edge. In a box no wider than 2c the top
  // and bottom strips are empty and are skipped.
  const int32_t c = corner.width;
  const int32_t e = edge.width;
  // The inside, reaching one pixel under the edges.
  DrawLoadingBoxTiles(renderer, fill, x + e - 1, y + e - 1, x + width - e + 1, y + height - e + 1, 0.0f);
  // The corners, mirrored into place.
  renderer.DrawQuad(x, y, x + c, y + c, kLoadingBoxWhite, corner.u0, corner.v0, corner.u1, corner.v1, corner.texture,
                    false);
  // Swapping u0 and u1 mirrors the corner left to right, and swapping v0 and v1 mirrors it top to
  // bottom; the last corner swaps both.
  renderer.DrawQuad(x + width - c, y, x + width, y + c, kLoadingBoxWhite, corner.u1, corner.v0, corner.u0, corner.v1,
                    corner.texture, false);
  renderer.DrawQuad(x, y + height - c, x + c, y + height, kLoadingBoxWhite, corner.u0, corner.v1, corner.u1, corner.v0,
                    corner.texture, false);
  renderer.DrawQuad(x + width - c, y + height - c, x + width, y + height, kLoadingBoxWhite, corner.u1, corner.v1,
                    corner.u0, corner.v0, corner.texture, false);
  // The sides: the left one as the sprite stands, the others turned.
  DrawLoadingBoxTiles(renderer, edge, x, y + c, x + e, y + height - c, 0.0f);
  DrawLoadingBoxTiles(renderer, edge, x + c, y, x + width - c, y + e, kLoadingBoxTopTurn);
  DrawLoadingBoxTiles(renderer, edge, x + width - e, y + c, x + width, y + height - c, kLoadingBoxRightTurn);
  DrawLoadingBoxTiles(renderer, edge, x + c, y + height - e, x + width - c, y + height, kLoadingBoxBottomTurn);
}

bool ConfigureClientLoadingBox(const std::unique_ptr<ClientMembers>& clientMembers, const ClientRendering& rendering,
                               const int32_t (&values)[11]) {
  LoadingOverlay* overlay = ClientLoadingOverlay(clientMembers);
  if (overlay == nullptr) return false;
  ClientMembers& members = *clientMembers;
  // Later runs reuse this object, together with the rendering reference it was first given.
  if (!members.loadingBoxSprites) members.loadingBoxSprites = std::make_unique<ClientLoadingBoxSprites>(rendering);
  ClientLoadingBoxSprites& sprites = *members.loadingBoxSprites;
  // The overlay gets only a raw font pointer, so this shared pointer is what keeps the font alive.
  // The previous font may be freed here, so the overlay must not draw before ConfigureBox gives it
  // the new one.
  sprites.font = rendering.interface2D ? rendering.interface2D->FindFont(values[10]) : nullptr;
  // A font id the client cannot draw falls back on the 2-D context's own font.
  text::Font* font = sprites.font            ? sprites.font.get()
                     : rendering.interface2D ? rendering.interface2D->Font()
                                             : nullptr;
  overlay->ConfigureBox(values, &sprites, font);
  return true;
}

bool DrawClientLoadingBox(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering) {
  LoadingOverlay* overlay = ClientLoadingOverlay(members);
  Renderer2D* renderer = rendering.interface2D ? rendering.interface2D->Renderer() : nullptr;
  // A missing overlay, a missing renderer and a box that is not enabled all give false, so the
  // caller can treat them alike.
  if (overlay == nullptr || renderer == nullptr || !overlay->boxEnabled) return false;
  return overlay->DrawBox(*renderer, renderer->VirtualWidth(), renderer->VirtualHeight());
}

}  // namespace hlx
