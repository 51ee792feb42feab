// SceneOwner: what a scene node asks of the world that owns it.
//
// The world (built above this folder) implements it; nodes hold it through a
// SharedRef so the world outlives every node placed in it. Lookups outside
// the loaded map answer -1 (tile flags) or Failed (heights) instead of
// failing. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class TransformNode;
class RoofMask;
class WorldMap;
struct AmbientTransition;
struct HighlightView;

// Status shared by every lookup that may not be ready yet.
enum class SceneStatus : int32_t { Done = 0, Pending = 1, Failed = 2 };

class SceneOwner {
 public:
  virtual ~SceneOwner() = default;
  // Tile flags at (level, tile x, tile z); -1 outside the loaded map.
  virtual int32_t GetTileFlags(int32_t level, int32_t tileX, int32_t tileZ) = 0;
  // Load flag word set by the world update each frame.
  virtual uint32_t GetLoadFlags() = 0;
  // Ground height at world (x, z) on a level; Pending/Failed when not known.
  virtual SceneStatus GetGroundHeight(float& height, int32_t level, float x, float z) = 0;
  // False while no world is loaded: actors then do not move.
  virtual bool HasCurrentWorld() = 0;
  // The world's root transform node, the parent of every attached node.
  virtual TransformNode* RootTransform() = 0;
  // Frame time in nanoseconds and the game tick length in milliseconds.
  virtual uint64_t FrameTimeNs() = 0;
  virtual int32_t TickLengthMs() = 0;
  // Roof hiding of the frame (null: none) and the highest level shown.
  virtual const RoofMask* GetRoofMask() = 0;
  virtual int32_t VisibleLevel() { return 3; }
  // Whether the ground decorations are left out of the frame's own view.
  virtual bool GroundDecorationHidden() = 0;
  // The ambient lighting of the map square under (x, z); null when none.
  virtual const AmbientTransition* GetAmbientAt(float x, float z) = 0;
  // The client's hint slots that hold an icon (each lifts every player's
  // draw priority).
  virtual int32_t OccupiedHintIcons() = 0;
  // The loaded map's ground values that locations raise and lower; null: none.
  virtual WorldMap* GetGroundMap() = 0;
  // The world's outline view: its three highlight switches and the
  // distance settings the locations' outlines are weighed by (null: the
  // world has none, and no location shows an outline).
  virtual const HighlightView* GetHighlightView() = 0;
};

}  // namespace hlx
