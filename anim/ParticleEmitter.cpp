/*
 * Simulates the particles that one triangle in the world throws off. Place stores the three
 * corners and marks the geometry dirty when they moved; Update cuts the elapsed time into short
 * steps, and a step emits, ages, applies forces, moves, culls, then resizes and recolours.
 * Centroid, normal and launch angles are refreshed lazily in Emit, and a centroid that enters
 * another tile sets heightsPending, which a later Update resolves before CullByHeight may use the
 * heights. A particle's velocity acts as a direction that is multiplied by its speed when it
 * moves.
 */
#include "anim/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "anim/ParticleSystem.h"
#include "core/random/Random.h"

namespace hlx {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

float Lerp(float a, float b) { return a + RandomFloat01() * (b - a); }

// The ends may come in either order: a range given as 200 to 50 is drawn as 50 to 200.
int32_t RandomIntInRange(int32_t a, int32_t b) {
  if (b < a) std::swap(a, b);
  return RandomInt({a, b});
}

// A zero vector stays zero instead of being divided by its length, so a triangle with its corners
// in one line ends up with a zero normal.
void Normalise(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int i = 0; i < 3; ++i) v[i] /= len;
  }
}

// Clamps before the casts, because converting an out-of-range float to an integer is undefined.
// The fraction is dropped: 254.9 gives 254.
uint8_t ToByte(float channel) { return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(channel, 0.0f, 255.0f))); }

}  // namespace

// Compares cells of 512 units in x and z and 256 in y. Moving x from 500 to 600 goes from cell 0
// to cell 1; truncation is toward zero, so -100 and 100 share cell 0.
bool ParticleWorldQuery::TileChanged(const float a[3], const float b[3]) {
  // Truncated as floats: any coordinate, however large, compares safely.
  return std::trunc(a[0] / 512.0f) != std::trunc(b[0] / 512.0f) || std::trunc(a[2] / 512.0f) != std::trunc(b[2] / 512.0f) ||
         std::trunc(a[1] / 256.0f) != std::trunc(b[1] / 256.0f);
}

ParticleEmitter::ParticleEmitter(AnchorRef anchor, ParticleSystem* system_, ParticleBatch* batch_) {
  if (!anchor || system_ == nullptr) return;
  if (anchor->id >= system_->particleTypes.size()) return;  // no such type: stays inert
  // A raw pointer into the system's vector: the table must not be resized or replaced while the
  // emitter lives.
  type = &system_->particleTypes[anchor->id];
  // A random starting fraction keeps emitters of one type from releasing their particles in the
  // same step.
  accumulator = RandomFloat01();
  forceIndices = type->forces;
  effectorIds.reserve(type->firstEffectors.size() + type->secondEffectors.size());
  // Two lists share one vector, told apart by sign: id 5 is stored as 6 from the first list and as
  // -6 from the second. Adding one keeps id 0 of the first list positive, and ApplyEffectors
  // undoes both forms.
  for (int32_t id : type->firstEffectors) effectorIds.push_back(id + 1);
  for (int32_t id : type->secondEffectors) effectorIds.push_back(~id);
  definition = std::move(anchor);
  system = system_;
  batch = batch_;
  worldQuery = system_->worldQuery;
}

// Geometry is marked dirty only on a real change of a corner, so an emitter at rest skips the
// recomputation in Emit. Storing updateCount restarts the count of passes after which the batch
// update drops an emitter as stale.
void ParticleEmitter::Place(const float p1[3], const float p2[3], const float p3[3]) {
  const float* in[3] = {p1, p2, p3};
  for (int p = 0; p < 3; ++p) {
    if (points[p][0] != in[p][0] || points[p][1] != in[p][1] || points[p][2] != in[p][2]) {
      for (int k = 0; k < 3; ++k) points[p][k] = in[p][k];
      geometryDirty = 1;
    }
  }
  placed = 1;
  bool same = true;
  for (int k = 0; k < 3; ++k) same = same && p1[k] == p2[k] && p2[k] == p3[k];
  degenerate = same ? 1 : 0;
  placedAtCount = updateCount;
}

void ParticleEmitter::Swap(ParticleEmitter& other) { std::swap(*this, other); }

void ParticleEmitter::Update(Aabb& box, float elapsed) {
  // A failed query leaves the request pending, so it is tried again on the next Update, and height
  // culling stays off until it succeeds.
  if (worldQuery != nullptr && heightsPending == 1) {
    if (worldQuery->GetGroundHeights(groundHeights, centroid)) {
      heightsPending = 0;
      // 2147483520 is the largest float below 2^31; clamping to it keeps the cast to int32_t
      // defined, and a non-finite height counts as 0.
      const float cy = std::isfinite(centroid[1]) ? std::clamp(centroid[1], -2147483648.0f, 2147483520.0f) : 0.0f;
      const int32_t y = static_cast<int32_t>(cy);
      level = 0;
      for (int32_t i = 0; i <= 4; ++i) {
        if (y > groundHeights[i]) {
          level = i;
          break;
        }
      }
    }
  }
  // Written as a negated test so that a NaN elapsed time is refused too. The caller's box is then
  // left as it was.
  if (!(elapsed > 0.0f) || type == nullptr) return;
  float remaining = elapsed;
  // An elapsed time of 0.05 runs as two steps of 0.02 and one of about 0.01.
  while (remaining > 0.0f) {
    const float step = remaining > kStep ? kStep : remaining;
    remaining -= step;
    Step(step);
    Aabb stepBox;
    for (const Particle& p : particles) {
      stepBox.ExtendPoint({p.position[0] + p.size, p.position[1] + p.size, p.position[2] + p.size});
      stepBox.ExtendPoint({p.position[0] - p.size, p.position[1] - p.size, p.position[2] - p.size});
    }
    box = stepBox;
    if (remaining <= 0.0f) break;
  }
}

// Turns the emission rate into whole particles and carries the fraction over to the next step.
// Stale geometry is rebuilt first, because EmitOne reads the normal and the angle ranges.
void ParticleEmitter::Emit(float step) {
  const ParticleType& t = *type;
  if (geometryDirty) {
    float old[3] = {centroid[0], centroid[1], centroid[2]};
    for (int k = 0; k < 3; ++k) centroid[k] = (points[0][k] + points[1][k] + points[2][k]) * 0.33333334f;
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = points[1][k] - points[0][k];
      e2[k] = points[2][k] - points[0][k];
    }
    // The cross product of two edges, so the order of the corners decides which side of the
    // triangle the particles leave from.
    normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    Normalise(normal);
    if (t.azimuth2 != 0.0f || t.polar2 != 0.0f) {
      const float yaw = std::atan2(normal[2], normal[0]);
      const float pitch = std::atan2(normal[1], std::sqrt(normal[0] * normal[0] + normal[2] * normal[2]));
      // The spread is centred on azimuth1 plus the yaw of the normal and is azimuth2 - azimuth1
      // wide: 0 and 1 give -0.5 to 0.5 around the yaw. The polar angle works alike, less the
      // pitch.
      azimuthRange = t.azimuth2 - t.azimuth1;
      azimuthBase = t.azimuth1 - 0.5f * azimuthRange + yaw;
      polarRange = t.polar2 - t.polar1;
      polarBase = (t.polar1 - pitch) - 0.5f * polarRange;
    }
    geometryDirty = 0;
    if (worldQuery != nullptr && worldQuery->TileChanged(old, centroid)) heightsPending = 1;
  }
  // With 0.5 carried over and a drawn rate of 120, a step of 0.02 adds 2.4 to give 2.9: two
  // particles leave and 0.9 stays.
  accumulator += Lerp(t.rateMin, t.rateMax) * step;
  if (!(accumulator >= 1.0f)) return;
  const float n = std::floor(accumulator);
  // The whole part is taken off even when the cap stops emission below, so no backlog bursts out
  // once particles die.
  accumulator -= n;
  // Bounded by the cap: a huge rate cannot spin here.
  const uint32_t wanted = n > 4096.0f ? 4096u : static_cast<uint32_t>(n);
  for (uint32_t i = 0; i < wanted; ++i) {
    if (particles.size() > kMaxParticles) break;
    EmitOne();
  }
}

void ParticleEmitter::EmitOne() {
  const ParticleType& t = *type;
  Particle p;
  p.lifetime = Lerp(t.lifetimeMin, t.lifetimeMax);
  p.speed = Lerp(t.speedMin, t.speedMax);
  p.size = Lerp(t.sizeMin, t.sizeMax);
  int32_t c[4];
  const ChannelRange* ranges[4] = {&t.red, &t.green, &t.blue, &t.alpha};
  // One draw for all four channels keeps the colour on the line between the two end colours;
  // separate draws mix the channels freely.
  if (t.singleLerpColour) {
    const float r = RandomFloat01();
    for (int k = 0; k < 4; ++k) c[k] = ranges[k]->min + static_cast<int32_t>(r * static_cast<float>(ranges[k]->range));
  } else {
    for (int k = 0; k < 4; ++k) c[k] = RandomIntInRange(ranges[k]->min, ranges[k]->max);
  }
  // Red sits in the top byte and alpha in the lowest: 255, 128, 0, 255 packs to 0xFF8000FF. The
  // float copies in channels let fades of less than one unit per step add up.
  p.colour = (static_cast<uint32_t>(c[0] & 0xFF) << 24) | (static_cast<uint32_t>(c[1] & 0xFF) << 16) |
             (static_cast<uint32_t>(c[2] & 0xFF) << 8) | static_cast<uint32_t>(c[3] & 0xFF);
  for (int k = 0; k < 4; ++k) p.channels[k] = static_cast<float>(c[k]);
  p.angularSpeed = Lerp(t.angularSpeedMin, t.angularSpeedMax);
  if (t.angleMin == t.angleMax) {
    p.angle = t.angleMax;
  } else if (t.angleSteps == 0.0f) {
    p.angle = Lerp(t.angleMin, t.angleMax);
  } else {
    // Picks one of angleSteps + 1 evenly spaced angles. For 0 to 2 in 4 steps, a draw of 0.7 gives
    // floor(3.5) = 3, so the angle is 1.5.
    p.angle = t.angleMin + std::floor(RandomFloat01() * (t.angleSteps + 1.0f)) * ((t.angleMax - t.angleMin) / t.angleSteps);
  }
  // The red rate alone decides whether the three colour channels fade.
  p.colourFading = (t.colourFadeTime != kAbsent && t.redFadeRate != kAbsent) ? 1 : 0;
  p.alphaFading = (t.alphaFadeTime != kAbsent && t.alphaFadeRate != kAbsent) ? 1 : 0;
  if (t.azimuth2 == 0.0f && t.polar2 == 0.0f) {
    for (int k = 0; k < 3; ++k) p.velocity[k] = normal[k];
  } else {
    const float a = azimuthBase + RandomFloat01() * azimuthRange;
    float b = polarBase + RandomFloat01() * polarRange;
    // The polar angle is measured from the positive y axis. fmod keeps the sign of its input,
    // hence the added pi for negative results.
    b = std::fmod(b, kPi);
    if (b < 0.0f) b += kPi;
    p.velocity[0] = std::cos(a) * std::sin(b);
    p.velocity[1] = std::cos(b);
    p.velocity[2] = std::sin(a) * std::sin(b);
  }
  float r1 = RandomFloat01();
  float r2 = RandomFloat01();
  // Folds the outer half of the unit square back, so points spread evenly over the triangle: 0.9
  // and 0.4 become 0.1 and 0.6, leaving 0.3 for the third corner.
  if (r1 + r2 > 1.0f) {
    r1 = 1.0f - r1;
    r2 = 1.0f - r2;
  }
  for (int k = 0; k < 3; ++k) p.position[k] = r1 * points[0][k] + r2 * points[1][k] + (1.0f - r1 - r2) * points[2][k];
  particles.push_back(p);
}

void ParticleEmitter::ApplyEffectors(float step) {
  if (batch == nullptr) return;
  for (int32_t code : effectorIds) {
    const int32_t id = code >= 0 ? code - 1 : ~code;
    // For ids of the second list the cosine counts fourfold: a threshold of 0.8 is met from a
    // cosine of 0.2 upwards.
    const float coneFactor = code >= 0 ? 1.0f : 4.0f;
    for (const ParticleEffector& e : batch->effectors) {
      if (e.type == nullptr || e.type->id != id) continue;
      const EffectorType& t = *e.type;
      const bool cone = t.coneAngle != 0.0f && t.coneAngle != kTwoPi;
      float n[3] = {e.direction[0], e.direction[1], e.direction[2]};
      Normalise(n);
      if (cone && t.strength < 0.0f) {
        for (float& v : n) v = -v;
      }
      const float base = t.falloffMode == 1 ? t.falloffFactor * 0.0625f
                         : t.falloffMode == 2 ? t.falloffFactor * 0.00390625f
                                              : 0.0f;
      for (Particle& p : particles) {
        float d3[3];
        for (int k = 0; k < 3; ++k) d3[k] = p.position[k] - e.position[k];
        float q = d3[0] * d3[0] + d3[1] * d3[1] + d3[2] * d3[2];
        // The range is compared with the squared distance: a range of 100 reaches 10 units.
        if (q > t.range) continue;
        float d = std::sqrt(q);
        // A particle exactly on the effector would divide by zero; with d set to 1 its radial push
        // is simply zero.
        if (q == 0.0f) {
          q = 1.0f;
          d = 1.0f;
        }
        if (cone && (d3[0] * n[0] + d3[1] * n[1] + d3[2] * n[2]) / d * coneFactor < t.coneThreshold) continue;
        const float falloff = t.falloffMode == 1 ? base * d : t.falloffMode == 2 ? base * q : 0.0f;
        float f[3];
        if (t.kind == 0) {
          for (int k = 0; k < 3; ++k) f[k] = (e.direction[k] - falloff) * step;
        } else {
          // The push has length strength * step at any distance: offset (3, 0, 4), strength 10 and
          // step 0.02 give (0.12, 0, 0.16), of length 0.2.
          for (int k = 0; k < 3; ++k) f[k] = d3[k] * (t.strength * step / d);
        }
        if (t.target == 0) {
          for (int k = 0; k < 3; ++k) p.velocity[k] += f[k];
          p.velocityChanged = 1;
        } else if (t.target == 1) {
          for (int k = 0; k < 3; ++k) p.position[k] += f[k];
        }
      }
    }
  }
  // These are indices into the type table, not ids, and act on the emitter's particles regardless
  // of position, range or cone.
  for (uint32_t index : forceIndices) {
    if (system == nullptr || index >= system->effectorTypes.size()) continue;
    const EffectorType& t = system->effectorTypes[index];
    for (Particle& p : particles) {
      if (t.target == 0) {
        for (int k = 0; k < 3; ++k) p.velocity[k] += t.direction[k] * step;
        p.velocityChanged = 1;
      } else if (t.target == 1) {
        for (int k = 0; k < 3; ++k) p.position[k] += t.direction[k] * step;
      }
    }
  }
}

// Level -2 on both sides turns culling off, and -1 stands for the emitter's own level. The lower
// bound is inclusive and the upper exclusive: 2 for both keeps heights from groundHeights[2] up
// to, but not including, groundHeights[3].
void ParticleEmitter::CullByHeight() {
  const ParticleType& t = *type;
  if (t.upperLevel == -2 && t.lowerLevel == -2) return;
  if (heightsPending == 1) return;
  const int32_t upper = t.upperLevel == -1 ? level : t.upperLevel;
  // Stops at 3 because the bound is read from entry upper + 1 of a five-entry array.
  const bool hasUpper = upper >= 0 && upper <= 3;
  const int64_t upperBound = hasUpper ? groundHeights[upper + 1] : 2147483647;
  const int32_t lower = t.lowerLevel == -1 ? level : t.lowerLevel;
  int64_t lowerBound;
  if (lower >= 0 && lower <= 4) {
    lowerBound = groundHeights[lower];
  } else if (hasUpper) {
    lowerBound = -2147483648LL;
  } else {
    return;
  }
  for (size_t i = 0; i < particles.size();) {
    const float y = particles[i].position[1];
    if (y < static_cast<float>(lowerBound) || y >= static_cast<float>(upperBound)) {
      // The last particle fills the gap and i stays put so that it is tested as well; particle
      // order is not kept.
      particles[i] = particles.back();
      particles.pop_back();
    } else {
      ++i;
    }
  }
}

void ParticleEmitter::Step(float step) {
  const ParticleType& t = *type;
  if (!degenerate && !emissionSuppressed) Emit(step);
  for (size_t i = 0; i < particles.size();) {
    particles[i].age += step;
    if (particles[i].age >= particles[i].lifetime) {
      particles[i] = particles.back();
      particles.pop_back();
    } else {
      ++i;
    }
  }
  // A mode outside 0 to 2 switches off acceleration as well as damping.
  if (t.dampingMode >= 0 && t.dampingMode <= 2) {
    const float k = t.dampingFactor * step;
    const float a = t.acceleration * step;
    for (Particle& p : particles) {
      if (t.targetSpeed != kAbsent && p.age < t.accelerationTime) p.speed += a;
      if (t.dampingMode != 0) {
        float d = 0.0f;
        for (int c = 0; c < 3; ++c) d += (p.position[c] - centroid[c]) * (p.position[c] - centroid[c]);
        if (t.dampingMode == 1) d = std::sqrt(d);
        // The clamp keeps damping from reversing the speed. Mode 1 with k = 0.01 at distance 20
        // gives 0.2, so the speed is multiplied by 0.8.
        p.speed *= 1.0f - std::min(std::max(d * k, 0.0f), 1.0f);
      }
    }
  }
  ApplyEffectors(step);
  for (Particle& p : particles) {
    if (p.velocityChanged) {
      // Bounded: a non-finite velocity would never shrink below the limit.
      for (int guard = 0; guard < 256; ++guard) {
        const bool out = std::fabs(p.velocity[0]) > 32767.0f || std::fabs(p.velocity[1]) > 32767.0f ||
                         std::fabs(p.velocity[2]) > 32767.0f;
        if (!out) break;
        // Halving the velocity while doubling the speed leaves their product, and so the motion,
        // unchanged: 40000 at speed 3 becomes 20000 at speed 6.
        for (float& v : p.velocity) v *= 0.5f;
        p.speed *= 2.0f;
      }
      p.velocityChanged = 0;
    }
    for (int k = 0; k < 3; ++k) p.position[k] += p.velocity[k] * (p.speed * step);
  }
  CullByHeight();
  for (Particle& p : particles) {
    // An absent sizeTime fails both tests, which leaves the size as emitted.
    if (p.age < t.sizeTime) {
      p.size += t.sizeRate * step;
    } else if (t.sizeTime > kAbsent) {
      p.size = t.finalSize;
    }
  }
  const float rates[3] = {t.redFadeRate, t.greenFadeRate, t.blueFadeRate};
  for (Particle& p : particles) {
    if (p.colourFading) {
      if (p.age >= t.colourFadeTime) {
        p.colourFading = 0;
        // The target replaces red, green and blue only; the alpha byte has its own fade and end
        // time.
        p.colour = (t.targetColour & 0xFFFFFF00u) | (p.colour & 0xFFu);
      } else {
        p.colour = (p.colour & 0xFFFFFF00u) | ToByte(p.channels[3]);
        for (int k = 0; k < 3; ++k) {
          p.channels[k] = std::clamp(p.channels[k] + rates[k] * step, 0.0f, 255.0f);
          const uint32_t shift = 24 - 8 * k;
          p.colour = (p.colour & ~(0xFFu << shift)) | (static_cast<uint32_t>(ToByte(p.channels[k])) << shift);
        }
      }
    }
    if (p.alphaFading) {
      if (p.age >= t.alphaFadeTime) {
        p.alphaFading = 0;
        p.colour = (p.colour & 0xFFFFFF00u) | (t.targetColour & 0xFFu);
      } else {
        p.channels[3] = std::clamp(p.channels[3] + t.alphaFadeRate * step, 0.0f, 255.0f);
        p.colour = (p.colour & 0xFFFFFF00u) | ToByte(p.channels[3]);
      }
    }
    if (p.angularSpeed != 0.0f) {
      // Wraps the angle into one turn: 0.1 less a turn of 0.2 is -0.1, which becomes about 6.18.
      p.angle = std::fmod(p.angle - p.angularSpeed * step, kTwoPi);
      if (p.angle < 0.0f) p.angle += kTwoPi;
    }
  }
}

ParticleBatch::ParticleBatch(ParticleSystem* system_) : system(system_) {
  // The system keeps this raw pointer until the destructor removes it, so the system must outlive
  // its batches.
  if (system != nullptr) system->Register(this);
}

ParticleBatch::~ParticleBatch() {
  if (system != nullptr) system->Unregister(this);
}

}  // namespace hlx
