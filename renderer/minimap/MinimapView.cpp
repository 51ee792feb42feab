/*
 * Keeps a top-down picture of the map squares around a focus point and turns it into the picture
 * the component shows. ResetBase picks a window of squares and queues one cell for each;
 * RenderCells draws the queued cells into "mb", first their scenes, then map sprites and wall
 * lines, and moves a cell from pending to finished when nothing more is awaited. Compose lays "mb"
 * turned and zoomed into "mc", then adds icons and the caller's markers. CheckRegion, Trim,
 * Refresh, ObjectChanged and QueueCellsWhoseGroundChanged send work back to the queue. The steps
 * share the focus, the window and the two cell lists, so the window must be set before cells are
 * drawn.
 */
#include "renderer/minimap/MinimapView.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "definitions/types/MapElementDefinition.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/WorldBlocksScope.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/mesh/MeshRenderable.h"
#include "model/node/TransformNode.h"
#include "renderer/core/SpriteOutlinePass.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/CameraParams.h"
#include "renderer/core/EffectDefineSet.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/batches/ModelBatchRenderer.h"
#include "renderer/batches/ModelBatchSubmission.h"
#include "renderer/objects/MapSquareGeometry.h"
#include "renderer/objects/SceneGeometryObject.h"
#include "renderer/objects/MapSquareWaterSet.h"
#include "renderer/views/ViewPasses.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "scene/node/SceneDrawPass.h"
#include "scene/node/SceneNode.h"
#include "text/MapElementPolygonDraw.h"
#include "text/Renderer2D.h"

namespace hlx {
namespace {

constexpr uint32_t kMinimapTexture2D = 0x0DE1;  // GL_TEXTURE_2D
constexpr int32_t kMinimapDepthFormat = 15;     // 24-bit depth

// The squares' scenes are drawn with every level's whole geometry up to the
// shown plane; above it only the parts that belong to no building.
constexpr uint32_t kMinimapSceneFlags = 0x10;
constexpr float kMinimapEyeLift = 16384.0f;  // the square camera stands this high above the centre
constexpr float kMinimapNear = 512.0f;
constexpr float kMinimapHalfTurnSine = 0.70710677f;  // sin 45 degrees = cos 45 degrees
constexpr float kMinimapDeepest = 32768.0f;  // the least depth the square camera sees below its eye

// The sun of the minimap's light, and its colour (221, 206, 187) / 255.
constexpr float kMinimapSunDirection[3] = {0.5391639f, -0.6469966f, 0.5391639f};
constexpr float kMinimapSunColour[3] = {0.8666667f, 0.8078431f, 0.7333333f};
constexpr float kMinimapFurtherShare = 0.796875f;
constexpr float kMinimapAmbientShare = 0.69921875f;

// The square's level geometry goes to the view's passes through the
// renderer's own submission; the sink also notes whether each object's
// program for the minimap pass was ready, so that a square drawn before its
// programs were built is drawn again.
class MinimapSquareSink final : public MapSquareDrawSink {
 public:
  MinimapSquareSink(DrawQueueTable& lists, SceneRenderer& renderer, const RenderView& view,
                    EffectDefineSet& defines)
      : submission_(lists, renderer, view, defines) {}
  void DrawLevelMesh(MapSquareLevelMesh& mesh) override {
    submission_.DrawLevelMesh(mesh);
    // A mesh without an object or without geometry has no program to wait for and leaves the flag
    // alone.
    SceneGeometryObject* object = GeometryObjectOf(mesh);
    if (object != nullptr && object->HasGeometry() && !object->material.slots[kMinimapPassId].Ready()) complete = false;
  }
  // The square's water is its water set's objects (submitted by the view).
  void DrawSurface(void*) override {}

  // Starts true and is only ever turned false, also by DrawSquareScene for water and location
  // models. One program that is not ready therefore rejects the whole picture of the square.
  bool complete = true;

 private:
  MapSquareGeometrySubmission submission_;
};

// The smallest power of two that is not below the value: 200 gives 256, 256 stays 256, and zero or
// a negative value gives 1. It stops at 1 << 30, because one more shift would leave the 32-bit
// range.
int32_t MinimapNextPowerOfTwo(int32_t value) {
  int32_t p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

// Tiles and cells from data: only 0 to 63 index a cell's tables.
bool MinimapLocalTile(int32_t v) { return v >= 0 && v < 64; }

// Shifts as unsigned so that negative tiles are well defined: tile -1 gives -512. A tile whose
// product passes 32 bits wraps around.
int32_t MinimapWorldUnits(int32_t tile) { return static_cast<int32_t>(static_cast<uint32_t>(tile) << 9); }

// A world coordinate as an integer, held inside the 32-bit range (NaN: 0).
int32_t MinimapTrunc(float v) {
  // NaN is the one value that differs from itself. The limits below are the largest float under
  // 2^31 and its negative; casting a float outside the integer's range would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483520.0f) return -2147483520;
  return static_cast<int32_t>(v);
}

// A tile from a sum of data values, when it fits 32 bits.
bool MinimapTileFits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Redirects drawing to the whole of a square target. Each call needs a PopState later, as at the
// end of RenderCells and Compose, or what follows would still go to that target.
void MinimapPushTarget(Renderer2D& renderer, RenderTarget* target, int32_t size) {
  PipelineState state;
  const Viewport full{0, 0, size, size, 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  state.GetOutput().framebuffer = target;
  renderer.PushState(state);
  state.Release();
}

}  // namespace

// Decides whether something placed on one plane belongs in the picture of another. Bit 8 shows the
// placement on view plane 0 alone, whatever its own plane. Bit 2 moves placements above the ground
// down by one: with flags 2, a placement on plane 1 is shown on view plane 0. Otherwise the two
// planes must match.
bool IsShownOnPlane(int32_t tileFlags, int32_t viewPlane, int32_t placementPlane) {
  // -1 has all bits set, so it must be tested before the single bits; after them it would be taken
  // for bit 8.
  if (tileFlags == -1) return true;
  if ((tileFlags & 8) != 0) return viewPlane == 0;
  if ((tileFlags & 2) != 0 && placementPlane > 0) return placementPlane == viewPlane + 1;
  return placementPlane == viewPlane;
}

// Turns a point of an 8 by 8 chunk by quarter turns. With rotation 1 the point (2, 3) becomes (3,
// 6), with rotation 2 it becomes (6, 5). Only the low two bits count, so 5 turns like 1.
void RotateChunkPoint(int32_t rotation, int32_t fx, int32_t fy, int32_t& dx, int32_t& dy) {
  switch (rotation & 3) {
    case 0: dx = fx; dy = fy; break;
    case 1: dx = fy; dy = 8 - fx; break;
    case 2: dx = 8 - fx; dy = 8 - fy; break;
    default: dx = 8 - fy; dy = fx; break;
  }
}

// Cuts the list to kCapacity records and moves them into storage reserved for that many.
// CollectIcons calls it again after it has given the storage of its list away.
void MinimapIconList::FitCapacity() {
  if (records.size() > kCapacity) records.resize(kCapacity);
  std::vector<MinimapIconRecord> fitted;
  fitted.reserve(kCapacity);
  for (MinimapIconRecord& r : records) fitted.push_back(std::move(r));
  records.swap(fitted);
}

MinimapCell::MinimapCell() { MarkUndrawn(); }

// Forgets the levels of blocks, tiles and walls, but not drawnLevel: a caller that wants the scene
// drawn again must set that as well. The byte-wise fill works because a level is one byte.
void MinimapCell::MarkUndrawn() {
  std::memset(blockLevels, kNotDrawn, sizeof blockLevels);
  std::memset(tileLevels, kNotDrawn, sizeof tileLevels);
  wallsLevel = kNotDrawn;
}

// Brings the cell back to the state of a new one except for its links, which belong to the list it
// is in. Clearing the icons keeps their storage for the next use.
void MinimapCell::Blank() {
  cellX = cellY = 0;
  drawnLevel = kNotDrawn;
  icons.clear();
  waitsForNeighbour = false;
  drawnFrom = 0;
  MarkUndrawn();
}

// Exchanges everything but the links, so both cells stay at their places in their lists while what
// they describe changes places. A field added to the cell must be added here and in Blank too, or
// it stays behind when a square moves between lists.
void MinimapCell::SwapContents(MinimapCell& other) {
  std::swap(cellX, other.cellX);
  std::swap(cellY, other.cellY);
  std::swap(drawnLevel, other.drawnLevel);
  icons.swap(other.icons);
  std::swap_ranges(std::begin(blockLevels), std::end(blockLevels), std::begin(other.blockLevels));
  std::swap_ranges(std::begin(tileLevels), std::end(tileLevels), std::begin(other.tileLevels));
  std::swap(wallsLevel, other.wallsLevel);
  std::swap(waitsForNeighbour, other.waitsForNeighbour);
  std::swap(drawnFrom, other.drawnFrom);
}

MinimapNodePool::MinimapNodePool() { pool_.Init(room_, sizeof room_, sizeof(MinimapCell)); }

// Walks the part of the room that was handed out at least once; the cells beyond the cursor were
// never built and must not be destroyed. Lists that use the pool have to be gone before this runs.
MinimapNodePool::~MinimapNodePool() {
  // Every cell of the room handed out was built once and is built still
  // (released ones keep their icon storage); the lists gave theirs back.
  for (uint8_t* p = pool_.start(); p < pool_.cursor(); p += pool_.nodeSize()) {
    std::launder(reinterpret_cast<MinimapCell*>(p))->~MinimapCell();
  }
}

// Returns a blank, unlinked cell, or null when there is no memory. Whether the memory holds a
// built cell has to be found out before the pool's Allocate, because that call takes the free
// entry away. Building a second time over a built cell would lose the icon storage it still owns.
MinimapCell* MinimapNodePool::Allocate() {
  // A released cell of the room is still built; the room's unused end and
  // the heap give raw memory.
  const bool built = pool_.freeList() != nullptr;
  void* memory = pool_.Allocate();
  if (memory == nullptr) return nullptr;
  MinimapCell* cell = built ? std::launder(static_cast<MinimapCell*>(memory)) : new (memory) MinimapCell();
  if (!pool_.Owns(cell)) ++heapCells_;
  cell->Blank();
  // The pool's free link lay over the cell's next link while it was released, so both links are
  // reset before a list takes the cell.
  cell->next = cell->previous = nullptr;
  return cell;
}

// The cell must have left its list already, since its links are lost here. A cell in the room
// stays built, while one on the heap is destroyed before its memory goes back; null is ignored.
void MinimapNodePool::Release(MinimapCell* cell) {
  if (cell == nullptr) return;
  if (pool_.Owns(cell)) {
    // Kept built for the next Allocate; the pool's free link takes the
    // place of the cell's own next link.
    cell->Blank();
    cell->next = nullptr;
  } else {
    cell->~MinimapCell();
    --heapCells_;
  }
  pool_.Release(cell);
}

// Counts the cells the room has ever handed out, including those released since, because releasing
// does not move the cursor back.
int32_t MinimapNodePool::RoomUsed() const {
  return static_cast<int32_t>((pool_.cursor() - pool_.start()) / static_cast<std::ptrdiff_t>(pool_.nodeSize()));
}

// The list is a ring closed by head_, which is not a cell. An empty list is head_ linked to
// itself, so linking and unlinking need no special case at either end.
MinimapCellList::MinimapCellList(MinimapNodePool& pool) : pool_(pool) { head_.next = head_.previous = &head_; }

// Must not be given head_ or a link that is in no list: the neighbours are followed without a
// check.
void MinimapCellList::Unlink(MinimapCellLink* link) {
  link->previous->next = link->next;
  link->next->previous = link->previous;
  link->next = link->previous = nullptr;
  --size_;
}

void MinimapCellList::LinkBefore(MinimapCellLink* position, MinimapCellLink* link) {
  link->next = position;
  link->previous = position->previous;
  position->previous->next = link;
  position->previous = link;
  ++size_;
}

// Adds at the back, because the place before head_ is the end of the ring. Returns null and leaves
// the list as it was when the pool gives no cell.
MinimapCell* MinimapCellList::AddBlank() {
  MinimapCell* cell = pool_.Allocate();
  if (cell != nullptr) LinkBefore(&head_, cell);
  return cell;
}

// Takes the contents over by swapping, so the source is left blank but stays linked where it was.
// Callers moving a cell between lists pop the source afterwards. Without a new cell the source
// keeps its contents.
MinimapCell* MinimapCellList::AddContentsOf(MinimapCell& from) {
  MinimapCell* cell = AddBlank();
  if (cell != nullptr) cell->SwapContents(from);
  return cell;
}

void MinimapCellList::PopFront() {
  if (empty()) return;
  MinimapCell* cell = front();
  Unlink(cell);
  pool_.Release(cell);
}

void MinimapCellList::clear() {
  while (!empty()) PopFront();
}

// Sorts in place by relinking, so pointers to cells stay good and no contents move. Keys 2, 1, 2,
// 0 become 0, 1, 2, 2 with the first 2 still ahead of the second. The key is worked out again at
// each comparison, which suits short lists.
void MinimapCellList::SortBy(const std::function<int32_t(const MinimapCell&)>& key) {
  // Insertion into the sorted front part: a cell passes only cells of a
  // larger key, so equal keys keep their order.
  MinimapCellLink* link = head_.next->next;
  while (link != &head_) {
    // Taken before the cell is relinked; afterwards its next link leads into the sorted part.
    MinimapCellLink* following = link->next;
    const int32_t k = key(*static_cast<MinimapCell*>(link));
    MinimapCellLink* position = link;
    while (position->previous != &head_ && key(*static_cast<MinimapCell*>(position->previous)) > k) {
      position = position->previous;
    }
    if (position != link) {
      Unlink(link);
      LinkBefore(position, link);
    }
    link = following;
  }
}

// Finds how many cells the base picture needs across, so that a turned component still fits, and
// its size in pixels at 512 a cell. A component of 200 by 150 gives m = 1 and n = 2 + 1 = 3; 1536
// is not a power of two, so k becomes 2048 and n becomes 4. Without any size the result is one
// cell of 512 pixels.
void MinimapView::BaseSize(int32_t width, int32_t height, int32_t& n, int32_t& k) {
  const int32_t side = std::max(std::max(width, height), 0);
  const int32_t m = (side + 511) / 512;
  n = std::min(static_cast<int32_t>(std::ceil(std::sqrt(2.0 * m * m))) + 1, 4);
  k = n * 512;
  if ((k & (k - 1)) != 0) {
    k = MinimapNextPowerOfTwo(k);
    n = k / 512;
  }
}

// The side of the square target that holds the component: 200 by 150 gives 256. A largest side of
// 0 means that the limit is not known, and then nothing is capped.
int32_t MinimapView::CompositeSize(int32_t width, int32_t height, int32_t largestTexture) {
  const int32_t size = MinimapNextPowerOfTwo(std::max(std::max(width, height), 1));
  if (largestTexture <= 0 || size <= largestTexture) return size;
  // A component wider than the GPU's largest texture shows the middle of the
  // largest target it can have.
  int32_t capped = 1;
  while (capped <= largestTexture / 2) capped <<= 1;
  return capped;
}

// Gives 0 without a device, which CompositeSize takes as no limit.
int32_t MinimapView::LargestTextureSide() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->capabilities.maxTextureSize : 0;
}

// Texture coordinates of the middle part that the component shows of its r by r target. With width
// 200 and r 256, 28 pixels are left out on each side, so u runs from 0.109375 to 0.890625. The
// first v is the larger one, which turns the target's picture the right way up.
void MinimapView::CompositeCoords(int32_t width, int32_t height, int32_t r, float& u0, float& v0, float& u1,
                                  float& v1) {
  const float u = static_cast<float>((r - width) / 2) / static_cast<float>(r);
  const float v = static_cast<float>((r - height) / 2) / static_cast<float>(r);
  u0 = u;
  v0 = 1.0f - v;
  u1 = 1.0f - u;
  v1 = v;
}

// Builds the orthographic camera that looks straight down on (x, z) for an r pixel wide picture at
// zoom s. At 64 units a pixel, r = 256 and s = 1 give a half extent of 16384 units, thus 32768
// across. A zoom of zero or less counts as 1 to avoid the division.
MinimapCamera MinimapView::MakeCamera(float x, float z, float yaw, int32_t r, float s) {
  MinimapCamera c;
  // Straight down (-90 degrees about x), then the turn about the view axis.
  const float ax = -0.70710677f, aw = 0.70710677f;
  // The negated half angle turns the camera against the yaw; the four products below multiply this
  // turn with the tilt.
  const float bz = std::sin(-yaw / 2.0f), bw = std::cos(-yaw / 2.0f);
  c.orientation[0] = aw * 0.0f + ax * bw;
  c.orientation[1] = -ax * bz;
  c.orientation[2] = aw * bz;
  c.orientation[3] = aw * bw;
  c.position[0] = x;
  c.position[1] = 16384.0f;
  c.position[2] = z;
  const float e = std::trunc(static_cast<float>(r) * 64.0f / (s > 0.0f ? s : 1.0f));
  c.halfExtent = e;
  const float left = -e, right = e, top = e, bottom = -e, nearPlane = -512.0f, farPlane = -32768.0f;
  float* m = c.projection;
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  // Together with m[14] this maps the near plane at -512 to depth 0 and the far plane at -32768 to
  // depth 1.
  m[10] = 1.0f / (farPlane - nearPlane);
  m[12] = (right + left) / (left - right);
  m[13] = -(top + bottom) / (bottom - top);
  m[14] = nearPlane / (nearPlane - farPlane);
  m[15] = 1.0f;
  return c;
}

// Starts from the defaults so that values not named here are defined, then settles the sun and
// scales its colour down for the further and the ambient light.
void MinimapView::FillLighting(LightingParams& out) {
  LightingParams::SetDefaults(out);
  const float* c = kMinimapSunColour;
  out.sunDirection.Settle({kMinimapSunDirection[0], kMinimapSunDirection[1], kMinimapSunDirection[2]});
  out.sunColour.Settle({c[0], c[1], c[2]});
  out.furtherColour.Settle(
      {c[0] * kMinimapFurtherShare, c[1] * kMinimapFurtherShare, c[2] * kMinimapFurtherShare});
  out.ambientColour.Settle(
      {c[0] * kMinimapAmbientShare, c[1] * kMinimapAmbientShare, c[2] * kMinimapAmbientShare});
}

// Camera of the scene draw, covering n by n cells around the centre. The eye stands 16384 above
// centreY and the near plane is 512, so geometry more than 15872 above the centre is cut off.
ViewMatrices MinimapView::SquareCamera(float centreX, float centreY, float centreZ, int32_t n) {
  CameraParams p;
  p.orthographic = 1;
  const float half = static_cast<float>(n) * static_cast<float>(kCellUnits) / 2.0f;
  p.left = -half;
  p.right = half;
  p.bottom = -half;
  p.top = half;
  // View space here looks along +z with y up: a quarter turn about x makes
  // the camera look down with north (+z) up and east right, and the depth
  // below the eye positive, so that the picture is the map, not its mirror.
  p.nearPlane = kMinimapNear;
  // Keeps the ground in view at any height. At centreY 0 the eye is at 16384 and sees down to
  // -16384; at 20000 the far plane moves out to 36384, which reaches height 0.
  p.farPlane = std::max(centreY + kMinimapEyeLift, kMinimapDeepest);
  p.orientation = Quaternion(kMinimapHalfTurnSine, 0.0f, 0.0f, kMinimapHalfTurnSine);
  p.position = Vector3(centreX, centreY + kMinimapEyeLift, centreZ);
  CameraMatrices m;
  p.ToMatrices(m);
  ViewMatrices out;
  out.position[0] = m.position.x;
  out.position[1] = m.position.y;
  out.position[2] = m.position.z;
  out.view = m.view;
  out.projection = m.projection;
  out.viewProjection = m.viewProjection;
  return out;
}

// Works out the sizes and formats but creates no target; the Create functions do that. The icon
// lists get their full storage here.
MinimapView::MinimapView(std::shared_ptr<GlobalRTManager> targets, int32_t width, int32_t height, int32_t capability)
    : DeviceResource(kDeviceCategory),
      componentWidth(width),
      componentHeight(height),
      capabilityLevel(capability),
      targets_(std::move(targets)) {
  BaseSize(width, height, cellsAcross, baseSize);
  compositeSize = CompositeSize(width, height, LargestTextureSide());
  format_ = capability <= 3 ? kBaseFormatLow : kBaseFormat;
  staticIcons.FitCapacity();
  dynamicIcons.FitCapacity();
  collectedIcons.FitCapacity();
  RenderView::Reset(squareView);
  RenderView::AddPass(squareView, &pass);
  FillLighting(lighting);
}

// The draw lists let go of their records first, then the view, and the targets go back to the
// manager that made them.
MinimapView::~MinimapView() {
  squareLists_.ReleaseAll();
  RenderView::Release(squareView);
  if (base_) targets_->Release(base_);
  if (composite_) targets_->Release(composite_);
  if (square_) targets_->Release(square_);
}

// Draws one square's ground, water and location models and lays the result over its cell of "mb".
// True means that the square needs no further scene draw, which includes a square without level
// meshes; false means try again later. It writes nothing to "mb" unless every program was ready,
// so a half built square does not show.
bool MinimapView::DrawSquareScene(SceneRenderer& scene, MapSquareSceneNode& node, int32_t plane,
                                  Renderer2D& renderer, const std::vector<SceneNode*>& locations) {
  // A scene still loading (or replacing its meshes) is drawn once it is in place.
  if (node.request || node.stage != node.stageTarget) return false;
  if (!node.HasLevelMeshes()) return true;
  if (!base_ || scene.renderContext == nullptr) return false;
  // Made at the first square drawn and kept for the later ones, since they all use one cell sized
  // target in turn.
  if (!square_ && !CreateSquareTarget(SquareFormat(scene))) return false;
  // The square is drawn on its own into a target of one cell, around the
  // cell's centre, cleared to transparent black so that only its ground
  // reaches "mb" afterwards.
  RenderView& view = squareView;
  // The middle of the square: a square's number times its side gives its south-west corner, and
  // half a side is added.
  const float cellX = static_cast<float>(node.squareX) * kCellUnits + kCellUnits / 2;
  const float cellZ = static_cast<float>(node.squareY) * kCellUnits + kCellUnits / 2;
  RenderView::SetCamera(view, SquareCamera(cellX, regionY, cellZ, 1));
  view.target = square_.get();
  view.viewports.clear();
  view.viewports.push_back(Viewport{0, 0, kCellPixels, kCellPixels, 0.0f, 1.0f});
  view.clearColour[0] = view.clearColour[1] = view.clearColour[2] = view.clearColour[3] = 0.0f;
  view.clearDepth = 1.0f;
  view.clearStencil = 0;
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth | RenderView::kClearStencil;

  // The square's transform places it in the world, whether or not the main
  // view saw it this frame.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (node.transform != nullptr) {
    TransformNode::UpdateWorldTransform(node.transform);
    std::copy(node.transform->world.m, node.transform->world.m + 16, matrix);
  } else {
    matrix[12] = static_cast<float>(node.squareX) * kCellUnits;
    matrix[14] = static_cast<float>(node.squareY) * kCellUnits;
  }
  MapSquareFrameView frame;
  frame.playerLevel = plane;
  frame.currentSquareX = node.squareX;
  frame.currentSquareY = node.squareY;
  // Gives the node its matrix and frame values before Draw, which gets the same frame. The square
  // counts as the current one, so the picture does not depend on where the player stands.
  node.UpdateFrame(scene.FrameTime(), matrix, frame);

  EffectDefineSet& defines = scene.effectDefines;
  // The map is seen from far above and goes to the screen as it is drawn:
  // the world's distance fog and light scattering would cover it, and the
  // HDR scale belongs to the main view's tone mapping.
  DefineOverrides overrides;
  for (int32_t id : {kFogDistance, kLightScattering, kHdrScale}) *overrides.GetOrInsert(id) = false;
  DefineOverrideScope switches;
  // The overrides stay in the shared defines until Restore below, so no return may be placed
  // between the two.
  switches.Apply(defines, overrides);
  // Records left from the square before would otherwise be drawn into this one.
  squareLists_.ReleaseAll();
  MinimapSquareSink sink(squareLists_, scene, view, defines);
  node.Draw(kMinimapSceneFlags, plane, frame, sink);
  // The square's water bodies and its locations' models go with its ground,
  // so that they meet it in the same depth and reach the map in the same
  // colours.
  if (scene.waterSets != nullptr) {
    if (const MapSquareWaterSet* water = scene.waterSets->Find(node.squareX, node.squareY)) {
      for (size_t i = 0; i < water->entries.size(); ++i) {
        WaterRenderObject& body = water->Body(i);
        body.Submit(squareLists_, scene, view, defines);
        if (!body.material.slots[kMinimapPassId].Ready()) sink.complete = false;
      }
    }
  }
  // Runs after the overrides are applied, since the features of the models are taken from the same
  // defines.
  locationRecords = SubmitLocations(scene, locations, plane, defines);
  if (locationRecords > 0 && !LocationProgramsReady()) sink.complete = false;
  // Each location batch drawn counts against the frame's budget.
  drawCount += static_cast<int32_t>(locationRecords);
  squareRecords = squareLists_.EntryCount();
  {
    // The view's own camera and light for the draw; the world frame's back after it.
    auto* sun = defines.BlockAs<SunlightBlock>(kSunlightDirectLighting);
    WorldBlocksScope world(defines.BlockAs<ViewTransformsBlock>(kViewTransforms), sun);
    if (sun != nullptr) sun->state.Set(lighting, scene.FrameTime());
    // Bit 4 alone: only the minimap pass is set up and run.
    const uint32_t mask = 1u << kMinimapPassId;
    SetUpViewPasses(view, &scene, squareLists_, &defines, &mask);
    RunViewPasses(view, &scene, scene.renderContext, squareLists_, &defines, &mask);
    pass.AfterDraw(squareLists_);
  }
  squareLists_.ReleaseAll();
  switches.Restore();
  // The view is a member that lives on, so its clear request ends with this draw.
  view.clearFlags = 0;
  if (!sink.complete) return false;
  // The ground is lit in linear light, as in the main view; the output
  // curve of the post chain takes it back to display colours, as the main
  // view's post-processing does, before it joins the map.
  SpriteOutlinePass output(scene.postChain, scene.postSettings);
  output.Run(*scene.renderContext, *square_, 0, 0, nullptr);
  GlTexture* picture = nullptr;
  const auto& list = GetThreadSide(*square_);
  if (!list.empty()) picture = list[0];
  if (picture == nullptr) return false;
  float px = 0, py = 0;
  // The square's north-west corner, because rows count down from the north; hence squareY + 1.
  // With "mb" 2048 wide and centred on the corner of cell 50, 50, square 49, 49 lands at left 512,
  // top 1024.
  WorldToBase(static_cast<float>(node.squareX) * kCellUnits, static_cast<float>(node.squareY + 1) * kCellUnits, px,
              py);
  const int32_t left = static_cast<int32_t>(px), top = static_cast<int32_t>(py);
  // Blended: where the square has no ground "mb" keeps what it shows.
  renderer.DrawQuad(left, top, left + kCellPixels, top + kCellPixels, 0xFFFFFFFFu, 0.0f, 1.0f, 1.0f, 0.0f, picture,
                    false);
  renderer.FlushIfPending();
  return true;
}

// Files the models of the given nodes into the lists that already hold the ground and returns how
// many entries they added. Null nodes and nodes without a transform are passed over.
size_t MinimapView::SubmitLocations(SceneRenderer& scene, const std::vector<SceneNode*>& locations, int32_t plane,
                                    EffectDefineSet& defines) {
  if (locations.empty() || !scene.modelBatches) return 0;
  const size_t before = squareLists_.EntryCount();
  const FeatureSet features = ViewFeatures(defines);
  SceneDrawPass pass;
  pass.lists = &squareLists_;
  pass.host = scene.modelBatches.get();
  pass.view = &squareView;
  pass.features = &features;
  // The map shows the world up to the drawn level: roofs above it stay out.
  pass.flags = SceneDrawPass::kOwnLevel;
  pass.level = plane;
  for (SceneNode* location : locations) {
    if (location == nullptr || location->transform == nullptr) continue;
    // Placed in the world whether or not the main view saw it this frame.
    TransformNode::UpdateWorldTransform(location->transform);
    location->FileRenderItem(pass);
  }
  return squareLists_.EntryCount() - before;
}

// Looks through all sub-lists of the minimap pass for batch records. Records of other kinds are
// skipped, as the sink has noted theirs; a batch without a program counts as not ready.
bool MinimapView::LocationProgramsReady() const {
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    for (const DrawQueueEntry& entry : squareLists_.Queue(kMinimapPassId, slot).entries) {
      const auto* record = dynamic_cast<const BatchDrawItem*>(entry.record);
      if (record == nullptr || record->mesh == nullptr) continue;
      const std::shared_ptr<DrawProgram>& program = record->mesh->state.slots[kMinimapPassId].program;
      if (!program || program->ready == 0) return false;
    }
  }
  return true;
}

int32_t MinimapView::SquareFormat(const SceneRenderer& scene) const {
  // The main view's scene format keeps the linear light as precisely as
  // the main view does; without it the map's own format.
  const RenderTarget* main = scene.forwardTarget.get();
  if (main != nullptr && !main->colourTextures.empty() && main->colourTextures[0] != nullptr) {
    return static_cast<int32_t>(main->colourTextures[0]->desc.format);
  }
  return format_;
}

// Replaces the target: one already held is released first, so its picture is lost and must be
// drawn again. A depth texture is described only on request. False means that the manager gave no
// target.
bool MinimapView::CreateCellTarget(std::shared_ptr<RenderTarget>& target, const char* name, int32_t size,
                                   int32_t format, bool withDepth, RenderTargetFlags flags) {
  if (target) targets_->Release(target);
  TextureDesc colour;
  colour.width = colour.height = size;
  colour.format = format;
  colour.levels = 1;
  TextureDesc depth;
  if (withDepth) {
    depth.width = depth.height = size;
    depth.format = kMinimapDepthFormat;
    depth.levels = 1;
  }
  target = targets_->CreateNamedRenderTarget(name, kMinimapTexture2D, &colour, 1, depth, flags);
  return static_cast<bool>(target);
}

bool MinimapView::CreateSquareTarget(int32_t format) {
  // Drawn and laid over "mb" within one frame.
  return CreateCellTarget(square_, "MinimapSquareRT", kCellPixels, format, true, RenderTargetFlags::kDiscardContents);
}

bool MinimapView::CreateBaseTarget() {
  // The cells are drawn into it one by one over many frames.
  return CreateCellTarget(base_, "mb", baseSize, format_, true, RenderTargetFlags::kKeepContents);
}

bool MinimapView::CreateCompositeTarget() {
  // The component shows it again in the frames that do not compose it (no
  // scene ready, the focus at the origin).
  return CreateCellTarget(composite_, "mc", compositeSize, format_, false, RenderTargetFlags::kKeepContents);
}

GlTexture* MinimapView::CompositeTexture() const {
  if (!composite_) return nullptr;
  const auto& list = GetThreadSide(*composite_);
  return list.empty() ? nullptr : list[0];
}

// Remakes only the composite. The base keeps its size and its cells, because BaseSize is not asked
// again here.
void MinimapView::Resize(int32_t width, int32_t height, Renderer2D* renderer) {
  componentWidth = width;
  componentHeight = height;
  // Quads waiting in the batch still refer to the old composite texture and have to be drawn
  // before that is released.
  if (renderer != nullptr && renderer->BatchTexture() != nullptr && renderer->BatchTexture() == CompositeTexture()) {
    renderer->FlushIfPending();
  }
  compositeSize = CompositeSize(width, height, LargestTextureSide());
  CreateCompositeTarget();
  cellsPending = true;
}

// Glides the zoom towards half the target value over kZoomMs, so a target of 4 ends at a scale of
// 2. Halfway between 1 and 2 the scale is 1.5. Call it each frame, as the scale moves only here.
float MinimapView::UpdateZoom(float target, uint64_t now) {
  auto valueAt = [this](uint64_t t) {
    if (t >= zoomEndMs || zoomEndMs == zoomStartMs) return zoomEnd;
    const float f = static_cast<float>(t - zoomStartMs) / static_cast<float>(zoomEndMs - zoomStartMs);
    return zoomStart + f * (zoomEnd - zoomStart);
  };
  if (zoomTarget == 0.0f || zoomTarget != target) {
    zoomTarget = target;
    // Read while the old start and end are still in place. A target changed in the middle of a
    // glide so starts from the scale now shown, without a jump.
    zoomStart = valueAt(now);
    zoomStartMs = now;
    zoomEnd = target * 0.5f;
    zoomEndMs = now + kZoomMs;
  }
  zoomScale = valueAt(now);
  return zoomScale;
}

// Takes the new focus and asks for a new base when the level changed or the focus came too near
// the window's edge. It must run before the drawing steps, which read the focus.
void MinimapView::CheckRegion(int32_t newLevel, float x, float y, float z) {
  if (newLevel != level) {
    levelChanged = true;
    RequestBaseRender();
  }
  level = newLevel;
  focus[0] = x;
  focus[1] = y;
  focus[2] = z;
  // No base has been built yet, so there is no window to compare with.
  if (regionLevel == -1) return;
  const int32_t ix = MinimapTrunc(x);
  const int32_t iz = MinimapTrunc(z);
  // A square is 64 tiles of 512 units, thus 32768 units or 15 bits; tx and tz are the tile inside
  // it.
  const int32_t qx = ix >> 15, qz = iz >> 15;
  const int32_t tx = (ix >> 9) & 63, tz = (iz >> 9) & 63;
  // The window's upper ends are exclusive. With cells 48 to 51 the window is 48, 52: a focus in
  // cell 48 at tile 10 asks for a new base, at tile 40 it does not. Tile 32 itself stays on either
  // side, which keeps a focus resting there from asking again and again.
  if (qx < window[0] || qx >= window[1] || qz < window[2] || qz >= window[3]) {
    RequestBaseRender();
  } else if ((qx == window[0] && tx < 32) || (qx == window[1] - 1 && tx > 32) || (qz == window[2] && tz < 32) ||
             (qz == window[3] - 1 && tz > 32)) {
    RequestBaseRender();
  } else {
    regionY = y;
  }
}

// Sends about half of the finished cells back for another look, once more than kTrimTicks ticks
// have passed. The tick difference is unsigned, so it stays right when the counter wraps.
void MinimapView::Trim(uint32_t tick) {
  if (regionLevel == -1 || tick - lastTrimTick <= kTrimTicks) return;
  lastTrimTick = tick;
  // About half the drawn cells: one moves per cell left behind.
  size_t moved = 0;
  // One side shrinks while the other grows: of 10 finished cells 5 move, of 7 cells 4. They keep
  // their drawn levels, so a scene is drawn again only where RenderCell finds a reason.
  while (finished.size() > moved) {
    pending.AddContentsOf(*finished.front());
    finished.PopFront();
    ++moved;
  }
  cellsPending = true;
}

// Appends an icon for a placed element. False means only that the element's bounds could not be
// had; an element lying wholly outside the window is dropped and still gives true. The window's
// ends are in squares, so they are multiplied by 64 to compare with tiles.
bool MinimapView::AddIcon(MinimapWorld* world, int32_t tileX, int32_t tileY, int32_t elementId, int32_t x0,
                          int32_t x1, int32_t z0, int32_t z1, std::vector<MinimapIconRecord>& out) {
  MinimapElementBounds bounds;
  if (world == nullptr || !world->ElementBounds(elementId, bounds)) return false;
  if (bounds.hasBounds) {
    // Summed in 64 bits, because tile and bounds come from data and may pass 32 bits together.
    const int64_t left = int64_t{tileX} + bounds.minX, right = int64_t{tileX} + bounds.maxX;
    const int64_t low = int64_t{tileY} + bounds.minY, high = int64_t{tileY} + bounds.maxY;
    if (right < int64_t{x0} * 64 || left > int64_t{x1} * 64 || high < int64_t{z0} * 64 || low > int64_t{z1} * 64) {
      return true;
    }
  }
  MinimapIconRecord record;
  record.x = MinimapWorldUnits(tileX);
  record.z = MinimapWorldUnits(tileY);
  record.elementId = elementId;
  out.push_back(record);
  return true;
}

// Gathers the icons of the window's squares, once for each window. The result is published only
// when no square was still awaited; until then the old static icons stay in use and the next call
// starts over.
void MinimapView::CollectIcons(MinimapWorld* world, bool sceneReady) {
  if (std::equal(window, window + 4, collectedWindow)) return;
  collectedIcons.records.clear();
  bool complete = sceneReady;
  const int32_t x0 = window[0], x1 = window[1], z0 = window[2], z1 = window[3];
  std::vector<MinimapChunkPlacement> chunks;
  MinimapRegion region;
  for (int32_t cx = x0; cx < x1 && world != nullptr; ++cx) {
    for (int32_t cz = z0; cz < z1; ++cz) {
      const MinimapSquareInfo info = world->Square(cx, cz);
      if (!info.hasData) {
        // A square that failed, or lies outside the loaded area, will bring no data and does not
        // hold up the list.
        if (info.insideLoadedArea && !info.failed) complete = false;
        continue;
      }
      // A square put together from chunks takes its objects from the chunks' source regions; any
      // other square reads its own region below.
      if (world->ChunkPlacements(cx, cz, chunks)) {
        const size_t count = std::min<size_t>(chunks.size(), 64);
        for (size_t i = 0; i < count; ++i) {
          const MinimapChunkPlacement& c = chunks[i];
          if (c.level == -1) continue;
          const int64_t sx = int64_t{c.sourceChunkX} * 8, sy = int64_t{c.sourceChunkY} * 8;
          if (!MinimapTileFits(sx) || !MinimapTileFits(sy)) continue;
          const MinimapLoad load = world->FindRegionAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy), region);
          if (load == MinimapLoad::Pending) complete = false;
          if (load != MinimapLoad::Done) continue;
          // The placement's index gives its chunk: index 19 is column 2, row 3, so its tiles start
          // at 16, 24 inside the square.
          const int32_t bx = 8 * static_cast<int32_t>(i >> 3), by = 8 * static_cast<int32_t>(i & 7);
          for (const MinimapPlacedObject& o : region.objects) {
            // Keeps the objects of the source chunk's own 8 by 8 tiles and level; the region holds
            // others as well.
            if (o.level != c.level || o.x < sx || o.x >= sx + 8 || o.y < sy || o.y >= sy + 8) continue;
            int32_t dx = 0, dy = 0;
            RotateChunkPoint(c.rotation, o.x & 7, o.y & 7, dx, dy);
            const int64_t tx = int64_t{cx} * 64 + bx + dx, ty = int64_t{cz} * 64 + by + dy;
            if (!MinimapTileFits(tx) || !MinimapTileFits(ty)) continue;
            AddIcon(world, static_cast<int32_t>(tx), static_cast<int32_t>(ty), o.elementId, x0, x1, z0, z1,
                    collectedIcons.records);
          }
        }
      } else {
        if (!MinimapTileFits(int64_t{cx} * 64) || !MinimapTileFits(int64_t{cz} * 64)) continue;
        const MinimapLoad load = world->FindRegionAt(cx * 64, cz * 64, region);
        if (load == MinimapLoad::Pending) complete = false;
        if (load != MinimapLoad::Done) continue;
        for (const MinimapPlacedObject& o : region.objects) {
          if (o.level != region.level || o.x / 64 != cx || o.y / 64 != cz) continue;
          AddIcon(world, o.x, o.y, o.elementId, x0, x1, z0, z1, collectedIcons.records);
        }
      }
    }
  }
  if (!complete) return;
  // Remembering the window is what stops further collecting, so it happens only after the
  // completeness check. The moved-from list then gets fresh storage.
  std::copy(window, window + 4, collectedWindow);
  staticIcons.records = std::move(collectedIcons.records);
  collectedIcons.records.clear();
  collectedIcons.FitCapacity();
}

// Starts a new base around the given point: clears "mb", chooses the window, queues its cells and
// records the centre that WorldToBase works from.
void MinimapView::ResetBase(RenderContext& context, Renderer2DOwner& owner, float x, float y, float z) {
  ClipRectScope clip(owner);
  SetClipRect(owner, 0, 0, baseSize, baseSize);
  if (base_) context.Clear(base_.get(), 0.0f, 0.0f, 0.0f, 1.0f);
  clearDepthRequest = true;
  const float half = static_cast<float>(cellsAcross) * kCellUnits / 2.0f;
  // Rounds the edges to the nearest square border by adding half a square of 32 tiles. With four
  // cells and x = 1648400, which is tile 19 of cell 50, the ends come out as 48 and 52, and the
  // centre is the west border of cell 50.
  window[0] = (MinimapTrunc((x - half) / 512.0f) + 32) / 64;
  window[1] = (MinimapTrunc((x + half) / 512.0f) + 32) / 64;
  window[2] = (MinimapTrunc((z - half) / 512.0f) + 32) / 64;
  window[3] = (MinimapTrunc((z + half) / 512.0f) + 32) / 64;
  const int32_t centreX = window[0] + cellsAcross / 2, centreZ = window[2] + cellsAcross / 2;
  QueueWindowCells();
  if (levelChanged) {
    levelChanged = false;
    clearColourRequest = clearBlackRequest = true;
  }
  regionLevel = level;
  regionX = static_cast<float>(centreX) * kCellUnits;
  regionY = y;
  regionZ = static_cast<float>(centreZ) * kCellUnits;
  baseReset = false;
  cellsPending = baseUpdated = true;
}

// Drops both lists and queues a blank cell for each square of the window, nearest to the centre
// first. If the pool runs out, the cells added so far stay queued unsorted.
void MinimapView::QueueWindowCells() {
  const int32_t centreX = window[0] + cellsAcross / 2, centreZ = window[2] + cellsAcross / 2;
  pending.clear();
  finished.clear();
  for (int32_t cx = window[0]; cx < window[1]; ++cx) {
    for (int32_t cz = window[2]; cz < window[3]; ++cz) {
      MinimapCell* cell = pending.AddBlank();
      if (cell == nullptr) return;
      cell->cellX = cx;
      cell->cellY = cz;
    }
  }
  pending.SortBy(
      [&](const MinimapCell& cell) { return std::abs(cell.cellX - centreX) + std::abs(cell.cellY - centreZ); });
}

// A changed tile outside the listed cells is ignored. Otherwise the whole window is queued anew,
// not just the square that holds the tile. The shift by 6 turns tiles into squares, rounding down
// for negative ones too.
void MinimapView::ObjectChanged(int32_t tileX, int32_t tileY) {
  const int32_t cx = tileX >> 6, cz = tileY >> 6;
  const auto holds = [&](const MinimapCellList& list) {
    for (const MinimapCell* c : list) {
      if (c->cellX == cx && c->cellY == cz) return true;
    }
    return false;
  };
  if (!holds(pending) && !holds(finished)) return;
  QueueWindowCells();
  cellsPending = true;
}

// Folds what the ground's colours depend on into one number, which RenderCell stores with the
// drawn cell and later calls compare. The order of the values matters, so the meshes must be
// visited in the same order each time.
uint64_t MinimapView::GroundSampledState(MapSquareSceneNode& node) {
  uint64_t state = 14695981039346656037ull;
  const auto fold = [&state](uint64_t value) {
    state ^= value;
    state *= 1099511628211ull;
  };
  for (const std::unique_ptr<MapSquareLevelMesh>& mesh : node.levelMeshes) {
    SceneGeometryObject* object = mesh ? GeometryObjectOf(*mesh) : nullptr;
    if (object == nullptr) continue;
    // Without a lease the ground samples nothing but its colours.
    fold(object->atlas ? object->atlas->SampledState() : 0);
    // The irradiance the square's probes captured lights it too: a probe
    // captured again after the cell was drawn changes its colours. Steps
    // below a colour level are not counted, so a probe's blend draws the
    // cell again a few times, not every frame.
    for (const auto& vector : object->ambient) {
      // Counts in steps of 1/256: 0.5 and 0.501 both give 128 and leave the number unchanged.
      for (float value : vector) fold(static_cast<uint64_t>(static_cast<int64_t>(std::lround(value * 256.0f))));
    }
  }
  return state;
}

// Finds drawn cells whose ground now samples something else and marks them to be drawn again.
// Cells not drawn yet need no check, and a square whose scene is gone counts as unchanged.
void MinimapView::QueueCellsWhoseGroundChanged(MinimapWorld* world) {
  if (world == nullptr) return;
  const auto changed = [&](const MinimapCell& cell) {
    if (cell.drawnLevel == MinimapCell::kNotDrawn) return false;
    MapSquareSceneNode* node = world->SquareScene(cell.cellX, cell.cellY);
    return node != nullptr && GroundSampledState(*node) != cell.drawnFrom;
  };
  const auto undraw = [](MinimapCell& cell) {
    cell.drawnLevel = MinimapCell::kNotDrawn;
    cell.MarkUndrawn();
  };
  // Pending cells are only marked, since they wait in the right list already.
  for (MinimapCell* cell : pending) {
    if (changed(*cell)) undraw(*cell);
  }
  // Looks first without changing anything, so that the usual case leaves the finished list
  // untouched.
  bool any = false;
  for (const MinimapCell* cell : finished) any = any || changed(*cell);
  if (!any) return;
  // Once round the finished list: the changed cells leave it, the others
  // come back in their order.
  for (size_t n = finished.size(); n > 0; --n) {
    MinimapCell& cell = *finished.front();
    if (changed(cell)) {
      undraw(cell);
      pending.AddContentsOf(cell);
    } else {
      finished.AddContentsOf(cell);
    }
    finished.PopFront();
  }
  cellsPending = true;
}

// Queues every cell for a full redraw and has "mb" cleared at the next RenderCells. The window
// stays, so this is cheaper to follow than a new base.
void MinimapView::Refresh() {
  while (!finished.empty()) {
    finished.front()->drawnLevel = MinimapCell::kNotDrawn;
    finished.front()->MarkUndrawn();
    pending.AddContentsOf(*finished.front());
    finished.PopFront();
  }
  for (MinimapCell* cell : pending) {
    cell->drawnLevel = MinimapCell::kNotDrawn;
    cell->MarkUndrawn();
  }
  clearColourRequest = clearBlackRequest = true;
  cellsPending = true;
}

// World units to pixels of "mb", with the origin at the north-west corner and y growing
// southwards. For a 2048 wide base the region's centre lands on 1024, 1024.
void MinimapView::WorldToBase(float x, float z, float& px, float& py) const {
  const float half = static_cast<float>(baseSize) * (kPixelUnits / 2);
  px = (x - (regionX - half)) / kPixelUnits;
  py = ((regionZ + half) - z) / kPixelUnits;
}

bool MinimapView::ShownOnPlane(MinimapWorld* world, int32_t viewPlane, int32_t placementPlane, int32_t tileX,
                               int32_t tileY) {
  // The flags are read on the viewed plane, not on the placement's own.
  return IsShownOnPlane(world->TileFlags(viewPlane, tileX, tileY), viewPlane, placementPlane);
}

// One round of work on the queued cells. All pending cells may draw their scenes first, then at
// most kMaxOverlayCells get their sprites and walls, so that overlays lie on top of finished
// ground. Both parts draw on the same budget in drawCount, which starts at 0 here.
void MinimapView::RenderCells(MinimapWorld* world, Renderer2D& renderer, RenderContext& context, int32_t plane,
                              SceneRenderer* scene) {
  Renderer2DOwner& owner = renderer.Owner();
  renderer.FlushIfPending();
  ClipRectScope clip(owner);
  SetClipRect(owner, 0, 0, baseSize, baseSize);
  camera = MakeCamera(regionX, regionZ, 0.0f, baseSize, 1.0f);
  dynamicIcons.records.clear();
  drawCount = 0;
  // The focus cell first.
  const int32_t fx = MinimapTrunc(focus[0]) >> 15, fz = MinimapTrunc(focus[2]) >> 15;
  // Swaps only the contents of the two cells, so the list being walked keeps its shape.
  for (MinimapCell* cell : pending) {
    if (cell != pending.front() && cell->cellX == fx && cell->cellY == fz) {
      pending.front()->SwapContents(*cell);
      break;
    }
  }
  VirtualSizeScope size(renderer);
  renderer.SetVirtualSize(baseSize, baseSize);
  // Done before the target is pushed and the first cell drawn; a clear after that would wipe new
  // pictures.
  if (clearColourRequest || clearBlackRequest) {
    clearColourRequest = clearBlackRequest = false;
    if (base_) context.Clear(base_.get(), 0.0f, 0.0f, 0.0f, 1.0f);
    clearDepthRequest = true;
  }
  MinimapPushTarget(renderer, base_.get(), baseSize);
  // The result is not needed here: whether a cell is finished is decided by the overlay round.
  for (MinimapCell* cell : pending) RenderCell(world, renderer, plane, *cell, true, false, scene);
  // Fixed before the loop, as unfinished cells return to the back of pending. A cell is so handled
  // once a round and cannot keep the loop going.
  const size_t limit = std::min<size_t>(pending.size(), kMaxOverlayCells);
  for (size_t handled = 0; handled < limit; ++handled) {
    // The front cell's contents wait in taken_ while its overlays are
    // drawn, then go into a cell of the list they join.
    taken_.SwapContents(*pending.front());
    pending.PopFront();
    const bool complete = RenderCell(world, renderer, plane, taken_, false, true, scene);
    (complete ? finished : pending).AddContentsOf(taken_);
  }
  taken_.Blank();
  cellsPending = !pending.empty();
  // The list of moving icons is rebuilt from the cells each round, so icons a cell has dropped
  // disappear as well.
  for (const MinimapCell* cell : pending) {
    const MinimapSquareInfo info = world != nullptr ? world->Square(cell->cellX, cell->cellY) : MinimapSquareInfo{};
    if (!info.inGrid || info.failed) continue;
    dynamicIcons.records.insert(dynamicIcons.records.end(), cell->icons.begin(), cell->icons.end());
  }
  for (const MinimapCell* cell : finished) {
    dynamicIcons.records.insert(dynamicIcons.records.end(), cell->icons.begin(), cell->icons.end());
  }
  renderer.FlushIfPending();
  renderer.PopState();
}

// Runs one of two steps on a cell, the scene or the overlays, and returns whether the cell is
// finished. Squares outside the grid or failed count as finished, because waiting would bring
// nothing; a square without data is still awaited.
bool MinimapView::RenderCell(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell,
                             bool drawModels, bool drawOverlay, SceneRenderer* scene) {
  if (world == nullptr) return true;
  const MinimapSquareInfo info = world->Square(cell.cellX, cell.cellY);
  if (!info.inGrid || info.failed) return true;
  if (!info.hasData) return false;
  // A square whose water is still being made (a ground built anew drops
  // the water of the old one) is not drawn: nothing its picture is drawn
  // from changes when the water comes, so a picture without it would stay.
  const bool drawable = info.texturesReady && info.waterReady;
  // Finished needs the square loaded, at its target level, not being rebuilt, and with its
  // textures and water in place.
  const bool complete = info.loaded && info.currentLevel == info.targetLevel && !info.busy && drawable;
  bool ready = complete;
  if (drawModels) {
    if (!info.loaded) return false;
    // A smaller level is a better one: a cell drawn at level 3 is drawn again when the square
    // reaches 2. A busy square is drawn whatever its level, and an undrawn cell when its level is
    // below kNotDrawn.
    const bool redraw = (info.currentLevel < cell.drawnLevel || info.busy) && drawable;
    if (redraw) {
      // The square's scene draws into "mb" through the minimap pass; until
      // it is there whole the cell stays undrawn and is tried again.
      MapSquareSceneNode* node = world->SquareScene(cell.cellX, cell.cellY);
      if (node == nullptr || scene == nullptr) return false;
      // Quads waiting for "mb" go out before the scene draw changes targets.
      renderer.FlushIfPending();
      // Over budget the cell stays as it is and is tried in a later round.
      if (drawCount >= kMaxDraws) return false;
      world->SquareLocations(cell.cellX, cell.cellY, locations_);
      if (!DrawSquareScene(*scene, *node, plane, renderer, locations_)) return false;
      textureChanged = true;
      // Stored only after a whole draw, so a later comparison speaks of the picture that is really
      // in "mb".
      cell.drawnFrom = GroundSampledState(*node);
      cell.drawnLevel = static_cast<uint8_t>(std::clamp(info.currentLevel, 0, 5));
      cell.MarkUndrawn();
      // The blocks as their models were drawn: a block built better later
      // has the square drawn again.
      world->Placements(cell.cellX, cell.cellY, placements_);
      for (const MinimapPlacement& p : placements_) {
        if (!p.hasLocation || !p.locationComplete || !p.locationReady) continue;
        if (!MinimapLocalTile(p.localX) || !MinimapLocalTile(p.localY)) continue;
        // The square has 64 blocks of 8 by 8 tiles: tile 19, 42 belongs to block 16 | 5 = 21. The
        // block keeps the best, thus smallest, level among its placements.
        uint8_t& block = cell.blockLevels[(p.localX & ~7) | (p.localY >> 3)];
        block = std::min<uint8_t>(block, static_cast<uint8_t>(std::clamp(p.locationLevel, 0, 5)));
      }
    }
    if (redraw || cell.waitsForNeighbour) {
      // An undrawn diagonal neighbour keeps the cell open: its models reach over the edge.
      int32_t highest = -1;
      auto look = [&](const MinimapCellList& list) {
        for (const MinimapCell* other : list) {
          if (std::abs(other->cellX - cell.cellX) == 1 && std::abs(other->cellY - cell.cellY) == 1) {
            highest = std::max<int32_t>(highest, other->drawnLevel);
          }
        }
      };
      look(pending);
      look(finished);
      // One undrawn diagonal neighbour is enough, as kNotDrawn is then the highest level found.
      // The flag has the search repeated in later rounds, even when the cell itself is not drawn
      // again.
      cell.waitsForNeighbour = highest == MinimapCell::kNotDrawn;
      if (cell.waitsForNeighbour) return false;
    }
    return complete;
  }
  if (cell.waitsForNeighbour) return false;
  // A square whose scene has not been drawn yet is not finished, whatever
  // its overlays: it waits in the pending list for its scene.
  if (cell.drawnLevel == MinimapCell::kNotDrawn) return false;
  // Overlays go only onto a drawn picture whose level is within the square's limit.
  if (drawOverlay && ready && cell.drawnLevel != MinimapCell::kNotDrawn && cell.drawnLevel <= info.levelLimit) {
    ready = OverlayPass(world, renderer, plane, cell, info, ready);
  }
  if (drawOverlay && ready) return WallsPass(world, renderer, plane, cell);
  return ready;
}

// Draws a sprite centred on a point. The corner is truncated and the size added to it afterwards,
// so a moving sprite keeps its size: 15 pixels wide at 100 covers 92 to 107.
void MinimapView::DrawSprite(const MinimapSprite& sprite, float px, float py, float scale) {
  if (composing_ == nullptr || sprite.texture == nullptr) return;
  const float w = static_cast<float>(sprite.width) * scale, h = static_cast<float>(sprite.height) * scale;
  const int32_t x0 = static_cast<int32_t>(px - w / 2), y0 = static_cast<int32_t>(py - h / 2);
  composing_->DrawQuad(x0, y0, x0 + static_cast<int32_t>(w), y0 + static_cast<int32_t>(h), 0xFFFFFFFFu, sprite.u0,
                       sprite.v0, sprite.u1, sprite.v1, sprite.texture, false);
}

// Collects the cell's icons and draws its map sprites. False sends the cell back to pending: for
// missing locations, an empty placement list, a definition or sprite still awaited, a spent budget
// or a block that has improved since the scene was drawn.
bool MinimapView::OverlayPass(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell,
                              const MinimapSquareInfo& info, bool ready) {
  // The icons are gathered anew each time; without this a cell visited twice would hold them
  // twice.
  cell.icons.clear();
  world->Placements(cell.cellX, cell.cellY, placements_);
  if (info.locationsMissing || placements_.empty()) return false;
  for (const MinimapPlacement& p : placements_) {
    if (!ready) break;
    if (!MinimapLocalTile(p.localX) || !MinimapLocalTile(p.localY)) continue;
    // Checks the square's last tile, so the 32-bit sums below hold for each tile of the square.
    if (!MinimapTileFits(int64_t{cell.cellX} * 64 + 63) || !MinimapTileFits(int64_t{cell.cellY} * 64 + 63)) continue;
    const int32_t tx = cell.cellX * 64 + p.localX, ty = cell.cellY * 64 + p.localY;
    const bool shown = p.plane == plane || ShownOnPlane(world, plane, p.plane, tx, ty);
    if (shown && p.mapIconId != -1 && tx >= int64_t{window[0]} * 64 && tx < int64_t{window[1]} * 64 &&
        ty >= int64_t{window[2]} * 64 && ty < int64_t{window[3]} * 64 &&
        !AddIcon(world, tx, ty, p.mapIconId, window[0], window[1], window[2], window[3], cell.icons) &&
        !world->MapElementsLoaded()) {
      // The element's definition is on its way: the square is finished once it is there.
      ready = false;
    }
    if (p.hasMapScene && !p.mapSceneReady) return false;
    if (drawCount > kMaxDraws - 1 || !p.hasLocation) return false;
    const int32_t block = (p.localX & ~7) | (p.localY >> 3);
    // Tile 19, 42 has index 19 * 64 + 42 = 1258.
    const int32_t tile = p.localX << 6 | p.localY;
    if (!p.locationComplete || !p.locationReady) {
      // The picture shows a block that is now being rebuilt, so the cell must wait. A block the
      // picture does not count yet is only passed over.
      if (cell.blockLevels[block] < MinimapCell::kNotDrawn) {
        cell.blockLevels[block] = MinimapCell::kNotDrawn;
        ready = false;
      }
      continue;
    }
    if (p.locationLevel < cell.blockLevels[block]) {
      // The block was built better than the square's picture shows it: the
      // square is drawn again, with the block's new models.
      cell.drawnLevel = MinimapCell::kNotDrawn;
      return false;
    }
    // The tile's level remembers the sprite, so a later round does not draw it again unless the
    // location reached a better level.
    if (p.hasMapScene && p.mapSceneSpriteId != -1 && p.plane == plane && shown &&
        cell.tileLevels[tile] > p.locationLevel) {
      MinimapSprite sprite;
      if (!world->SceneSprite(p.mapSceneSpriteId, sprite)) {
        ready = false;
        continue;
      }
      float px = 0, py = 0;
      WorldToBase(static_cast<float>(MinimapWorldUnits(tx)), static_cast<float>(MinimapWorldUnits(ty)), px, py);
      // 1.5 times the sprite's pixel size in world units, 64 units a pixel.
      const float w = static_cast<float>(sprite.width) * 1.5f / kPixelUnits;
      const float h = static_cast<float>(sprite.height) * 1.5f / kPixelUnits;
      // The colour gets full alpha in the low byte: 0x112233 becomes 0x112233FF. -1 means no tint,
      // which is opaque white.
      const uint32_t tint = p.mapSceneColour != -1 ? static_cast<uint32_t>(p.mapSceneColour) << 8 | 0xFF : 0xFFFFFFFFu;
      // The sprite stands on the tile's south-west corner and extends up and to the right, hence
      // py - h to py.
      renderer.DrawQuad(static_cast<int32_t>(px), static_cast<int32_t>(py - h), static_cast<int32_t>(px + w),
                        static_cast<int32_t>(py), tint, sprite.u0, sprite.v0, sprite.u1, sprite.v1, sprite.texture,
                        false);
      ++drawCount;
      textureChanged = true;
      cell.tileLevels[tile] = static_cast<uint8_t>(std::clamp(p.locationLevel, 0, 5));
      // The new sprite may cover wall lines, so the walls are drawn again over it.
      cell.wallsLevel = MinimapCell::kNotDrawn;
    }
  }
  renderer.FlushIfPending();
  return ready;
}

// Draws walls as lines over the cell, once for each picture: wallsLevel becomes 0 at the end and
// is set back by MarkUndrawn or by a new map sprite. Placements with a map sprite get no line.
bool MinimapView::WallsPass(MinimapWorld* world, Renderer2D& renderer, int32_t plane, MinimapCell& cell) {
  if (cell.wallsLevel <= cell.drawnLevel) return true;
  for (const MinimapPlacement& p : placements_) {
    if (p.plane != plane || p.hasMapScene || !MinimapLocalTile(p.localX) || !MinimapLocalTile(p.localY)) continue;
    if (!MinimapTileFits(int64_t{cell.cellX} * 64 + 63) || !MinimapTileFits(int64_t{cell.cellY} * 64 + 63)) continue;
    const int32_t tx = cell.cellX * 64 + p.localX, ty = cell.cellY * 64 + p.localY;
    if (!ShownOnPlane(world, plane, p.plane, tx, ty)) continue;
    const float x = static_cast<float>(MinimapWorldUnits(tx)), y = static_cast<float>(MinimapWorldUnits(ty));
    float ax = 0, ay = 0, bx = 0, by = 0;
    if (p.shapeType == 0 || p.shapeType == 2 || p.shapeType == 23) {
      // The rotation picks the tile's side: 0 west, 1 north, 2 east, 3 south. A tile is 512 units,
      // thus 8 pixels of "mb".
      switch (p.rotation & 3) {
        case 0: ax = x; ay = y; bx = x; by = y + 512; break;
        case 1: ax = x; ay = y + 512; bx = x + 512; by = y + 512; break;
        case 2: ax = x + 512; ay = y; bx = x + 512; by = y + 512; break;
        default: ax = x; ay = y; bx = x + 512; by = y; break;
      }
    } else if (p.shapeType == 9) {
      // A diagonal wall looks the same after half a turn, so only the lowest bit matters: even
      // runs from south-west to north-east, odd from north-west to south-east.
      if ((p.rotation & 1) == 0) {
        ax = x; ay = y; bx = x + 512; by = y + 512;
      } else {
        ax = x; ay = y + 512; bx = x + 512; by = y;
      }
    } else {
      continue;
    }
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    WorldToBase(ax, ay, x0, y0);
    WorldToBase(bx, by, x1, y1);
    // Half a pixel longer at each end.
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction; dividing by it would give NaN. An 8 pixel wall
    // becomes 9 pixels long, so neighbouring walls join.
    if (length > 0.0f) {
      x0 -= dx / length * 0.5f;
      y0 -= dy / length * 0.5f;
      x1 += dx / length * 0.5f;
      y1 += dy / length * 0.5f;
    }
    // Doors are red, other walls white, both opaque.
    renderer.DrawLine(p.doorFlag ? 0xFF0000FFu : 0xFFFFFFFFu, false, false, x0, y0, x1, y1, 1.5f);
  }
  cell.wallsLevel = 0;
  renderer.FlushIfPending();
  textureChanged = true;
  return true;
}

// World units to pixels of the composite: the distance from the focus is scaled, then turned about
// the middle. With a 256 wide composite, angle 0 and scale 1, a point 640 units east of the focus
// lands at 138, 128. Markers and icons share this mapping, which must agree with how Compose lays
// out the base.
void MinimapView::WorldToComposite(float x, float z, float& px, float& py) const {
  const float c = static_cast<float>(compositeSize) / 2.0f;
  const float dx = (x - focus[0]) / kPixelUnits * Scale();
  const float dy = -(z - focus[2]) / kPixelUnits * Scale();
  const float yaw = -angle;
  px = c + dx * std::cos(yaw) - dy * std::sin(yaw);
  py = c + dx * std::sin(yaw) + dy * std::cos(yaw);
}

// Builds the picture shown: the base, then static and dynamic icons, then the caller's markers,
// each over the one before. It reads "mb" and does not draw cells, so RenderCells has to come
// first for new ground to appear.
void MinimapView::Compose(Renderer2D& renderer, RenderContext& context, float yaw, MinimapWorld* world,
                          const std::function<void(MinimapView&)>& overlay) {
  Renderer2DOwner& owner = renderer.Owner();
  renderer.FlushIfPending();
  const int32_t r = compositeSize;
  MinimapPushTarget(renderer, composite_.get(), r);
  ClipRectScope clip(owner);
  SetClipRect(owner, 0, 0, r, r);
  if (composite_) context.Clear(composite_.get(), 0.0f, 0.0f, 0.0f, 1.0f);
  {
    VirtualSizeScope size(renderer);
    renderer.SetVirtualSize(r, r);
    // How far the focus lies from the base's centre, in base pixels. The quad is shifted by it so
    // that the focus falls on the middle: with a 2048 wide base, a 256 wide composite, scale 1 and
    // a focus 640 units east, it spans -906 to 1142.
    const float dc = (focus[0] - regionX) / kPixelUnits, de = (regionZ - focus[2]) / kPixelUnits;
    const float h = static_cast<float>(baseSize) / 2.0f, c = static_cast<float>(r) / 2.0f, s = Scale();
    GlTexture* baseTexture = nullptr;
    if (base_) {
      const auto& list = GetThreadSide(*base_);
      if (!list.empty()) baseTexture = list[0];
    }
    if (baseTexture != nullptr) {
      renderer.DrawRotatedQuad(static_cast<int32_t>(c - (dc + h) * s), static_cast<int32_t>(c - (de + h) * s),
                               static_cast<int32_t>(c + (h - dc) * s), static_cast<int32_t>(c + (h - de) * s),
                               0xFFFFFFFFu, 0.0f, 1.0f, 1.0f, 0.0f, yaw, baseTexture, true, c, c);
    }
    renderer.FlushIfPending();
    camera = MakeCamera(focus[0], focus[2], yaw, r, s);
    // The canvas functions draw only while these two are set. They are cleared after the overlay,
    // so a marker call made at another time has no effect and no stale pointer is kept.
    composing_ = &renderer;
    composingWorld_ = world;
    // A coarse limit: the shown half width is 32 * r units at scale 1, this is 128 times as much.
    // Elements with wide shapes are so kept although their own point is far outside.
    const float d = static_cast<float>(r) * 4096.0f;
    for (MinimapIconList* list : {&staticIcons, &dynamicIcons}) {
      for (MinimapIconRecord& icon : list->records) {
        const float x = static_cast<float>(icon.x), z = static_cast<float>(icon.z);
        if (x >= focus[0] - d && x < focus[0] + d && z >= focus[2] - d && z < focus[2] + d) DrawIcon(icon);
      }
    }
    if (overlay) overlay(*this);
    renderer.FlushIfPending();
    composing_ = nullptr;
    composingWorld_ = nullptr;
  }
  renderer.PopState();
}

// Finds a sprite's drawn size and how far its top left corner lies before its point. Align 0
// starts at the point, 1 is centred, 2 ends at the point, and any other value gives size 0.
MinimapView::ElementBox MinimapView::PlaceElement(int32_t width, int32_t height, int32_t horizontalAlign,
                                                  int32_t verticalAlign, float zoom, int32_t percent) {
  // In double, so that exact scales (150 percent at zoom 1 is 2.25) stay exact.
  const double q = (0.5 + static_cast<double>(zoom)) * static_cast<double>(percent) / 100.0;
  const auto side = [q](int32_t size, int32_t align, int32_t& offset, int32_t& drawn) {
    const auto scaled = [q](int32_t v) { return MinimapTrunc(static_cast<float>(std::trunc(v * q))); };
    switch (align) {
      case 0: offset = 0; drawn = scaled(size); break;
      // Halves are scaled separately so that the point stays between them: size 15 at factor 2.25
      // gives an offset of 15 and a size of 15 + 18 = 33.
      case 1: offset = scaled(size / 2); drawn = offset + scaled((size + 1) / 2); break;
      case 2: offset = drawn = scaled(size); break;
      default: offset = drawn = 0; break;
    }
  };
  ElementBox box;
  side(width, horizontalAlign, box.offsetX, box.width);
  side(height, verticalAlign, box.offsetY, box.height);
  return box;
}

// Draws one icon as polygon or sprite. The element is looked up once and kept in the record; while
// the lookup fails nothing is drawn and the next frame asks again.
void MinimapView::DrawIcon(MinimapIconRecord& icon) {
  if (composing_ == nullptr) return;
  if (!icon.resolved) {
    if (composingWorld_ == nullptr || !composingWorld_->MapElement(icon.elementId, icon.element)) return;
    icon.resolved = true;
  }
  const MinimapElement& element = icon.element;
  if (element.polygon) {
    const MapElementPolygon& polygon = *element.polygon;
    std::vector<Point2D> points(polygon.points.size());
    // The polygon's points are offsets from the icon in world units, so the shape turns and zooms
    // with the map, whereas a sprite stays upright.
    for (size_t i = 0; i < points.size(); ++i) {
      WorldToComposite(static_cast<float>(int64_t{icon.x} + polygon.points[i].x),
                       static_cast<float>(int64_t{icon.z} + polygon.points[i].y), points[i].x, points[i].y);
    }
    // Quads queued before the polygon are drawn first, which keeps the order of the icons.
    composing_->FlushIfPending();
    DrawMapElementPolygon(*composing_, polygon, points);
    return;
  }
  const MinimapSprite& sprite = element.sprite;
  if (sprite.texture == nullptr) return;
  float px = 0, py = 0;
  WorldToComposite(static_cast<float>(icon.x), static_cast<float>(icon.z), px, py);
  const ElementBox box = PlaceElement(sprite.width, sprite.height, element.horizontalAlign, element.verticalAlign,
                                      Scale(), kElementScale);
  const int32_t x0 = static_cast<int32_t>(std::lround(px)) - box.offsetX;
  const int32_t y0 = static_cast<int32_t>(std::lround(py)) - box.offsetY;
  composing_->DrawQuad(x0, y0, x0 + box.width, y0 + box.height, 0xFFFFFFFFu, sprite.u0, sprite.v0, sprite.u1,
                       sprite.v1, sprite.texture, false);
}

// Centres a marker on its world position at its own pixel size, whatever the zoom. An unknown
// marker draws nothing.
void MinimapView::DrawSpriteAt(int32_t group, int32_t element, float x, float z) {
  MinimapSprite sprite;
  if (composingWorld_ == nullptr || !composingWorld_->MarkerSprite(group, element, sprite)) return;
  float px = 0, py = 0;
  WorldToComposite(x, z, px, py);
  DrawSprite(sprite, px, py, 1.0f);
}

void MinimapView::DrawMapIcon(int32_t iconId, float x, float z) {
  MinimapSprite sprite;
  if (composingWorld_ == nullptr || !composingWorld_->ElementSprite(iconId, sprite)) return;
  float px = 0, py = 0;
  WorldToComposite(x, z, px, py);
  DrawSprite(sprite, px, py, 1.0f);
}

// Draws an arrow at its place, or at the edge of the shown part when that place lies outside.
void MinimapView::DrawEdgeArrow(int32_t element, float x, float z, float arrowAngle) {
  MinimapSprite sprite;
  if (composing_ == nullptr || composingWorld_ == nullptr ||
      !composingWorld_->MarkerSprite(kHintArrows, element, sprite) || sprite.texture == nullptr) {
    return;
  }
  float px = 0, py = 0;
  WorldToComposite(x, z, px, py);
  // Pulled in along the line from the centre to the edge of the shown part.
  const float c = static_cast<float>(compositeSize) / 2.0f;
  // Half the component less half the sprite, so the unturned arrow stays inside. A sprite larger
  // than the component gives 0, which holds the arrow at the centre.
  const float hw = std::max(static_cast<float>(componentWidth) / 2.0f - static_cast<float>(sprite.width) / 2.0f, 0.0f);
  const float hh = std::max(static_cast<float>(componentHeight) / 2.0f - static_cast<float>(sprite.height) / 2.0f, 0.0f);
  const float dx = px - c, dy = py - c;
  float t = 1.0f;
  // The smaller factor wins and scales both distances, which keeps the direction. With limits 90
  // and 65, an offset of 180, 65 gets t = 0.5 and ends at 90, 32.5.
  if (std::fabs(dx) > hw && dx != 0.0f) t = std::min(t, hw / std::fabs(dx));
  if (std::fabs(dy) > hh && dy != 0.0f) t = std::min(t, hh / std::fabs(dy));
  px = c + dx * t;
  py = c + dy * t;
  const int32_t x0 = static_cast<int32_t>(px) - sprite.width / 2, y0 = static_cast<int32_t>(py) - sprite.height / 2;
  composing_->DrawRotatedQuad(x0, y0, x0 + sprite.width, y0 + sprite.height, 0xFFFFFFFFu, sprite.u0, sprite.v0,
                              sprite.u1, sprite.v1, arrowAngle + angle, sprite.texture, false);
}

// The position marks the sprite's bottom left corner, moved by first and second in composite
// pixels. The offsets are added after the turn, so they do not rotate with the map.
void MinimapView::DrawFlagSprite(int32_t element, float x, float z, int32_t first, int32_t second) {
  MinimapSprite sprite;
  if (composing_ == nullptr || composingWorld_ == nullptr || !composingWorld_->MarkerSprite(kFlags, element, sprite) ||
      sprite.texture == nullptr) {
    return;
  }
  float px = 0, py = 0;
  WorldToComposite(x, z, px, py);
  const int32_t x0 = static_cast<int32_t>(px) + first, y0 = static_cast<int32_t>(py) + second - sprite.height;
  composing_->DrawQuad(x0, y0, x0 + sprite.width, y0 + sprite.height, 0xFFFFFFFFu, sprite.u0, sprite.v0, sprite.u1,
                       sprite.v1, sprite.texture, false);
}

// Outside Compose there is no world to ask, and the answer is false.
bool MinimapView::MapElementsLoaded() { return composingWorld_ != nullptr && composingWorld_->MapElementsLoaded(); }

// Takes composite pixels, not world units, so callers map a position themselves first.
void MinimapView::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba) {
  if (composing_ != nullptr) composing_->FillRectSimple(x, y, width, height, rgba);
}

}  // namespace hlx
