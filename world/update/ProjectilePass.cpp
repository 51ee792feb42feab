/*
 * Moves a list of projectiles on by one tick. RunProjectilePass settles each entry's lifetime and
 * start first; only one that has started and reached its first tick goes on to the flight helpers.
 * These share the entry's motion record: ReaimProjectile and InitialiseProjectile write velocities
 * into it, and StepProjectile adds them to the transform's position, so the step comes last.
 */
#include "world/update/ProjectilePass.h"

#include <cmath>

namespace hlx {

namespace {

constexpr float kProjectilePi = 3.1415927f;

// The level whose ground an entity at (x, z) stands on: one up on a bridge tile.
int32_t ProjectileEffectiveLevel(const ProjectilePassInput& in, int32_t level, float x, float z) {
  // Level 3 is the highest with ground, so it is not raised. A tile is 512 units wide: x = 1300
  // falls in tile 2.
  if (in.tileFlags == nullptr || level >= 3) return level;
  const int32_t tileX = static_cast<int32_t>(x / 512.0f);
  const int32_t tileZ = static_cast<int32_t>(z / 512.0f);
  return in.tileFlags->IsBridgeTile(tileX, tileZ) ? level + 1 : level;
}

// Ground height at (x, z); 0 where the ground is not known.
float ProjectileGround(const ProjectilePassInput& in, int32_t level, float x, float z) {
  int32_t h = 0;
  if (in.ground == nullptr ||
      !in.ground->GroundHeightAt(ProjectileEffectiveLevel(in, level, x, z), static_cast<int32_t>(x),
                                 static_cast<int32_t>(z), h)) {
    return 0.0f;
  }
  return static_cast<float>(h);
}

SharedRef<Actor> ProjectileEntity(const ProjectilePassInput& in, int32_t ref) {
  // Without both tables the reference is empty, and callers fall back to the stored coordinates.
  if (in.npcs == nullptr || in.players == nullptr) return SharedRef<Actor>();
  return GetEntityByKey(*in.npcs, *in.players, static_cast<uint32_t>(ref));
}

// The point the projectile flies to: the target entity, else the target tile
// position; false with neither.
bool ProjectileTargetPoint(const ProjectilePassInput& in, const ProjectileNode& p, float& x, float& z, int32_t& level) {
  // Looked up anew at each call, so the entity's present position wins over the stored one.
  if (SharedRef<Actor> target = ProjectileEntity(in, p.targetRef)) {
    const Vector3 at = target->GetPosition();
    x = at.x;
    z = at.z;
    level = target->level;
    return true;
  }
  if (p.targetX != -1 && p.targetZ != -1) {
    x = static_cast<float>(p.targetX);
    z = static_cast<float>(p.targetZ);
    level = p.level;
    return true;
  }
  return false;
}

void ReaimProjectile(const ProjectilePassInput& in, ProjectileNode& p, uint32_t tick) {
  ProjectileMotion& m = p.motion;
  float tx = 0.0f, tz = 0.0f;
  int32_t targetLevel = p.level;
  if (!ProjectileTargetPoint(in, p, tx, tz, targetLevel)) return;
  const float* pos = p.transform->position;
  // Steps left, this one included: lastCycle 110 at tick 101 gives 10, so 1000 units take 100 per
  // tick. The pass removes entries past lastCycle first, which keeps this from reaching zero.
  const float n = static_cast<float>(static_cast<uint32_t>(p.lastCycle) - tick + 1u);
  m.velocityX = (tx - pos[0]) / n;
  m.velocityZ = (tz - pos[2]) / n;
  m.horizontalSpeed = std::sqrt(m.velocityX * m.velocityX + m.velocityZ * m.velocityZ);
  const float landing = ProjectileGround(in, targetLevel, tx, tz) + static_cast<float>(p.endHeight);
  if (p.angle != -1.0f) {
    // Solves n * v + a * n * n / 2 = height still to cover. With v = 10, n = 10 and no height
    // difference, a is -2: the steps run 9, 7, 5 down to -9 and sum to 0.
    m.verticalAcceleration = 2.0f * (landing - pos[1] - n * m.velocityY) / (n * n);
  } else {
    m.velocityY = (landing - pos[1]) / n;
  }
}

void InitialiseProjectile(const ProjectilePassInput& in, ProjectileNode& p) {
  ProjectileMotion& m = p.motion;
  float sx = static_cast<float>(p.sourceX);
  float sz = static_cast<float>(p.sourceZ);
  int32_t sourceLevel = p.level;
  if (SharedRef<Actor> source = ProjectileEntity(in, p.sourceRef)) {
    const Vector3 at = source->GetPosition();
    // A source entity at exactly the origin is passed over and the stored source coordinates stay.
    if (at.x != 0.0f || at.y != 0.0f || at.z != 0.0f) {
      sx = at.x;
      sz = at.z;
      sourceLevel = source->level;
    }
  }
  float h = ProjectileGround(in, sourceLevel, sx, sz) + static_cast<float>(p.startHeight);
  const float dx = static_cast<float>(p.targetX - p.sourceX);
  const float dz = static_cast<float>(p.targetZ - p.sourceZ);
  // Shifts the launch point arcValue units towards the stored target: dx 300, dz 400 and arcValue
  // 50 add 30 and 40. The check on dx and dz prevents a division by zero length.
  if (p.arcValue > 0 && (dx != 0.0f || dz != 0.0f)) {
    const float length = std::sqrt(dx * dx + dz * dz);
    sx += static_cast<float>(p.arcValue) * dx / length;
    sz += static_cast<float>(p.arcValue) * dz / length;
  }
  if (p.flag != 0) h += static_cast<float>(p.startHeight);
  p.transform->position[0] = sx;
  p.transform->position[1] = h;
  p.transform->position[2] = sz;
  const float d = static_cast<float>(static_cast<uint32_t>(p.lastCycle) - static_cast<uint32_t>(p.firstCycle) + 1u);
  float tx = 0.0f, tz = 0.0f;
  int32_t targetLevel = p.level;
  if (ProjectileTargetPoint(in, p, tx, tz, targetLevel)) {
    m.velocityX = (tx - sx) / d;
    m.velocityZ = (tz - sz) / d;
  }
  m.horizontalSpeed = std::sqrt(m.velocityX * m.velocityX + m.velocityZ * m.velocityZ);
  if (p.angle != -1.0f) {
    // The angle is in radians and sets the launch slope; -1 marks a projectile without one, which
    // climbs or falls evenly.
    m.velocityY = m.horizontalSpeed * std::tan(p.angle);
  } else {
    const float landing = ProjectileGround(in, targetLevel, tx, tz) + static_cast<float>(p.endHeight);
    m.velocityY = (landing - h) / d;
  }
  m.initialised = 1;
}

void StepProjectile(const ProjectilePassInput& in, ProjectileNode& p) {
  ProjectileMotion& m = p.motion;
  float* pos = p.transform->position;
  pos[0] += m.velocityX;
  pos[2] += m.velocityZ;
  if (p.flag != 0) {
    pos[1] = ProjectileGround(in, p.level, pos[0], pos[2]) + static_cast<float>(p.startHeight);
  } else if (p.angle != -1.0f) {
    // Half the acceleration goes in before the velocity changes, which matches the sum
    // ReaimProjectile solves; another order would miss the landing height.
    pos[1] += m.velocityY + m.verticalAcceleration / 2.0f;
    m.velocityY += m.verticalAcceleration;
  } else {
    pos[1] += m.velocityY;
  }
  SceneNode::MarkMoved(p.transform);
  const Quat q = ProjectileOrientation(m.velocityX, m.velocityY, m.velocityZ, m.horizontalSpeed);
  p.transform->rotation[0] = q.x;
  p.transform->rotation[1] = q.y;
  p.transform->rotation[2] = q.z;
  p.transform->rotation[3] = q.w;
  SceneNode::MarkSubtreeDirty(p.transform, SceneNode::kTurned);
  m.moved = 1;
  // Only the drawn level rises over a bridge; p.level stays as it was.
  m.drawLevel = ProjectileEffectiveLevel(in, p.level, pos[0], pos[2]);
}

}  // namespace

Quat ProjectileOrientation(float vx, float vy, float vz, float horizontalSpeed) {
  const float pitch = std::atan2(vy, horizontalSpeed);
  const Quat pitchRotation{std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f)};
  Quat yawRotation;
  if (vx != 0.0f || vz != 0.0f) {
    float yaw = std::atan2(vx, vz);
    // Turns the yaw half a circle from the flight direction while keeping it between -pi and pi:
    // pi/2 becomes -pi/2.
    yaw = yaw > 0.0f ? yaw - kProjectilePi : yaw + kProjectilePi;
    yawRotation = Quat{0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)};
  }
  return Quat::Multiply(yawRotation, pitchRotation);
}

void RunProjectilePass(ProjectileList& list, uint32_t tick, const ProjectilePassInput& in) {
  for (auto it = list.entries.begin(); it != list.entries.end();) {
    ProjectileNode& p = **it;
    ProjectileMotion& m = p.motion;
    if (m.seen == 0) {
      m.seen = 1;
      m.firstSeenTick = static_cast<int32_t>(tick);
    }
    // Past its end: gone. One that never started ends where its end tick
    // would have been had it started when first seen.
    const uint32_t end = p.started != 0 ? static_cast<uint32_t>(p.lastCycle)
                                        : static_cast<uint32_t>(m.firstSeenTick + p.lastCycle);
    // The end tick itself still flies. Resources go before the erase, since p may not outlive it.
    if (end < tick) {
      p.ReleaseRenderResources();
      it = list.entries.erase(it);
      continue;
    }
    // Advanced here so that every later continue already points at the next entry.
    ++it;
    if (p.started == 0) {
      // A failed gate is not polled again, but the entry stays listed until its end passes.
      if (m.gateFailed != 0) continue;
      const ProjectileStart gate = in.starter != nullptr ? in.starter->Poll(p, tick) : ProjectileStart::Ready;
      if (gate == ProjectileStart::Failed) m.gateFailed = 1;
      if (gate != ProjectileStart::Ready) continue;
      // Done once, guarded by started: relative ticks 20 and 80 passing the gate at tick 1000
      // become 1020 and 1080.
      p.firstCycle += static_cast<int32_t>(tick);
      p.lastCycle += static_cast<int32_t>(tick);
      p.started = 1;
      p.updateFlag = 1;
    }
    if (tick < static_cast<uint32_t>(p.firstCycle) || p.transform == nullptr) continue;
    if (in.ground != nullptr) ReaimProjectile(in, p, tick);
    // Runs once, and the step follows in the same tick, so the first tick already leaves the
    // launch point.
    if (m.initialised == 0) InitialiseProjectile(in, p);
    StepProjectile(in, p);
  }
}

}  // namespace hlx
