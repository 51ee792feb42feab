// Owns: the loading box sprites (held by ClientMembers).
// Binds: the application's Interface2D and the members' loading overlay to the loading-box instruction.
// Order: the sprites are made when the instruction first runs, after the client init's loading overlay (step 3).
//
// The loading box in the running client: the box's three sprites as the
// loading-box instruction names them, found in the sprite archive through
// the client's 2-D drawing context, and the instruction's way into the
// client init's loading overlay.
//
// ClientLoadingBoxSprites asks for the three sprite files when the
// instruction runs and answers Ready once each one has loaded or is known to
// be missing; a frame's size is its sprite's width (the corner size, the
// edge thickness) and its text inset is 0. DrawFrame fills the inside with
// the fill sprite tiled, puts the four corners mirrored into place and tiles
// the edge sprite along the four sides, turned for the top, right and bottom
// ones; every tiled part is clipped to its own rectangle.
//
// Ownership: the sprites object is owned by the client init's members and
// reads the application's Interface2D at each call (no 2-D context yet:
// nothing is loaded). Main thread only (GL textures).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/tick/InterfaceSprites.h"
#include "app/tick/LoadingOverlay.h"
#include "text/Font.h"

namespace hlx {

struct ClientMembers;
struct ClientRendering;

// The box's sprites, looked up in the rendering part's 2-D layer (given when
// they are made; it outlives them).
class ClientLoadingBoxSprites final : public LoadingBoxSprites {
 public:
  explicit ClientLoadingBoxSprites(const ClientRendering& rendering) : rendering_(rendering) {}

  void Request(int32_t corner, int32_t edge, int32_t fill) override;
  bool Ready() override;
  Frame Corner() override { return FrameOf(kCorner); }
  Frame Edge() override { return FrameOf(kEdge); }
  Frame Fill() override { return FrameOf(kFill); }
  void DrawFrame(Renderer2D& renderer, int32_t x, int32_t y, int32_t width, int32_t height) override;

  // The font the overlay borrows, kept alive here.
  std::shared_ptr<text::Font> font;

 private:
  static constexpr int32_t kCorner = 0;
  static constexpr int32_t kEdge = 1;
  static constexpr int32_t kFill = 2;

  // The sprite's image when it is loaded with a sub-image and texture.
  SpriteImageStatus Lookup(int32_t which, const SpriteImage*& image);
  Frame FrameOf(int32_t which);

  const ClientRendering& rendering_;
  std::array<int32_t, 3> ids_ = {-1, -1, -1};
};

// The loading-box instruction's eleven values, in push order, into the
// client init's overlay with the members' box sprites and the 2-D context's
// font of the given id (the rendering part's 2-D layer); false when there is
// no overlay yet.
bool ConfigureClientLoadingBox(const std::unique_ptr<ClientMembers>& clientMembers, const ClientRendering& rendering,
                               const int32_t (&values)[11]);

// Draws the configured box of the client init's overlay over the loading
// frame inside the 2-D pass; false when nothing was drawn.
bool DrawClientLoadingBox(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering);

}  // namespace hlx
