// MinimapView: the minimap component's own top-down view of the world, in
// two square render targets -- "mb", the base, where the map squares
// (cells) around the focus are drawn one by one over many frames as they
// load, and "mc", the composite, built every frame from "mb" turned by the
// camera yaw and scaled by the zoom, with the map icons and the markers on
// top. The component shows the centre of "mc".
//
// One pixel of "mb" is 64 world units (512 units a tile, 64 tiles a cell,
// so 512 pixels a cell); "mb" covers n = 4 cells across (2048 pixels), "mc"
// is the next power of two of the component's larger side. The base is
// queued anew when the level changes or the focus reaches the outer half of
// an edge cell of the window; about half the drawn cells are queued again
// every 250 game ticks. At most nine cells get their overlay pass and at
// most 1000 location or sprite draws are made in one frame.
//
// The squares reach "mb" as the main view draws them: each square's scene
// submits its level geometry, its water bodies and its locations' models
// (roofs above the shown level left out) into the view's own draw lists,
// and the view's
// minimap pass (pass id 4) draws them into a target of one cell from
// straight above, in the
// view's fixed light (its own sun and ambient colours, written into the
// renderer's sunlight block for the draw) and through its own camera
// (written into the view-transform block), with the world's distance fog,
// light scattering and HDR scale switched off for the draw; the world
// frame's values are put back afterwards. The ground is lit in linear light
// as in the main view; the post chain's output curve takes the cell back to
// display colours, and it is laid over its cell of "mb" (blended, so that
// where the square has no ground "mb" keeps what it shows). A square is
// counted drawn only once every record of it
// had its program ready; until then it is drawn again in the next frames.
// A square whose water is still being made (a ground built anew drops the
// water of the old one) waits for it: nothing the cell is drawn from
// changes when the water comes, so a picture without it would stay.
// A location block built better after its square was drawn has the square
// drawn again. Map elements are drawn over "mc" as sprites grown with the
// zoom and placed by their alignments, or as their filled polygons.
//
// A device resource (category 1): the pool makes its two targets again,
// empty, after a device reset; the view then clears "mb" and queues every
// cell of its window anew, so the map comes back as the squares draw.
//
// Ownership: created and owned by its minimap component; holds its two
// targets from the render-target pool it was given (shared, so the pool
// outlives the view) and gives them back when destroyed. The world and the 2-D renderer
// are borrowed per call. Main thread only; the GPU work is recorded on the
// render context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/memory/NodePool.h"
#include "lighting/state/LightingState.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "render/resources/DeviceResource.h"
#include "renderer/minimap/MinimapMarkerCanvas.h"
#include "renderer/minimap/MinimapPass.h"
#include "renderer/minimap/MinimapWorld.h"

namespace hlx {

class GlobalRTManager;
class MapSquareSceneNode;
class RenderContext;
class SceneNode;
class SceneRenderer;
class EffectDefineSet;
class RenderTarget;
enum class RenderTargetFlags : uint32_t;
class Renderer2D;
struct Renderer2DOwner;

struct MinimapIconRecord {
  int32_t x = 0, z = 0;       // world units
  int32_t elementId = -1;
  MinimapElement element;     // resolved on first draw
  bool resolved = false;
};

// Icon records with a fixed starting room of 50.
class MinimapIconList {
 public:
  static constexpr size_t kCapacity = 50;
  // Room for exactly 50: fewer records are kept, records past the 50th go.
  void FitCapacity();
  std::vector<MinimapIconRecord> records;
};

// The links of a cell in one of the view's lists.
struct MinimapCellLink {
  MinimapCellLink* next = nullptr;
  MinimapCellLink* previous = nullptr;
};

// One map square as the minimap draws it.
struct MinimapCell : MinimapCellLink {
  // One past the coarsest detail level (5), which a square beyond the finer
  // levels' distances is built and drawn at: a cell drawn at that level is
  // not taken for one still to draw.
  static constexpr uint8_t kNotDrawn = 6;
  int32_t cellX = 0, cellY = 0;
  uint8_t drawnLevel = kNotDrawn;
  std::vector<MinimapIconRecord> icons;
  uint8_t blockLevels[64];    // per 8 x 8 tiles: (tile x & ~7) | (tile y >> 3)
  uint8_t tileLevels[4096];   // (tile x & 63) << 6 | (tile y & 63)
  uint8_t wallsLevel = kNotDrawn;
  bool waitsForNeighbour = false;  // drawn while a diagonal neighbour was not
  uint64_t drawnFrom = 0;  // what the square's ground sampled when it was drawn (MinimapView::GroundSampledState)
  MinimapCell();
  void MarkUndrawn();
  // Square 0, 0, not drawn, every block, tile and the walls to draw, no
  // icons (their storage stays for the next ones).
  void Blank();
  // Exchanges everything but the links; the icon lists trade storage.
  void SwapContents(MinimapCell& other);
};

// The cells of one list of the view: room for 16 (a 4 x 4 window) inside
// the view, the heap past that. A cell of the room keeps its icon storage
// when it is released, so once the room has been used the view's rebuilds
// and moves between lists allocate nothing.
class MinimapNodePool {
 public:
  static constexpr int32_t kRoom = 16;
  MinimapNodePool();
  ~MinimapNodePool();
  MinimapNodePool(const MinimapNodePool&) = delete;
  MinimapNodePool& operator=(const MinimapNodePool&) = delete;
  // A blank cell; null only when the heap ran out.
  MinimapCell* Allocate();
  void Release(MinimapCell* cell);
  bool Owns(const MinimapCell* cell) const { return pool_.Owns(cell); }
  // Cells of the room handed out at least once.
  int32_t RoomUsed() const;
  // Cells from the heap still out.
  int32_t HeapCells() const { return heapCells_; }

 private:
  NodePool pool_;
  int32_t heapCells_ = 0;
  alignas(MinimapCell) unsigned char room_[kRoom * sizeof(MinimapCell)];
};

// A list of cells from its own pool, in drawing order. A cell that moves to
// another list has its contents moved into a cell of that list's pool, so
// each list keeps its cells in its own room.
class MinimapCellList {
 public:
  class Iterator {
   public:
    explicit Iterator(MinimapCellLink* link) : link_(link) {}
    MinimapCell* operator*() const { return static_cast<MinimapCell*>(link_); }
    Iterator& operator++() {
      link_ = link_->next;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return link_ != other.link_; }

   private:
    MinimapCellLink* link_;
  };

  explicit MinimapCellList(MinimapNodePool& pool);
  ~MinimapCellList() { clear(); }
  MinimapCellList(const MinimapCellList&) = delete;
  MinimapCellList& operator=(const MinimapCellList&) = delete;

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  MinimapCell* front() const { return static_cast<MinimapCell*>(head_.next); }
  Iterator begin() const { return Iterator(head_.next); }
  Iterator end() const { return Iterator(const_cast<MinimapCellLink*>(&head_)); }
  // A blank cell of this list's pool at the back (null when the heap ran out).
  MinimapCell* AddBlank();
  // A cell of this list's pool at the back with the contents of `from`
  // (which gets the new cell's blank contents).
  MinimapCell* AddContentsOf(MinimapCell& from);
  // Takes the front cell out and gives it back to the pool.
  void PopFront();
  void clear();
  // Stable sort by `key` (ascending).
  void SortBy(const std::function<int32_t(const MinimapCell&)>& key);
  MinimapNodePool& Pool() const { return pool_; }

 private:
  void Unlink(MinimapCellLink* link);
  void LinkBefore(MinimapCellLink* position, MinimapCellLink* link);

  MinimapNodePool& pool_;
  MinimapCellLink head_;
  size_t size_ = 0;
};

// The minimap camera of one frame: straight down, turned by the yaw.
struct MinimapCamera {
  float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
  float position[3] = {0, 0, 0};
  float projection[16] = {};            // column-major orthographic matrix
  float halfExtent = 0.0f;
};

class MinimapView final : public MinimapMarkerCanvas, public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;
  static constexpr int32_t kCellUnits = 32768;
  static constexpr int32_t kPixelUnits = 64;
  static constexpr int32_t kCellPixels = 512;
  static constexpr int32_t kMaxOverlayCells = 9;
  static constexpr int32_t kMaxDraws = 1000;
  static constexpr uint32_t kTrimTicks = 250;
  static constexpr uint64_t kZoomMs = 200;
  static constexpr int32_t kBaseFormat = 18;
  static constexpr int32_t kBaseFormatLow = 16;

  // cellsAcross n and base size K for a component; K is a power of two.
  static void BaseSize(int32_t width, int32_t height, int32_t& cellsAcross, int32_t& baseSize);
  // R: the next power of two of the larger side (1 for an empty component),
  // at most the largest power of two within largestTexture (0: not known).
  static int32_t CompositeSize(int32_t width, int32_t height, int32_t largestTexture);
  // The render device's largest texture side; 0 without a device.
  static int32_t LargestTextureSide();
  // The component's part of "mc": (u0, v0) at the top-left, (u1, v1) at the bottom-right.
  static void CompositeCoords(int32_t width, int32_t height, int32_t compositeSize, float& u0, float& v0, float& u1,
                              float& v1);
  // The orthographic camera of the composite (or of a cell render).
  static MinimapCamera MakeCamera(float x, float z, float yaw, int32_t compositeSize, float zoomScale);
  // The fixed light the squares are drawn in: the renderer's default set
  // with the minimap's sun direction, a warm sun colour and the further and
  // ambient colours as fixed fractions of it, every value settled.
  static void FillLighting(LightingParams& out);
  // The square view's camera over "mb": straight down from 16384 units above
  // the region's centre (north up, east right), orthographic over the whole
  // window of cells, its depth reaching at least 32768 units below the eye.
  static ViewMatrices SquareCamera(float centreX, float centreY, float centreZ, int32_t cellsAcross);

  MinimapView(std::shared_ptr<GlobalRTManager> targets, int32_t width, int32_t height, int32_t capabilityLevel);
  ~MinimapView() override;
  MinimapView(const MinimapView&) = delete;
  MinimapView& operator=(const MinimapView&) = delete;

  // Makes `target` again (releasing the one it held): a square colour
  // target of `size` pixels, with the minimap's depth when asked.
  bool CreateCellTarget(std::shared_ptr<RenderTarget>& target, const char* name, int32_t size, int32_t format,
                        bool withDepth, RenderTargetFlags flags);
  bool CreateBaseTarget();
  bool CreateCompositeTarget();
  // A new component size: "mc" is made again, "mb" keeps its size.
  void Resize(int32_t width, int32_t height, Renderer2D* renderer);

  // The zoom scale at now, restarting the animation towards target x 0.5
  // when the target changed.
  float UpdateZoom(float target, uint64_t nowMs);
  // A level change or a focus that left the window's inner part queues the
  // whole base again; otherwise the region follows the focus height.
  void CheckRegion(int32_t level, float x, float y, float z);
  // Every 250 ticks about half the drawn cells go back to the pending list.
  void Trim(uint32_t tick);
  // The icons of the window's cells (repeated each frame until all answered).
  void CollectIcons(MinimapWorld* world, bool sceneReady);
  // Appends to `out` an icon at a tile unless the element's bounds lie
  // wholly outside the window (cells x0..x1, z0..z1); false without a
  // definition. The squares' placements and the regions' placed objects
  // both become icons through it.
  bool AddIcon(MinimapWorld* world, int32_t tileX, int32_t tileY, int32_t elementId, int32_t x0, int32_t x1,
               int32_t z0, int32_t z1, std::vector<MinimapIconRecord>& out);
  // Clears "mb" and queues every cell of the window around (x, z), nearest first.
  void ResetBase(RenderContext& context, Renderer2DOwner& owner, float x, float y, float z);
  void RequestBaseRender() { baseReset = true; }
  void Refresh();
  // The targets are the pool's: nothing to let go of here.
  void ReleaseGpuObjects() override {}
  void OnDeviceReset(int32_t phase) override {
    if (phase == 1) RequestBaseRender();
  }
  // What a square's ground is drawn from now besides its geometry: its
  // level meshes' leased material slots as the atlases hold them and the
  // irradiance its probes captured, folded. A cell drawn from other values
  // shows other colours than its square has now.
  static uint64_t GroundSampledState(MapSquareSceneNode& node);
  // Cells drawn from other ground than their squares have now (slots that
  // took their tiles after the draw, atlases made again after a device
  // reset, probes captured again) are drawn again: a pending one is marked
  // undrawn, a finished one goes back to the pending list, undrawn.
  void QueueCellsWhoseGroundChanged(MinimapWorld* world);
  // A location the server placed, removed or changed on tile (tileX, tileY):
  // when its square is one of the window's cells, every cell of the window
  // is queued anew, undrawn, nearest the window's centre first, so that the
  // change reaches the map; "mb" keeps its pixels until each cell is drawn
  // over. A square outside the window changes nothing.
  void ObjectChanged(int32_t tileX, int32_t tileY);
  // Renders pending cells into "mb" (models pass, then at most nine overlay
  // passes); the squares' scenes are drawn with `scene` (none: they wait).
  void RenderCells(MinimapWorld* world, Renderer2D& renderer, RenderContext& context, int32_t plane,
                   SceneRenderer* scene);
  // One cell; true when it is complete.
  bool RenderCell(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell, bool drawModels,
                  bool drawOverlay, SceneRenderer* scene);
  // Draws a square's scene on `plane` through the minimap pass into a
  // target of one cell, takes it to display colours and puts it over its
  // cell of "mb" with `renderer` (which draws into "mb"); false while the
  // scene is not ready to be drawn whole (its load still running, or a
  // record's program not built yet).
  // The square's water bodies and its `locations` (their models, roofs
  // above `plane` left out) are drawn with it.
  bool DrawSquareScene(SceneRenderer& scene, MapSquareSceneNode& node, int32_t plane, Renderer2D& renderer,
                       const std::vector<SceneNode*>& locations);
  // The one-cell target the squares are drawn into before they join "mb".
  bool CreateSquareTarget(int32_t format);
  // The colour format of that target for the renderer's scene.
  int32_t SquareFormat(const SceneRenderer& scene) const;
  // Builds "mc": the turned base, the icons, then the markers.
  void Compose(Renderer2D& renderer, RenderContext& context, float yaw, MinimapWorld* world,
               const std::function<void(MinimapView&)>& overlay);
  // One map element at its place in "mc" (found on first draw): its
  // sprite, scaled with the zoom and placed by its alignments, or its
  // polygon with its points at their places.
  void DrawIcon(MinimapIconRecord& icon);
  // Where an element's sprite of width x height pixels goes, relative to its
  // projected place, at `zoomScale` and the scale `percent`: each side's
  // alignment (0 start, 1 centre, 2 end, others nothing) gives the offset
  // back from the place and the drawn size.
  struct ElementBox {
    int32_t offsetX = 0, offsetY = 0, width = 0, height = 0;
  };
  static ElementBox PlaceElement(int32_t width, int32_t height, int32_t horizontalAlign, int32_t verticalAlign,
                                 float zoomScale, int32_t percent);
  // The scale of map-element sprites in percent: the client keeps no
  // minimap configuration of its own, so elements keep their own size
  // (times the zoom's factor).
  static constexpr int32_t kElementScale = 100;

  // MinimapMarkerCanvas (draws into "mc" while it is composed).
  void DrawSpriteAt(int32_t group, int32_t element, float x, float z) override;
  void DrawMapIcon(int32_t iconId, float x, float z) override;
  void DrawEdgeArrow(int32_t element, float x, float z, float angle) override;
  void DrawFlagSprite(int32_t element, float x, float z, int32_t first, int32_t second) override;
  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba) override;
  // The world's answer while "mc" is composed; false outside a composition.
  bool MapElementsLoaded() override;
  int32_t ViewSize() const override { return compositeSize; }
  int32_t WidthValue() const override { return componentWidth; }
  int32_t HeightValue() const override { return componentHeight; }
  float CameraAngle() const override { return angle; }
  float CentreX() const override { return focus[0]; }
  float CentreZ() const override { return focus[2]; }
  float Scale() const override { return zoomScale > 0.0f ? zoomScale : 1.0f; }

  // The composite pixel of a world position (before the turn).
  void WorldToComposite(float x, float z, float& px, float& py) const;
  RenderTarget* Base() const { return base_.get(); }
  RenderTarget* Composite() const { return composite_.get(); }
  GlTexture* CompositeTexture() const;

  int32_t componentWidth = 0, componentHeight = 0;
  int32_t compositeSize = 0;
  int32_t cellsAcross = 4;
  int32_t baseSize = 2048;
  int32_t level = -1;
  float focus[3] = {0, 0, 0};
  float angle = 0.0f;
  uint64_t zoomStartMs = 0, zoomEndMs = 0;
  float zoomStart = 1.0f, zoomEnd = 1.0f;
  float zoomTarget = 0.0f;
  float zoomScale = 1.0f;
  int32_t regionLevel = -1;
  float regionX = 0, regionY = 0, regionZ = 0;  // centre of what "mb" shows
  int32_t window[4] = {-1, -1, -1, -1};         // x0, x1, z0, z1 (cells, ends excluded)
  int32_t collectedWindow[4] = {-1, -1, -1, -1};
  uint32_t lastTrimTick = 0;
  bool baseReset = true, cellsPending = false, baseUpdated = false, levelChanged = false;
  bool clearColourRequest = true, clearBlackRequest = true;
  bool textureChanged = false;
  int32_t drawCount = 0;  // location and sprite draws this frame
  MinimapIconList staticIcons, dynamicIcons, collectedIcons;
  // The pools first: the lists give their cells back when they go.
  MinimapNodePool pendingPool, finishedPool;
  MinimapCellList pending{pendingPool}, finished{finishedPool};
  MinimapCamera camera;
  int32_t capabilityLevel = 4;
  MinimapPass pass;            // draws the squares' records into "mb"
  RenderView squareView;       // camera, target and pass list of the square draws
  LightingParams lighting;     // the light the squares are drawn in
  bool clearDepthRequest = true;  // the next square draw clears the depth of "mb" first
  size_t squareRecords = 0;    // records the last square draw filed
  size_t locationRecords = 0;  // of them, the records of the square's locations

 private:
  // Files the models of `locations` into the square's draw lists; answers
  // the records filed.
  size_t SubmitLocations(SceneRenderer& scene, const std::vector<SceneNode*>& locations, int32_t plane,
                         EffectDefineSet& defines);
  // Every location record filed has its minimap program built.
  bool LocationProgramsReady() const;
  // Every cell of the window, undrawn, into the pending list (nearest the
  // window's centre cell first); the finished list is emptied.
  void QueueWindowCells();
  // The base target's pixel of a world position.
  void WorldToBase(float x, float z, float& px, float& py) const;
  bool OverlayPass(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell,
                   const MinimapSquareInfo& info, bool ready);
  bool WallsPass(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell);
  void DrawSprite(const MinimapSprite& sprite, float px, float py, float scale);
  bool ShownOnPlane(MinimapWorld* world, int32_t viewPlane, int32_t placementPlane, int32_t tileX, int32_t tileY);

  std::shared_ptr<GlobalRTManager> targets_;
  std::shared_ptr<RenderTarget> base_, composite_;
  std::shared_ptr<RenderTarget> square_;  // one cell, the square being drawn
  int32_t format_ = kBaseFormat;
  Renderer2D* composing_ = nullptr;  // while Compose runs
  MinimapWorld* composingWorld_ = nullptr;
  std::vector<MinimapPlacement> placements_;
  std::vector<SceneNode*> locations_;  // of the square being drawn
  DrawQueueTable squareLists_;  // the records of one square draw
  MinimapCell taken_;  // a cell between its lists while its overlays are drawn
};

// Whether a placement on placementPlane shows on viewPlane, by the tile's
// flags (-1: unknown, shown).
bool IsShownOnPlane(int32_t tileFlags, int32_t viewPlane, int32_t placementPlane);

// Where a point (fx, fy) of a source chunk lands in its destination chunk
// under a rotation of 0 to 3 quarter turns.
void RotateChunkPoint(int32_t rotation, int32_t fx, int32_t fy, int32_t& dx, int32_t& dy);

}  // namespace hlx
