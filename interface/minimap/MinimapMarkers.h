// MinimapMarkers: the client's minimap state and its marker source -- the
// minimap mode (0 takes input, 2 blacks the minimap out), the zoom the wheel
// sets, the destination flag of the last walk, and the markers drawn over
// the turned terrain: dots for listed objects, characters and players, map
// icons of characters that have one, blinking hint icons or edge arrows, and
// the destination flag, which goes once the local player stands on it.
//
// What is on the map comes from a MinimapMarkerSource (the client's entity
// tables, implemented above this layer); where it lands is the minimap
// view's business (MinimapMarkerCanvas, implemented by MinimapView). The
// dot list is rebuilt at every draw. One per client; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "renderer/minimap/MinimapMarkerCanvas.h"

namespace hlx {

// The dot sprite group's elements and what they mark.
inline constexpr int32_t kMinimapDotObject = 0;
inline constexpr int32_t kMinimapDotCharacter = 1;

struct MinimapPlayerEntry {
  bool isLocal = false;
  bool hidden = false;
  int32_t level = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  std::string displayName;
  bool transformedWithMinimapFlag = false;  // shown as a character whose definition marks the minimap
  int32_t groupValue = 0;
  int32_t teamValue = 0;
  bool firstFlag = false, secondFlag = false;
};

struct MinimapCharacterEntry {
  int32_t level = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool hasDefinition = false;
  bool minimapFlag = false, activeFlag = false;  // the definition's minimap and active bytes
  int32_t mapIconId = -1;
};

struct MinimapObjectEntry {
  int32_t level = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One held hint slot: type 1 points at a character, 10 at a player (target
// index -1: not tied to one), other types at fixed things.
struct MinimapHintEntry {
  int32_t type = 0;
  int32_t targetIndex = -1;
  bool targetExists = true;  // for types 1 and 10: the character or player is in its table
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t spriteIndex = 0;
};

// Implemented by the client above this layer; every method answers the
// client's own tables (there are no default answers).
class MinimapMarkerSource {
 public:
  virtual ~MinimapMarkerSource() = default;
  virtual void Objects(std::vector<MinimapObjectEntry>& out) = 0;
  virtual void Characters(std::vector<MinimapCharacterEntry>& out) = 0;
  virtual void Players(std::vector<MinimapPlayerEntry>& out) = 0;
  virtual void Hints(std::vector<MinimapHintEntry>& out) = 0;
  // The player of that display name is on the friends list.
  virtual bool IsFriend(const std::string& displayName) = 0;
  // The game tick count; hints blink by it.
  virtual uint32_t Tick() = 0;
  // The flag sprite's two offsets of the client configuration.
  virtual void FlagOffsets(int32_t& first, int32_t& second) = 0;
  // The destination flag was reached: the flag's timed property ends.
  virtual void OnFlagReached() = 0;
};

// What the minimap draw hands the marker callback.
struct MinimapDrawParameters {
  int32_t level = 0;
  float centreX = 0.0f;
  int32_t height = 0;
  float centreZ = 0.0f;
};

struct MinimapDot {
  int32_t spriteIndex = 0;
  int32_t priority = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

class MinimapMarkers {
 public:
  static constexpr int32_t kLocalPriority = 8;
  static constexpr int32_t kFlagReach = 511;
  static constexpr float kMinZoom = 1.0f;
  static constexpr float kMaxZoom = 7.0f;

  // Draws every marker for one minimap draw, in the fixed order: objects,
  // characters, players (by priority, the local player last), hints, flag.
  void Draw(MinimapMarkerCanvas& view, const MinimapDrawParameters& parameters, MinimapMarkerSource& source);
  void DrawDot(MinimapMarkerCanvas& view, int32_t spriteIndex, float x, float z);
  // Appends q's dot record as seen by the local player.
  void AddPlayerDot(const MinimapPlayerEntry& q, const MinimapPlayerEntry* local, bool isFriend);
  // The dot a player gets; the first matching row wins.
  static MinimapDot ChoosePlayerDot(const MinimapPlayerEntry& q, const MinimapPlayerEntry* local, bool isFriend);
  // Hints show for ticks 0 to 10 of every 20.
  static bool HintVisible(uint32_t tick) { return tick % 20 <= 10; }
  // The wheel's zoom change: n steps of 0.2, kept within 1 to 7.
  void ApplyWheel(int32_t steps);
  // A location the server changed on a tile, for the minimap's next draw.
  // Past kMaxChangedTiles waiting changes (no minimap drawing them) the
  // list gives way to one refresh of every square.
  void LocationChanged(int32_t tileX, int32_t tileY);

  void SetDestination(int32_t x, int32_t z, uint8_t style) {
    flagX = x;
    flagZ = z;
    flagStyle = style;
  }

  int32_t flagX = -1, flagZ = -1;
  uint8_t flagStyle = 0;
  int32_t mode = 0;      // 0 normal, 1 no input, 2 blacked out
  float zoom = 2.0f;     // the wheel's zoom target, 1 to 7
  bool refreshRequest = false;  // queue every square of every minimap again
  static constexpr size_t kMaxChangedTiles = 64;
  struct ChangedTile {
    int32_t x = 0, y = 0;
  };
  std::vector<ChangedTile> changedTiles;  // locations changed since the last draw
  MinimapDrawParameters parameters;
  const MinimapMarkerCanvas* view = nullptr;  // of the current draw, not owned
  std::vector<MinimapDot> dots;

 private:
  std::vector<MinimapObjectEntry> objects_;
  std::vector<MinimapCharacterEntry> characters_;
  std::vector<MinimapPlayerEntry> players_;
  std::vector<MinimapHintEntry> hints_;
};

}  // namespace hlx
