// Owns: ClientEntityOverlayHost (held by ClientMembers).
// Binds: the tick, clock, font, sprites and overhead definitions to the entity overlay.
// Order: made last but one in the client init (step 6), after the interface runtime's mini-menu.
//
// The client's EntityOverlayHost: the game tick, the frame clock, the 2-D
// drawing's font for overhead texts and the records of what actors say,
// the sprites of the client's sprite archive (the NPC markers), the hit
// marks' and bars' sprites from their definitions' own sprite textures, the
// popup definitions (the overhead mark definitions) and the player's
// variables they choose their variants by, the pointer and the local player's level. Owned by the
// client members and given, when it is made, the application's parts it reads (EntityOverlayParts);
// main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/ReusedNodeMap.h"
#include "definitions/types/OverheadDefinitions.h"
#include "interface/menu/EntityOverlay.h"
#include "scene/actors/Actor.h"
#include "text/OverheadText.h"
#include "text/SpriteFile.h"

namespace hlx {

class Actor;
class DefinitionManager;
class OverheadMarkDefinition;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSignInSession;
struct TickSubsystems;

// A popup definition as the overlays read it, from an overhead mark.
PopupDefinition PopupDefinitionOf(const OverheadMarkDefinition& mark);

// The head icons' sprite sets: the sprite archive's files through the 2-D
// drawing's graphics set; an entry holds the set's image (an InlineImage)
// for as long as the icon does.
class ClientHeadIconSprites final : public HeadIconSprites {
 public:
  explicit ClientHeadIconSprites(const ClientRendering& rendering) : rendering_(rendering) {}
  bool GetEntry(int32_t setId, int32_t index, HeadIcon& out) override;

 private:
  const ClientRendering& rendering_;
};

// What the overlay host reads of the running client: the application's own
// parts, which outlive the client members that own the host. The members
// are read through the application's slot, which is empty while they are
// being remade.
struct EntityOverlayParts {
  const ClientRunOptions& options;                // whether developer lines are printed
  const ClientGameProtocol& protocol;             // the game tick
  const ClientRendering& rendering;               // the 2-D drawing and the renderer's materials
  const ClientCacheUpdate& cache;                 // the sprite archive
  const TickSubsystems& subsystems;               // the definitions and the interface runtime
  const std::unique_ptr<ClientMembers>& members;  // the player's variables and the entities
  const ClientSignInSession& session;             // the local player's index
};

class ClientEntityOverlayHost final : public EntityOverlayHost {
 public:
  explicit ClientEntityOverlayHost(const EntityOverlayParts& parts) : parts_(parts) {}
  uint32_t TickCount() const override;
  uint64_t FrameTimeMs() const override;
  // Always on: the client has no switch for overhead text effects, so every
  // text shows its effects. Said once on the debug output, so that a
  // developer who wonders why knows it is a choice.
  bool OverheadEffects() const override;
  int32_t OverheadFontId() const override;
  int32_t DefaultOverlayFontId() const override;
  text::Font* FindFont(int32_t id) override;
  SharedRef<MenuSprite> FindSprite(int32_t id) override;
  // The definition's own sprite textures (its provider's cache, loaded into
  // the texture manager's sprite atlas on a miss).
  SharedRef<MenuSprite> FindMarkSprite(int32_t markId, int32_t spriteId) override;
  SharedRef<MenuSprite> FindBarSprite(int32_t barId, int32_t spriteId) override;
  const PopupDefinition* FindPopupDefinition(int32_t id) const override;
  int32_t VariableBitValue(int32_t id) const override;
  bool VariableValue(int32_t id, int32_t& value) const override;
  void PopupOffsets(std::vector<int32_t>& x, std::vector<int32_t>& y) const override;
  void PointerPosition(float& x, float& y) const override;
  bool LocalPlayerPlane(int32_t& plane) const override;

  // The record of what the actor says now, kept across frames while the
  // text and its end stay the same (null: it says nothing). Records of the
  // actors not asked about since the last EndPass go then.
  OverheadText* SaidBy(const Actor& actor);
  // The sprite an overlay draws for a head icon (empty for an empty icon):
  // one per sprite-set image, kept across frames and brought up to date
  // with the image's texture each time; the sprites of the images not drawn
  // since the last EndPass go then.
  SharedRef<MenuSprite> HeadIconSprite(const HeadIcon& icon);
  void EndPass();
  HeadIconSprites& HeadIcons() { return headIcons_; }
  // The marker an NPC keeps across ticks (empty until it gets one); the
  // markers of the NPCs not met since the last EndMarkerPass go then.
  SharedRef<OverlayMarker>& MarkerOf(const Actor& npc);
  void EndMarkerPass();
  // The record the overlay pass fills for each actor in turn, kept so that
  // its icon list and text keep their room across actors and frames.
  OverlayEntity drawRecord;

 private:
  struct Said {
    OverheadText record;
    bool seen = false;
  };
  // What the definitions load their sprite textures with: the texture
  // manager's sprite atlas, the client's archive set and sprite archive.
  SpriteTextureContext SpriteTextures();
  DefinitionManager* Definitions() const;

  EntityOverlayParts parts_;
  SpriteFormatDecoder spriteDecoder_;
  mutable bool effectsSaid_ = false;
  // Kept by actor; the records of actors gone serve the actors that come.
  ReusedNodeMap<const Actor*, Said> said_;
  struct KeptIcon {
    std::shared_ptr<const void> image;  // the set's image (an InlineImage)
    SharedRef<MenuSprite> sprite;
    bool seen = false;
  };
  std::vector<KeptIcon> icons_;  // a handful: the distinct icons in view
  struct KeptMarker {
    SharedRef<OverlayMarker> marker;
    bool seen = false;
  };
  ReusedNodeMap<const Actor*, KeptMarker> markers_;
  ClientHeadIconSprites headIcons_{parts_.rendering};
  mutable std::unordered_map<int32_t, std::unique_ptr<PopupDefinition>> popups_;  // null: none
};

// The interface tick's marker pass: the grid restarts, every NPC with a
// marker sprite places its marker (a hovered one adds the NPC's options to
// the menu), and the records of gone markers are dropped.
void RunClientMarkerPass(const std::unique_ptr<ClientMembers>& members, const TickSubsystems& subsystems);

// A sprite of the client's sprite archive as the overlays and the menu draw
// it; false while it is not loaded.
bool ClientSpriteOf(const ClientRendering& rendering, int32_t id, MenuSprite& out);

// The destination markers' sprites over the game view's rectangle, each
// where its marker stands in the last frame's view, bobbing and fading;
// answers how many were drawn (none while the list's sprite is not loaded).
int32_t DrawClientDestinationMarkers(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering,
                                     const MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height);

// The server's hint icons over the game view's rectangle: each placed on its
// first draw, then shown (in range, blinking) below its projected point in
// the hint icon sheet's picture; answers how many were drawn.
int32_t DrawClientHintIcons(const std::unique_ptr<ClientMembers>& members, const ClientRendering& rendering,
                            const ClientGameProtocol& protocol, const MenuSceneView& scene, int32_t x, int32_t y,
                            int32_t width, int32_t height);

// The server's tile texts over the game view's rectangle, each in its colour
// from where its point (the tile's corner, raised by its height) projects in
// the last frame's view, whatever its level; a point behind the eye or an
// empty text is not drawn (the 2-D drawing clips the rest). They are drawn
// in the label font, the one the interface style record names (the default
// graphics set's default-font slot); none is drawn without it. Answers how
// many were drawn.
int32_t DrawClientTileTexts(const ClientRendering& rendering, const ClientGameProtocol& protocol,
                            const MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height);

}  // namespace hlx
