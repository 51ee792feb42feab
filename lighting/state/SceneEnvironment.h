// SceneEnvironment: the environment of the area around the camera applied
// to the scene's lighting. Each frame the record of the camera's 4096-unit
// area (or the square's single record) is compared with the one applied
// last; a different record (or a forced transition) starts a transition of
// the sun, the sun-shadow fade, the distance fog and the light scattering
// (simple and volumetric) and the colour-grading tables with their three
// tone values towards the new values (5000 ms; at once for an instant scene,
// one without a sky box, and for the first record a scene takes, which has
// no area's light to fade from), and hands the record's sky model to the
// view's sky state.
//
// While the server overrides the environment, every applied record is the
// area's lighting, fog, tone values, sky model and tables (the rest at their
// defaults) with the override's fields written over it; a new override
// forces a transition over its own duration, and an empty one ends it.
//
// The blocks of the features the view has enabled are passed in (null: the
// feature is off). Main thread, once per frame before the scene's views are
// drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/SharedRef.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/EnvironmentOverride.h"

namespace hlx {

class DistanceFogBlock;
class EnvironmentProbeManager;
struct EnvironmentTransition;
class SimpleScatteringBlock;
class SunlightBlock;
class SunlightShadowsBlock;
class VolumetricScatteringBlock;
struct SkyState;
struct SquareEnvironment;

struct SceneEnvironmentBlocks {
  SunlightBlock* sunlight = nullptr;         // feature 27
  SunlightShadowsBlock* sunShadows = nullptr;  // feature 28
  DistanceFogBlock* fog = nullptr;           // feature 48
  SkyState* sky = nullptr;
  SimpleScatteringBlock* scattering = nullptr;       // feature 42
  VolumetricScatteringBlock* volumetric = nullptr;  // feature 44
  // The renderer's blend of the colour-grading tables (ids weighted by the
  // record's pairs) and the record's three tone values.
  EnvironmentTransition* grading = nullptr;
  // The lighting refresh of the scene's map squares (null: none).
  EnvironmentProbeManager* squareLighting = nullptr;
};

class SceneEnvironment {
 public:
  static constexpr uint64_t kTransitionMilliseconds = 5000;

  // The record for the camera's area: the square's table entry at the level
  // and 4096-unit area when the camera lies in the square, else null.
  static const SharedRef<EnvironmentRecord>* SelectArea(const SquareEnvironment& square, int32_t squareX,
                                                        int32_t squareZ, int32_t level, float cameraX, float cameraZ);
  // Red, green, blue of a colour word (0xRRGGBBxx) in 0 .. 1; squared up by
  // 2.2 for linear lighting.
  static void Colour(uint32_t word, bool linear, float out[3]);
  // The fog's start and end distances for a view distance.
  static void FogDistances(const EnvironmentRecord& record, float viewDistance, float& start, float& end);

  // Selection, change detection and, on a change, the transitions. True
  // when a record was applied this frame.
  bool Update(const SquareEnvironment& square, int32_t squareX, int32_t squareZ, float cameraX, float cameraZ,
              float viewDistance, uint64_t now, const SceneEnvironmentBlocks& blocks);
  // Starts the blend of `grading` towards the record's tables and tone
  // values over `duration` ms from where it stands at `now`; the tables'
  // blend restarts only when some table or weight differs from its target.
  static void StartGrading(EnvironmentTransition& grading, const EnvironmentRecord& record, uint64_t duration,
                           uint64_t now);
  // The record applied for an area's record under an override.
  static EnvironmentRecord Overridden(const EnvironmentRecord& area, const EnvironmentOverride& changes);
  // Takes the server's override (an empty one, or none, ends the override)
  // and forces a transition to the area's environment under it.
  void SetOverride(std::unique_ptr<EnvironmentOverride> changes);

  // Starts the transitions towards a record over `duration` ms.
  void Apply(const EnvironmentRecord& record, uint64_t duration, float viewDistance, uint64_t now,
             const SceneEnvironmentBlocks& blocks);

  // The per-frame evaluation after selection: once the sky has faded to a
  // changed environment's model, the squares' lighting is refreshed (with
  // the lighting-refresh flag set) and the changed flag cleared; then the
  // sun, the fog (whose colour becomes the scene's and the view's sky
  // colour) and the light scattering written to their buffers at `now`.
  void Evaluate(uint64_t now, const SceneEnvironmentBlocks& blocks);

  SharedRef<EnvironmentRecord> applied;
  float skyColour[4] = {0, 0, 0, 1};
  bool changed = false;
  bool instant = false;
  bool hasSkyBox = true;
  bool forcedTransition = false;
  bool linearLighting = false;
  // Refresh the squares' lighting once the sky has faded to a new
  // environment's (the squares' captures see the sky).
  bool lightingRefresh = false;
  int32_t level = 0;
  float secondaryGain = 0.0f;
  // The record applied last (the area's, or the area's under the override)
  // and the window its transitions were given, for the renderer's own
  // environment values.
  EnvironmentRecord appliedRecord;
  uint64_t appliedDuration = 0;
  // The server's override in force (null: none) and the time a forced
  // transition takes.
  std::unique_ptr<EnvironmentOverride> serverOverride;
  uint64_t forcedDuration = kTransitionMilliseconds;
};

}  // namespace hlx
