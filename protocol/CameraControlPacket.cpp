// The server's camera control packet (16-bit length): it drives the cutscene
// camera, the controller of the server-controlled view. A flag byte says
// what follows: bit 0 the enabled (hold) flag, bit 3 a focus type, bit 4 an
// eye type, bit 5 and bit 6 the focus's and the eye's own parameters, bit 7
// a 16-bit mask of controller parameters (motion vectors, near and far
// distance, the two fields of view, the projection mode, the ground options,
// the keyed effects, the acceleration scale, the smoothing mode, the spring
// values and the two rates). A cleared hold flag resets the main camera's
// nudges.
//
// The parameters are read into a staging record and applied only when the
// whole payload read cleanly: a short payload or a float that is not finite
// drops the packet with the parameters unchanged. The effect entries and the
// focus and eye parameters are read by the camera's own decoders, which act
// as they read; the points they keep are moved onto the map area the region
// packets loaded, read when the packet arrives. A packet applied whole marks
// its receipt stamp in the change marks. Main thread only.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "net/IsaacRandom.h"
#include "protocol/CameraPackets.h"
#include "protocol/EntityWorld.h"
#include "protocol/GameState.h"
#include "protocol/PacketDecoderSet.h"

namespace hlx {
namespace {

constexpr int32_t kCameraControlOpcode = 18;
constexpr double kCameraControlNearest = 460.0;

struct CameraControlStaging {
  std::optional<Vector3d> focusMaxSpeed, eyeMaxSpeed, focusAcceleration, eyeAcceleration;
  std::optional<double> nearDistance, farDistance;
  std::optional<float> fieldOfView, secondFieldOfView;
  std::optional<int32_t> projectionMode;
  std::optional<bool> groundQueryOption, terrainAvoidance;
  std::optional<int32_t> accelerationScaleDistance;
  std::optional<double> accelerationScale;
  std::optional<int32_t> smoothingMode;
  std::optional<Vector3d> focusSpringAcceleration, eyeSpringAcceleration;
  std::optional<double> focusSpringDamping, eyeSpringDamping;
  std::optional<double> focusRate, eyeRate;
};

// Reads one big-endian float; a value that is not finite fails the buffer.
float ReadCameraControlFloat(ByteBuffer& p) {
  const float value = p.ReadFloat();
  if (!std::isfinite(value)) p.MarkFailed();
  return value;
}

Vector3d ReadCameraControlVector(ByteBuffer& p) {
  const double x = ReadCameraControlFloat(p);
  const double y = ReadCameraControlFloat(p);
  const double z = ReadCameraControlFloat(p);
  return {x, y, z};
}

void ApplyCameraControl(const CameraControlStaging& s, CameraController& c) {
  if (s.focusMaxSpeed) c.focusMaxSpeed = *s.focusMaxSpeed;
  if (s.eyeMaxSpeed) c.eyeMaxSpeed = *s.eyeMaxSpeed;
  if (s.focusAcceleration) c.focusAcceleration = *s.focusAcceleration;
  if (s.eyeAcceleration) c.eyeAcceleration = *s.eyeAcceleration;
  if (s.nearDistance) {
    c.nearDistance = *s.nearDistance;
    c.farDistance = *s.farDistance;
    c.farDistanceDirty = true;
  }
  if (s.fieldOfView) {
    c.fieldOfView = *s.fieldOfView;
    c.secondFieldOfView = *s.secondFieldOfView;
  }
  if (s.projectionMode) c.projectionMode = *s.projectionMode;
  if (s.groundQueryOption) {
    c.groundQueryOption = *s.groundQueryOption;
    c.terrainAvoidance = *s.terrainAvoidance;
  }
  if (s.accelerationScaleDistance) {
    c.accelerationScaleDistance = *s.accelerationScaleDistance;
    c.accelerationScale = *s.accelerationScale;
  }
  if (s.smoothingMode) c.smoothingMode = *s.smoothingMode;
  if (s.focusSpringAcceleration) {
    c.focusSpringAcceleration = *s.focusSpringAcceleration;
    c.eyeSpringAcceleration = *s.eyeSpringAcceleration;
    c.focusSpringDamping = *s.focusSpringDamping;
    c.eyeSpringDamping = *s.eyeSpringDamping;
  }
  if (s.focusRate) c.focusRate = *s.focusRate;
  if (s.eyeRate) c.eyeRate = *s.eyeRate;
}

const PacketStatus& HandleCameraControl(CameraSystem* cameras, const EntityWorld& world, ChangeMarks* marks,
                                       ByteBuffer& p) {
  const uint32_t flags = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // Without a camera the packet is read to its end and changes nothing.
  CameraController scratch;
  CameraController& c = cameras != nullptr ? cameras->cutsceneCamera : scratch;
  if ((flags & 0x08) != 0) {
    const int32_t type = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    if (type != c.focusType) c.SetFocusType(type, true);
  }
  if ((flags & 0x10) != 0) {
    const int32_t type = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    if (type != c.eyeType) c.SetEyeType(type, true);
  }
  CameraControlStaging s;
  if ((flags & 0x80) != 0) {
    const uint32_t mask = p.ReadUInt16();
    if ((mask & 0x0001) != 0) s.focusMaxSpeed = ReadCameraControlVector(p);
    if ((mask & 0x0002) != 0) s.eyeMaxSpeed = ReadCameraControlVector(p);
    if ((mask & 0x0004) != 0) s.focusAcceleration = ReadCameraControlVector(p);
    if ((mask & 0x0008) != 0) s.eyeAcceleration = ReadCameraControlVector(p);
    if ((mask & 0x0010) != 0) {
      const double nearest = ReadCameraControlFloat(p);
      s.nearDistance = nearest < kCameraControlNearest ? kCameraControlNearest : nearest;
      s.farDistance = ReadCameraControlFloat(p);
    }
    if ((mask & 0x0020) != 0) {
      s.secondFieldOfView = ReadCameraControlFloat(p);
      s.fieldOfView = ReadCameraControlFloat(p);
    }
    if ((mask & 0x0040) != 0) s.projectionMode = p.ReadUInt8();
    if ((mask & 0x0080) != 0) p.ReadUInt32();  // carries nothing
    if ((mask & 0x0100) != 0) {
      const uint32_t b = p.ReadUInt8();
      s.groundQueryOption = (b & 1) != 0;
      s.terrainAvoidance = (b & 2) != 0;
    }
    if (p.Failed()) return PacketStatus::Failed;
    if ((mask & 0x0200) != 0 && !c.DecodeEffects(p)) return PacketStatus::Failed;
    if ((mask & 0x0400) != 0) {
      s.accelerationScaleDistance = p.ReadUInt16();
      s.accelerationScale = ReadCameraControlFloat(p);
    }
    if ((mask & 0x0800) != 0) s.smoothingMode = p.ReadUInt8();
    if ((mask & 0x1000) != 0) {
      s.focusSpringAcceleration = ReadCameraControlVector(p);
      s.eyeSpringAcceleration = ReadCameraControlVector(p);
      s.focusSpringDamping = ReadCameraControlFloat(p);
      s.eyeSpringDamping = ReadCameraControlFloat(p);
    }
    if ((mask & 0x2000) != 0) s.focusRate = ReadCameraControlFloat(p);
    if ((mask & 0x4000) != 0) s.eyeRate = ReadCameraControlFloat(p);
    if (p.Failed()) return PacketStatus::Failed;
  }
  const uint64_t now = cameras != nullptr ? c.Now() : 0;
  const CameraArea area = CameraArea::OfTiles(world.mapBaseX, world.mapBaseY, world.mapSizeTiles);
  if ((flags & 0x20) != 0 && c.focus != nullptr && !c.focus->Decode(p, c.entityResolver, area)) {
    return PacketStatus::Failed;
  }
  if ((flags & 0x40) != 0 && c.eye != nullptr && !c.eye->Decode(p, c.entityResolver, now, area)) {
    return PacketStatus::Failed;
  }
  if (p.Failed()) return PacketStatus::Failed;
  ApplyCameraControl(s, c);
  c.enabled = (flags & 1) != 0;
  if (!c.enabled && cameras != nullptr) cameras->mainCamera.ResetNudges();
  if (marks != nullptr) marks->Mark(ChangeMarks::kCameraControlStamp);
  return PacketStatus::Handled;
}

}  // namespace

void RegisterCameraControlPacket(PacketDecoderSet& set, std::function<CameraSystem*()> cameras,
                                 const EntityWorld& world, ChangeMarks* marks) {
  set.SetHandler(kCameraControlOpcode, [cameras = std::move(cameras), &world, marks](
                                           ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    return HandleCameraControl(cameras ? cameras() : nullptr, world, marks, p);
  });
}

}  // namespace hlx
