// The component classes: one per type byte (container, rectangle, text,
// sprite, model, line) and one per engine kind (game view, minimap, map
// view, map overview, rotated sprite, mouse-over text, overlay anchors,
// colour pickers). Each reads its own part of the record in DecodeExtra and
// draws itself through an InterfaceCanvas; containers keep four child lists
// (A and C, with B and D as their alternatives when not empty) and their
// scroll state.
//
// The engine classes whose subsystems (scene, minimap, map view, overlays)
// are not present draw nothing beyond their children and say so here: the
// game view draws only when a world with a scene exists. Objects are made by
// CreateComponent (ComponentFactory.h). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/Component.h"
#include "interface/InterfaceCanvas.h"
#include "interface/ModelComponentSources.h"
#include "render/resources/DeviceResource.h"
#include "scene/misc/ModelPartList.h"

namespace hlx {

class AnimationPlayer;
class EntityModelSet;
class ParticleBatchSetList;
struct Matrix;

class ObjectSpriteState;
struct ItemIconServices;
struct TextureRecord;

// A private copy of an entity definition's model parts and replacement
// tables that scripts change part by part; owned by its model component.
// The parts carry the composition id by which built models know the copy
// changed.
struct ModelCustomisation {
  explicit ModelCustomisation(bool firstList) : parts(firstList) {}
  ModelPartList parts;  // the full form when built from the first list
  std::vector<std::vector<int32_t>> partRecolourPairs, partRetexturePairs;
  std::vector<uint16_t> recolourReplacements, retextureReplacements;
};

class LayerComponent : public Component {
 public:
  LayerComponent(InterfaceSet* owner, uint16_t kind, uint8_t type = 0) : Component(owner, type, kind) {}
  // A container has no update of its own; the engine kinds add theirs.
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  int32_t GetScrollX() const override;
  int32_t GetScrollY() const override;
  int32_t GetScrollWidth() const override { return scrollWidth; }
  int32_t GetScrollHeight() const override { return scrollHeight; }
  // The first list walked (B when not empty, else A) and the second (D, else C).
  const ChildList& FirstList() const { return listB.empty() ? listA : listB; }
  const ChildList& SecondList() const { return listD.empty() ? listC : listD; }
  // Removes the run-time child at a slot of list C (and its entry in list D).
  void DeleteChildAt(int32_t childIndex);

  int32_t scrollX = 0, scrollY = 0, scrollWidth = 0, scrollHeight = 0;
  ChildList listA, listB, listC, listD;
};

// Engine containers: driven by engine code each tick.
class EngineLayerComponent : public LayerComponent {
 public:
  using LayerComponent::LayerComponent;
  bool HasUpdate() const override { return true; }
};
// The 3-D game view: on the last tick of a frame it becomes the active game
// view and updates the world around the local player; every tick it places
// the scene view on its box and, with its mouse options on, feeds the world
// under the pointer into the option menu. Its draw runs the scene, the
// entity overlays and the black borders (GameViewServices).
class GameViewComponent final : public EngineLayerComponent, public SharedFromThis<GameViewComponent> {
 public:
  using EngineLayerComponent::EngineLayerComponent;
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool lastTick) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;

  float viewYaw = -1.0f, viewPitch = -1.0f;
  uint8_t mouseOptions = 1;  // 0: the view never touches the option menu
  int32_t excessWidth = 0, excessHeight = 0;
  float lastMouseX = -1.0f, lastMouseY = -1.0f;
};
class MinimapView;
struct MinimapDrawParameters;
// The minimap: the world around the focus from above, turned with the
// camera, with the markers on top (MinimapView, made on the first draw);
// the wheel over it zooms and a point on it offers a walk there.
class MinimapComponent final : public EngineLayerComponent {
 public:
  MinimapComponent(InterfaceSet* owner, uint16_t kind);
  ~MinimapComponent() override;
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;

  std::unique_ptr<MinimapView> view;
  // Draws the markers over the composed view (null: the client's marker source).
  std::function<void(MinimapView&, const MinimapDrawParameters&)> overlayCallback;
};
// The world map and its overview: both work on the MapViewState of the
// bound MapViewHost (interface/mapview/); a new map view makes a new state.
class MapViewComponent final : public EngineLayerComponent {
 public:
  MapViewComponent(InterfaceSet* owner, uint16_t kind, uint8_t type = 0);
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  int32_t pickedLevel = -1, pickedX = 0, pickedY = 0;
  int32_t anchorX = 0, anchorY = 0;
  bool dragging = false;
};
class MapOverviewComponent final : public EngineLayerComponent {
 public:
  using EngineLayerComponent::EngineLayerComponent;
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
};
// The overlay anchors (kind kOverlayAnchorKind) mark where the developer
// overlays' column stands: their right edge, 12 above their top, on every
// update; they draw nothing.
inline constexpr uint16_t kOverlayAnchorKind = 1405;
inline constexpr int32_t kOverlayAnchorRise = 12;
// Hands (x + width, y - kOverlayAnchorRise) to the owner's services.
void MarkOverlayAnchor(const Component& anchor, int32_t x, int32_t y);
class OverlayAnchorComponent final : public EngineLayerComponent {
 public:
  using EngineLayerComponent::EngineLayerComponent;
  void Update(int32_t x, int32_t y, bool, bool, bool, bool) override { MarkOverlayAnchor(*this, x, y); }
  void Draw(InterfaceCanvas&, int32_t, int32_t) override {}
};
// Colour pickers: 64 hue bands from hue 63 at the top down to hue 0, and
// the 8 x 128 saturation-value grid of the hue in the low 6 bits of the
// colour (saturation 7 at the top, value 0 at the left), from the palette.
class ColourHueBarComponent final : public LayerComponent {
 public:
  using LayerComponent::LayerComponent;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
};
class ColourShadeSquareComponent final : public LayerComponent {
 public:
  using LayerComponent::LayerComponent;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
};

class RectangleComponent final : public Component {
 public:
  RectangleComponent(InterfaceSet* owner, uint16_t kind) : Component(owner, 3, kind) {}
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}  // drawn only
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  bool filled = false;
};

class LineComponent final : public Component {
 public:
  LineComponent(InterfaceSet* owner, uint16_t kind) : Component(owner, 9, kind) {}
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}  // drawn only
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  int32_t GetBoundsWidth() const override { return width + 1; }
  int32_t GetBoundsHeight() const override { return height + 1; }
  int32_t thickness = 1;
  bool rising = false;  // from the bottom-left to the top-right corner
};

class TextComponent : public Component {
 public:
  TextComponent(InterfaceSet* owner, uint16_t kind, uint8_t type = 4) : Component(owner, type, kind) {}
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}  // scripts and packets change its text
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  int32_t GetObject() const override { return objectId; }
  void SetObject(int32_t id) override { objectId = id; }
  int32_t GetObjectCount() const override { return objectCount; }
  void SetObjectCount(int32_t count) override { objectCount = count; }

  std::string text;
  int32_t fontId = -1;
  bool versionFlag = true;  // carried by records from version 2 on
  uint8_t lineHeight = 0, horizontalAlign = 0, verticalAlign = 0, maxLines = 0;
  bool shadow = false;
  int32_t objectId = -1;
  int32_t objectCount = 0;
  bool extraFlag = false;  // set by scripts and property records; not drawn
};
// Shows what a left click would do: its update rebuilds the text from the
// option menu (through the interface set's services) every tick; it is drawn
// only while the menu is closed or scripts keep it shown.
class MouseOverTextComponent final : public TextComponent {
 public:
  using TextComponent::TextComponent;
  bool HasUpdate() const override { return true; }
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
};
class OverlayAnchorTextComponent final : public TextComponent {
 public:
  using TextComponent::TextComponent;
  bool HasUpdate() const override { return true; }
  void Update(int32_t x, int32_t y, bool, bool, bool, bool) override { MarkOverlayAnchor(*this, x, y); }
  void Draw(InterfaceCanvas&, int32_t, int32_t) override {}
};

// Sprite and model components hold GPU-side handles (the item icon; the
// model and its set): as device resources they drop them when the device
// goes away, and build them again at their next draw.
inline constexpr int32_t kComponentDeviceCategory = 1;

class SpriteComponent : public Component, public DeviceResource {
 public:
  SpriteComponent(InterfaceSet* owner, uint16_t kind) : Component(owner, 5, kind), DeviceResource(kComponentDeviceCategory) {}
  // Nothing per tick: the image (and an item's icon) is fetched by the draw.
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}
  // Not drawn this frame (no size, or outside the clip): an item whose icon
  // is not held yet has it asked for now, so that it is there when the
  // sprite comes into view.
  void Prepare() override;
  // DeviceResource: the cached item icon goes (the image key with it).
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  int32_t GetObject() const override { return objectId; }
  // A new item drops the icon shown and the image key.
  void SetObject(int32_t id) override;
  int32_t GetObjectCount() const override { return objectCount; }
  void SetObjectCount(int32_t count) override {
    countChanged = true;
    objectCount = count;
  }
  // The item's icon, made from its model by the client's object sprites,
  // with the count text over it (SpriteItemIcon.cpp).
  void DrawItem(InterfaceCanvas& canvas, int32_t x, int32_t y);
  // Asks the object sprites for the item's icon with this component's
  // outline, shadow and appearance, keeping what they answer in itemIcon.
  CanvasStatus RequestItemIcon(ItemIconServices& icons);
  // The draw of this component's box at (x, y): its colour and alpha (half
  // while it is dragged, unless it asks to be shown as it is), rotation,
  // tiling and flips; the image is the caller's.
  SpriteDraw ShownDraw(const InterfaceCanvas& canvas, int32_t x, int32_t y) const;

  int32_t spriteId = -1;
  uint16_t rotation = 0;
  bool tiled = false, textureVariant = false;
  uint8_t outline = 0;
  int32_t shadowColour = 0;
  bool flipVertical = false, flipHorizontal = false;
  bool deferredObject = false;  // read last from records of version 3 on
  int32_t objectId = -1;
  int32_t objectCount = 0;
  bool countChanged = true;
  std::string imageAddress;
  int32_t webImageId = -1;  // not -1: the image server's image instead of the sprite
  // The last draw's answer: Pending while the image is still loading.
  CanvasStatus lastStatus = CanvasStatus::Failed;
  uint8_t playerItemFlag = 0;  // the item image uses the local player's appearance
  uint8_t itemShown = 0;
  int32_t countMode = 0;       // 0 no amount, 1 always, 2 unless -1 or a single unstackable
  int64_t textureKey = -1;     // the image variant's key; -1 until the next draw computes it
  std::shared_ptr<ObjectSpriteState> itemIcon;  // made on the first draw of an item
  std::string countText;                        // rebuilt while countChanged is set
};
// The compass: the fourth default media sprite at its own size, centred on
// the component's design size and turned by the camera's yaw. Its update
// loads that image (through the client's sprite images) until it holds a
// live texture; the draw shows only the texture it holds, so nothing is
// drawn before the image is loaded, nor while the yaw is not there.
class RotatedSpriteComponent final : public SpriteComponent {
 public:
  static constexpr int32_t kMediaIndex = 3;
  using SpriteComponent::SpriteComponent;
  bool HasUpdate() const override { return true; }
  void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  // The compass shows no item: there is no icon to prepare.
  void Prepare() override {}
  // DeviceResource: the compass texture goes with the item icon state.
  void ReleaseGpuObjects() override;
  // Holds a texture that is still on the device.
  bool TextureLoaded() const;

  std::shared_ptr<TextureRecord> texture;  // the compass image, kept by the update
};

// Shows a 3-D model: each draw first makes sure it has a model (from the
// source its kind names, rebuilt only after a change, the old model shown
// until the new one is complete), then renders it with its own camera and
// lights into an off-screen target as large as the scaled viewport and
// draws that into the interface (ModelComponentDraw.cpp). Models and targets
// come through the interface set's services (ModelComponentServices); with
// none the component draws nothing.
class ModelComponent final : public Component, public DeviceResource {
 public:
  ModelComponent(InterfaceSet* owner, uint16_t kind) : Component(owner, 6, kind), DeviceResource(kComponentDeviceCategory) {}
  ~ModelComponent() override;
  // Nothing per tick: the draw builds, animates and renders the model.
  void Update(int32_t, int32_t, bool, bool, bool, bool) override {}
  // DeviceResource: the model handles, the model set and the drawn model go;
  // the model is built again, its animation from the start, at the next draw.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;
  void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) override;
  // The draw with the services given (the interface set's by Draw).
  void DrawWith(ModelComponentServices& services, int32_t x, int32_t y);
  // The first half of a draw: the model request and a completed rebuild.
  // False when the component must draw nothing at all this time.
  bool UpdateModel(ModelComponentServices& services);
  // The second half: the drawn model rendered and put into the interface.
  // False when nothing was drawn.
  bool RenderModelSprite(ModelComponentServices& services, int32_t x, int32_t y);
  bool DecodeExtra(ByteBuffer& buffer, int32_t version) override;
  int32_t GetObject() const override { return objectId; }
  void SetObject(int32_t id) override { objectId = id; }
  int32_t GetObjectCount() const override { return objectCount; }
  void SetObjectCount(int32_t count) override { objectCount = count; }
  // Drops what the next model is built from (not the model shown now).
  void ReleaseModelHandles() {
    modelDirty = animationDirty = true;
    ReleaseModelRequest();
  }
  // Forgets the pending or finished request and the model set made for it
  // (the drawn model and the set playing on it stay).
  void ReleaseModelRequest() {
    requestModel.Reset();
    modelSet.Reset();
  }
  // The animation of the drawn model, stepped to the sources' tick and
  // posed into the component's player, whose sampled bones then go into the
  // meshes of the drawn copy (the sprite draws the finished model's buffers
  // with them); false when none plays.
  bool AnimateDrawnModel(ModelComponentSources& sources);
  // One pair of the retexture table; false when the slot or ids are refused.
  bool SetRetexture(int32_t slot, int32_t source, int32_t destination);

  int32_t modelKind = 0;
  int32_t modelId = -1;
  bool cameraMode = false, orthographic = false, passFlag = false;
  int32_t offsetX = 0, offsetY = 0, offsetZ = 0;
  int32_t rotationX = 0, rotationY = 0, rotationZ = 0;
  int32_t zoom = 100;
  int32_t animationId = -1;
  int32_t designWidth = 0, designHeight = 0;
  int32_t objectId = -1;
  std::vector<uint16_t> retextureSources, retextureDestinations;  // 16 each once used
  bool modelDirty = true, animationDirty = false;  // rebuild needed, keep the animation's time
  // Set by scripts.
  int32_t objectCount = 0;
  int32_t sourceParameter = 0;
  int32_t positionOffsetX = 0, positionOffsetY = 0;
  int32_t playerItemFlag = 0;
  std::vector<uint16_t> recolourFind, recolourReplace;  // 16 each once used
  float lightIntensity = 1.35f, ambientIntensity = 0.5f, thirdIntensity = 0.0f;
  float lightColour[3] = {1.0f, 1.0f, 1.0f};
  float lightDirection[3] = {-0.70014f, 0.140028f, -0.70014f};
  int32_t lightExtra = -1;
  int32_t extraValues[4] = {};
  std::unique_ptr<ModelCustomisation> customisation;
  // The model shown (a private copy), the finished request the next one is
  // made from, the key of the model built last and the newest entity
  // appearance built (kind 5).
  SharedRef<RenderModel> drawnModel;
  SharedRef<RenderModel> requestModel;
  SharedRef<RenderModel> drawnSource;  // the finished model the copy shares its geometry and buffers with
  int32_t modelKey = -1;
  uint64_t appearanceSerial = 0;
  std::function<void()> drawnCallback;  // after every completed draw
  // The animation: the model set made for the next build, the one playing
  // on the drawn model, and the player (made on first need).
  SharedRef<EntityModelSet> modelSet;
  SharedRef<EntityModelSet> previousModelSet;
  std::shared_ptr<AnimationPlayer> animationPlayer;
  // The drawn model's particle emitters, in the renderer's particle context
  // the sources name (made on first need, again for another context).
  std::shared_ptr<ParticleBatchSetList> particleSets;

 private:
  // Places the drawn model's anchors under the camera; the list drawn with
  // the model (null: no particles).
  ParticleBatchSetList* PlaceParticles(ModelComponentSources* sources, const Matrix& camera);
};

// The quantity text of an item: "<col=ff9040>name</col> x <col=ffff00>1,234,567</col>"
// when the count is shown (stackable or not 1, and not -1), else the name.
std::string BuildItemQuantityText(const std::string& name, bool stackable, int32_t count);
// The loading text of a display language (0 to 6; empty for others).
const char* ComponentLoadingText(int32_t language);
// The count in decimal with "," before every group of three digits.
std::string FormatGroupedNumber(int64_t value);
// The short form of a grouped count of 7 or more characters: "1,234" + "M"
// below 10 characters, "1" + "K" from 10 on; empty for shorter counts.
std::string AbbreviatedQuantity(const std::string& grouped, int32_t language);

}  // namespace hlx
