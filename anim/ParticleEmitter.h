// Particle emitters and effectors hung on model anchors, and the batches
// that group them.
//
// A ParticleEmitter is owned by exactly one ParticleBatch (its emitter
// vector); it holds a shared reference to its triple ModelAnchor and reads
// its ParticleType from the system's table. A ParticleEffector is a placed
// point anchor, present in every batch of a model instance. An emitter holds
// at most kMaxParticles particles (the cap test runs before each emission,
// so a full emitter holds 2048 + 1); a batch at most kMaxBatchEntries
// emitters and as many effectors. One thread owns a batch at a time: the
// main thread while placing, one worker (or the main thread) during the
// batch update pass; the tables of the system do not change meanwhile.
// Random draws come from the calling thread's own generator.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Aabb.h"
#include "model/mesh/MeshRenderable.h"

namespace hlx {

class ParticleSystem;
struct ParticleBatch;

// Marks an absent duration, rate or target in the particle tables.
inline constexpr float kAbsent = 1.1754944e-38f;

struct Particle {
  float position[3] = {0, 0, 0};
  // The absolute view depth of the position, written by the renderer when it
  // orders the particles far to near.
  float depthKey = 0.0f;
  float velocity[3] = {0, 0, 0};
  float speed = 0.0f;
  float size = 0.0f;
  float age = 0.0f;
  float lifetime = 0.0f;
  float angularSpeed = 0.0f;
  float channels[4] = {0, 0, 0, 0};
  float angle = 0.0f;
  uint32_t colour = 0;
  uint8_t colourFading = 0;
  uint8_t alphaFading = 0;
  uint8_t velocityChanged = 0;
};

struct ChannelRange {
  int32_t min = 0;
  int32_t max = 0;
  int32_t range = 0;
};

struct ParticleType {
  float azimuth1 = 0, azimuth2 = 0, polar1 = 0, polar2 = 0;
  float rateMin = 0, rateMax = 0;
  float lifetimeMin = 0, lifetimeMax = 0;
  float speedMin = 0, speedMax = 0;
  float targetSpeed = kAbsent;
  float accelerationTime = kAbsent;
  int32_t dampingMode = 0;
  float dampingFactor = 0;
  float sizeMin = 0, sizeMax = 0;
  float finalSize = kAbsent;
  float sizeTime = kAbsent;
  uint8_t singleLerpColour = 0;
  uint32_t targetColour = 0;
  float colourFadeTime = kAbsent, alphaFadeTime = kAbsent;
  float angularSpeedMin = 0, angularSpeedMax = 0;
  float angleMin = 0, angleMax = 0;
  float angleSteps = 0;
  int32_t upperLevel = -2, lowerLevel = -2;
  ChannelRange red, green, blue, alpha;
  float redFadeRate = kAbsent, greenFadeRate = kAbsent, blueFadeRate = kAbsent, alphaFadeRate = kAbsent;
  float acceleration = 0;
  float sizeRate = 0;
  std::vector<uint32_t> forces;
  std::vector<int32_t> firstEffectors;
  std::vector<int32_t> secondEffectors;
  // The material the particles are drawn with (-1: the default material).
  int32_t materialIndex = -1;
};

struct EffectorType {
  int32_t id = 0;
  float direction[3] = {0, 0, 0};
  float strength = 0;
  float range = 0;
  float coneAngle = 0;
  float coneThreshold = 0;
  int32_t target = 0;
  int32_t kind = 0;
  int32_t falloffMode = 0;
  float falloffFactor = 0;
};

// Ground heights for height culling and tile changes; implemented by the
// world, called from whichever thread updates the emitter.
class ParticleWorldQuery {
 public:
  virtual ~ParticleWorldQuery() = default;
  // heights[0..3]: levels 0 to 3 at the centre of the tile under point.
  virtual bool GetGroundHeights(int32_t heights[5], const float point[3]) = 0;
  virtual bool TileChanged(const float oldPoint[3], const float newPoint[3]);
};

class ParticleEmitter {
 public:
  static constexpr uint32_t kMaxParticles = 2048;
  static constexpr float kStep = 0.02f;

  ParticleEmitter() = default;
  ParticleEmitter(AnchorRef definition, ParticleSystem* system, ParticleBatch* batch);

  void Place(const float p1[3], const float p2[3], const float p3[3]);
  void Swap(ParticleEmitter& other);
  // Advances by elapsed seconds in steps of kStep; box gets the particles'
  // bounds after the last step.
  void Update(Aabb& box, float elapsed);

  AnchorRef definition;
  const ParticleType* type = nullptr;
  ParticleSystem* system = nullptr;
  ParticleBatch* batch = nullptr;
  ParticleWorldQuery* worldQuery = nullptr;
  int32_t groundHeights[5] = {0, 0, 0, 0, 0};
  uint8_t heightsPending = 0;
  int32_t level = -1;
  float points[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  float centroid[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  uint8_t placed = 0;
  uint8_t geometryDirty = 1;
  uint32_t updateCount = 0;
  uint32_t placedAtCount = 0;
  uint8_t emissionSuppressed = 0;
  uint8_t degenerate = 0;
  std::vector<Particle> particles;
  uint8_t hidden = 0;
  // The atlas settings slot of the emitter's material (column in the low
  // byte, row in the high byte); written by the renderer's batch set.
  uint16_t settingsSlot = 0;
  std::vector<uint32_t> forceIndices;
  std::vector<int32_t> effectorIds;
  float accumulator = 0.0f;
  float azimuthBase = 0, azimuthRange = 0, polarBase = 0, polarRange = 0;

 private:
  void Step(float step);
  void Emit(float step);
  void EmitOne();
  void ApplyEffectors(float step);
  void CullByHeight();
};

struct ParticleEffector {
  AnchorRef definition;
  const EffectorType* type = nullptr;
  ParticleSystem* system = nullptr;
  ParticleBatch* batch = nullptr;
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  uint32_t stamps[2] = {0, 0};
};

struct ParticleBatch {
  static constexpr uint32_t kMaxBatchEntries = 4096;

  explicit ParticleBatch(ParticleSystem* system);
  ~ParticleBatch();
  ParticleBatch(const ParticleBatch&) = delete;
  ParticleBatch& operator=(const ParticleBatch&) = delete;

  ParticleSystem* system = nullptr;
  uint8_t changed = 0;
  std::vector<ParticleEmitter> emitters;
  std::vector<ParticleEffector> effectors;
  Aabb bounds;
  int32_t particleTotal = 0;
};

}  // namespace hlx
