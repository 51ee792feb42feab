// EntityOverlay: the 2-D overlays drawn above every NPC and player of the
// game view -- the overhead text (placed so that texts do not overlap),
// the bars (one above the other, filling and fading over their updates),
// the head icons, the timed value popups -- and the clickable NPC markers,
// whose hover adds the NPC's options to the menu's override list.
//
// One object per client. Per frame the game view sets the view rectangle
// and active, runs the player pass then the NPC pass, draws the markers and
// empties the placed texts; per tick the marker pass empties the grid,
// re-places every marker and appends one record per marker (records whose
// marker is gone, and those of earlier ticks, are dropped, so the list stays
// bounded by the markers of one tick). The anchor is computed at most once
// per entity and pass and moves up as overlays stack. The bars and value
// popups are the entity's own hit display (the store the server's entity
// updates fill): the pass reads its hit marks, draws its bars and drops the
// bar entries whose time is over, and the buckets they leave empty. The
// object owns its placed texts, grid and marker list; entities own their
// hit displays and markers (the list holds weak references). Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "scene/effects/EntityHitDisplay.h"
#include "interface/menu/MenuWorld.h"
#include "interface/menu/MiniMenuHost.h"

namespace hlx {

class MiniMenu;
class OverheadText;
class Renderer2D;

struct PopupDefinition {
  int32_t id = -1;                         // the hit-mark definition's
  int32_t sprites[4] = {-1, -1, -1, -1};  // icon, middle, left, right
  int32_t fontId = -1;
  int32_t textColour = 0;
  int32_t movementX = 0, movementY = 0;
  int32_t fadeStart = -1;
  int32_t textYOffset = 0;
  int32_t xOffset = 0, yOffset = 0;
  std::string textTemplate;
  int32_t multiplier = 1, divisor = 1;
  std::vector<int32_t> variants;  // the last is the default; empty: none
  int32_t variableBit = -1, variable = -1;
};

struct PopupLayout {
  SharedRef<MenuSprite> sprites[4];
  text::Font* font = nullptr;
  int32_t textColour = 0;
  std::string text;
  int32_t textWidth = 0;
  int32_t middleCount = 0;
  int32_t iconX = 0, leftX = 0, rightX = 0, middleX = 0, textX = 0;
  int32_t pieceY = 0;
  int32_t middleBand = 0;
  int32_t textY = 0;
};

struct OverlayMarker {
  int32_t x = 0, y = 0;
  int32_t spriteId = -1;
  SharedRef<MenuSprite> texture;
};

// What the overlays read of one entity.
struct OverlayEntity {
  uint16_t drawSlot = 0;  // 0xFFFF: no overlays
  Vector3 anchor;
  int32_t height = 0;
  bool hasView = true;
  bool stacked = false;
  bool overheadHidden = false;
  std::string overheadText;
  // The said text with its effects (null: the plain overhead text above).
  OverheadText* overhead = nullptr;
  // The entity's hit marks and bars (null: it has none yet).
  EntityHitDisplay* hitDisplay = nullptr;
  // The head icons in order: null where an entry has no sprite; a sprite
  // without texture only keeps its place.
  std::vector<SharedRef<MenuSprite>> headIcons;
  int32_t barStyle = 0;
  int32_t plane = 0;
  int32_t tileX = 0, tileZ = 0;
  bool isNpc = false;
  int32_t npcMarkerSprite = -1, baseMarkerSprite = -1;
  bool hasNpcDefinition = false;
  SharedRef<OverlayMarker> marker;
  const MenuWorldEntity* menuEntity = nullptr;  // the NPC whose options a hovered marker adds
};

class EntityOverlayHost {
 public:
  virtual ~EntityOverlayHost() = default;
  virtual uint32_t TickCount() const = 0;
  // The frame clock in milliseconds (overhead text progress).
  virtual uint64_t FrameTimeMs() const = 0;
  // Whether overhead texts show their colour and motion effects.
  virtual bool OverheadEffects() const = 0;
  virtual int32_t OverheadFontId() const = 0;
  virtual int32_t DefaultOverlayFontId() const = 0;
  virtual text::Font* FindFont(int32_t id) = 0;
  virtual SharedRef<MenuSprite> FindSprite(int32_t id) = 0;
  // A sprite of a hit-mark or a bar definition, from the sprite textures the
  // definitions keep for that definition; null while it is not loaded.
  virtual SharedRef<MenuSprite> FindMarkSprite(int32_t markId, int32_t spriteId) = 0;
  virtual SharedRef<MenuSprite> FindBarSprite(int32_t barId, int32_t spriteId) = 0;
  virtual const PopupDefinition* FindPopupDefinition(int32_t id) const = 0;
  virtual int32_t VariableBitValue(int32_t id) const = 0;
  virtual bool VariableValue(int32_t id, int32_t& value) const = 0;
  // The popup offsets of the client configuration, by record position.
  virtual void PopupOffsets(std::vector<int32_t>& x, std::vector<int32_t>& y) const = 0;
  virtual void PointerPosition(float& x, float& y) const = 0;
  virtual bool LocalPlayerPlane(int32_t& plane) const = 0;
};

class EntityOverlay {
 public:
  struct PlacedText {
    int32_t x, y, width, height;
  };
  struct MarkerRecord {
    WeakRef<OverlayMarker> marker;
    uint32_t key = 0;
    bool stacked = false;
  };

  EntityOverlay(EntityOverlayHost& host, MiniMenu* menu) : host_(host), menu_(menu) {}

  bool ComputeAnchor(const OverlayEntity& e);
  void DrawEntity(Renderer2D* renderer, OverlayEntity& e);
  // Box of an overhead text of the width at the anchor after placement;
  // false when it cannot be placed above the view's bottom.
  bool PlaceOverheadText(int32_t width, int32_t ascent, int32_t descent, PlacedText& box);
  void DrawOverheadText(Renderer2D* renderer, const OverlayEntity& e);
  void DrawBars(Renderer2D* renderer, OverlayEntity& e, uint32_t tick);
  void DrawHeadIcons(Renderer2D* renderer, const OverlayEntity& e);
  void CollectNpcMarker(OverlayEntity& npc, int32_t stamp);
  void DrawMarkers(Renderer2D& renderer);
  void BeginMarkerPass();
  // Starts a frame's pass: the counts of what it draws restart.
  void BeginFrame() {
    headIconsDrawn = 0;
    popupsDrawn = 0;
    barsDrawn = 0;
  }
  void EndFrame() { placedTexts.clear(); }

  // Fill width of a bar entry of fill-sprite width W at elapsed ticks e,
  // and its tint (white with alpha in the low byte; -1 opaque).
  static int32_t BarFill(const BarEntry& u, int32_t W, uint32_t elapsed, int32_t& tint);
  // The entries of a bucket in start order (the store keeps the newest first).
  static void BarStartOrder(const BarBucket& bucket, std::vector<size_t>& order);

  // Value popups.
  bool LookupPopupDefinition(int32_t id, const PopupDefinition*& out) const;
  void LayoutValuePopup(int32_t& runningX, const PopupDefinition& d, PopupLayout& layout, int32_t value);
  static std::string PopupText(const PopupDefinition& d, int32_t value);
  // Position and alpha of a record at tick t over the anchor point.
  static void PopupPosition(const PopupDefinition& d1, int32_t screenX, int32_t screenY, int32_t total,
                            uint32_t remaining, int32_t duration, int32_t& x, int32_t& y, int32_t& alpha,
                            int32_t& tint);
  void DrawValuePopups(Renderer2D* renderer, OverlayEntity& e, uint32_t tick);
  void DrawValuePopup(Renderer2D& renderer, int32_t x, int32_t y, int32_t alpha, int32_t tint,
                      const PopupDefinition* d, const PopupLayout& layout);

  MenuSceneView* view = nullptr;
  bool active = false;
  bool enabled = true;
  bool anchorCached = false;
  int32_t anchorX = 0, anchorY = 0;
  int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  int32_t textReserve = -1;
  std::vector<PlacedText> placedTexts;
  std::unordered_map<uint32_t, int32_t> markerGrid;
  std::vector<MarkerRecord> markers;
  // Marker passes run so far.
  int32_t markerPasses = 0;
  // What the last frame's pass drew: head icons, value popup records and bars.
  int32_t headIconsDrawn = 0;
  int32_t popupsDrawn = 0;
  int32_t barsDrawn = 0;

 private:
  // The popups' offsets, asked for at each draw into lists kept for their room.
  std::vector<int32_t> popupOffsetsX_, popupOffsetsY_;
  bool Anchor(const OverlayEntity& e);

  EntityOverlayHost& host_;
  MiniMenu* menu_;
};

}  // namespace hlx
