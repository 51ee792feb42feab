#include "ops/CameraModeOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "camera/CameraSystem.h"
#include "ops/CameraOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

int32_t CameraRadiansToTurnUnits(double radians) {
  constexpr double kTwoPi = 6.283185307;
  double a = std::fmod(radians, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  if (!std::isfinite(a)) return 0;
  return static_cast<int32_t>(a * 2607.5945876921437);
}

namespace {

constexpr int32_t kCameraModeFollow = 1;

int32_t CameraModeTileX(int32_t coord) { return ((coord >> 14) & 0x3fff) * 512 + 256; }
int32_t CameraModeTileZ(int32_t coord) { return (coord & 0x3fff) * 512 + 256; }
// Heights given by scripts are in quarter units; kept inside 32 bits.
int32_t CameraModeHeight(int32_t height) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{height} * 4, INT32_MIN, INT32_MAX));
}

// A focus point the player camera looks at: a still node at a world point.
class CameraModeFocusNode final : public CameraEntity {
 public:
  CameraModeFocusNode(const Vector3d& at, int32_t level) : at_(at), level_(level) {}
  Vector3d CameraPosition() const override { return at_; }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override { return level_; }
  int32_t Plane() const override { return level_; }

 private:
  Vector3d at_;
  int32_t level_;
};

// The camera keeps only a weak reference to what it looks at.
std::shared_ptr<CameraEntity> gCameraModeFocusNode;

// A local player and a ready controller; otherwise the instruction waits.
bool CameraModeGate(CameraSystem* cameras, CameraController& controller) {
  return cameras->HasLocalPlayer() && controller.IsReady();
}

ScriptStatus EnterScriptCamera(ScriptContext&, ScriptState&) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !cameras->EnterServerMode()) return ScriptStatus::Suspend;
  return ScriptStatus::Continue;
}

ScriptStatus ReturnToPlayerCamera(ScriptContext&, ScriptState& state) {
  const bool flag = state.PopInt() == 1;
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr) return ScriptStatus::Continue;
  if (cameras->HasLocalPlayer()) {
    cameras->Reset(flag);
  } else {
    cameras->mainCamera.SetMode(flag ? CameraSystem::kCutsceneMode : kCameraModeFollow);
  }
  return ScriptStatus::Continue;
}

ScriptStatus IsScriptCameraActive(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  state.PushInt(cameras != nullptr && cameras->mainCamera.GetMode() == CameraSystem::kCutsceneMode ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsCameraFollowingPlayer(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  state.PushInt(cameras != nullptr && cameras->mainCamera.GetMode() == kCameraModeFollow ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsPlayerCameraReady(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  state.PushInt(cameras != nullptr && cameras->mainCamera.IsReady() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetCameraYaw(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->Active())) return ScriptStatus::Suspend;
  Quaterniond q;
  int32_t pitch = 0, yaw = 0;
  cameras->Active().GetViewAngles(q, pitch, yaw);
  state.PushInt(static_cast<int32_t>((int64_t{3072} - yaw) % 2048));
  return ScriptStatus::Continue;
}

ScriptStatus GetCameraPitch(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->mainCamera)) return ScriptStatus::Suspend;
  Quaterniond q;
  int32_t pitch = 0, yaw = 0;
  cameras->Active().GetViewAngles(q, pitch, yaw);
  state.PushInt(pitch);
  return ScriptStatus::Continue;
}

template <bool kPitch, bool kPositive>
ScriptStatus TurnCamera(ScriptContext&, ScriptState&) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->mainCamera)) return ScriptStatus::Suspend;
  cameras->mainCamera.Nudge(kPitch, kPositive);
  cameras->cameraMoved = true;
  return ScriptStatus::Continue;
}

template <bool kLookAt>
ScriptStatus MoveOrTurnCameraToCoord(ScriptContext&, ScriptState& state) {
  constexpr int32_t kOperands = 4;
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->mainCamera)) return ScriptStatus::Suspend;
  if (state.intStackSize < kOperands) {
    state.stackFault = true;
    return ScriptStatus::Continue;
  }
  const int32_t p2 = state.PopInt();
  const int32_t p1 = state.PopInt();
  const int32_t height = CameraModeHeight(state.PopInt());
  const int32_t coord = state.PopInt();
  const int32_t x = CameraModeTileX(coord);
  const int32_t z = CameraModeTileZ(coord);
  const bool done = kLookAt ? cameras->LookAt(x, z, height, p1, p2, 0) : cameras->MoveTo(x, z, height, p1, p2);
  if (!done) {
    state.intStackSize += kOperands;  // the operands stay for the next try
    return ScriptStatus::Suspend;
  }
  cameras->cameraMoved = true;
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraAngles(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->Active())) return ScriptStatus::Suspend;
  const int32_t yaw = state.PopInt();
  const int32_t pitch = state.PopInt();
  // The camera keeps the yaw turned (1024 - yaw); GetCameraYaw turns it back.
  cameras->SetAngles(pitch, yaw);
  return ScriptStatus::Continue;
}

ScriptStatus FocusCameraOnCoord(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !CameraModeGate(cameras, cameras->mainCamera)) return ScriptStatus::Suspend;
  const int32_t coord = state.PopInt();
  const int32_t x = CameraModeTileX(coord);
  const int32_t z = CameraModeTileZ(coord);
  int32_t height = -1;
  if (!cameras->GroundHeightAt(x, z, height) || height == -1) {
    state.PushInt(coord);
    return ScriptStatus::Suspend;
  }
  const int32_t level = cameras->localPlayer ? cameras->localPlayer->Plane() : 0;
  gCameraModeFocusNode = std::make_shared<CameraModeFocusNode>(
      Vector3d{static_cast<double>(x), static_cast<double>(height) + 200.0, static_cast<double>(z)}, level);
  PlayerCameraController& player = cameras->mainCamera;
  player.SetFocusType(1, true);
  if (player.focus && player.focus->type == 1) {
    static_cast<EntityCameraFocus&>(*player.focus).SetTarget(gCameraModeFocusNode, {}, false);
  }
  cameras->cameraMoved = true;
  return ScriptStatus::Continue;
}

// Picks the step along each axis toward the direction h; a mostly diagonal
// direction steps the full distance on both axes.
void CameraAheadSteps(double h, int32_t m, int32_t& e, int32_t& f) {
  const double s = std::sin(h);
  const double c = std::cos(h);
  const double C = std::fabs(s * m);
  const double D = m * c;
  const double G = std::fabs(D);
  e = static_cast<int32_t>(s * m);
  f = static_cast<int32_t>(D);
  auto full = [m](int32_t v) { return v < 1 ? -m : m; };
  if (!(0.0 < C && 0.0 < G)) return;
  if (C > G) {
    if (G / C > 0.35) {
      e = full(e), f = full(f);
    } else {
      f = 0;
    }
  } else {
    if (C / G > 0.35) {
      e = full(e), f = full(f);
    } else if (C < G) {
      e = 0;
    }
  }
}

ScriptStatus GetCoordAheadOfCamera(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || !cameras->Active().eye || !cameras->localPlayer) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  const Vector3d at = cameras->localPlayer->CameraPosition();
  const auto ix = static_cast<int64_t>(at.x);
  const auto iz = static_cast<int64_t>(at.z);
  Vector3d view;
  if ((ix % 512 == 0 && iz % 512 == 0) || !cameras->Active().GetViewDirection(view)) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  const int32_t level = cameras->localPlayer->Plane();
  const int32_t tx = static_cast<int32_t>(ix / 512);
  const int32_t tz = static_cast<int32_t>(iz / 512);
  // The angle of the direction's ground part: its X over its length (a
  // direction straight up or down has none).
  const double t = view.x, u = view.z;
  const double length = std::sqrt(t * t + u * u);
  if (!(length > 0.0)) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  double h = std::acos(std::clamp(t / length, -1.0, 1.0));
  if (u < 0.0) h = 2.0 * M_PI - h;
  // |n| of INT32_MIN does not fit: the distance is kept to a map's width.
  const int32_t m = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t{n}), 0x3fff));
  int32_t e = 0, f = 0;
  CameraAheadSteps(h, m, e, f);
  const int32_t sign = n >= 1 ? 1 : -1;
  // A step past the map's edge stays on the edge tile rather than spilling
  // into the level bits.
  const int32_t outX = std::clamp(tx + sign * e, 0, 0x3fff);
  const int32_t outZ = std::clamp(tz + sign * f, 0, 0x3fff);
  state.PushInt(outZ | (level << 28) | (outX << 14));
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraSceneCentre(ScriptContext&, ScriptState& state) {
  const int32_t coord = state.PopInt();
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr) return ScriptStatus::Continue;
  if (coord == -1) {
    cameras->sceneCentreSet = false;
    cameras->sceneCentreLevel = -1;
    cameras->sceneCentreX = cameras->sceneCentreZ = 0;
  } else {
    cameras->sceneCentreSet = true;
    cameras->sceneCentreLevel = (coord >> 28) & 3;
    cameras->sceneCentreX = (coord >> 14) & 0x3fff;
    cameras->sceneCentreZ = coord & 0x3fff;
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraLoadCoord(ScriptContext&, ScriptState& state) {
  const int32_t coord = state.PopInt();
  CameraSystem* cameras = BoundCameraSystem();
  if (cameras == nullptr || coord == -1) return ScriptStatus::Continue;
  const int32_t level = (coord >> 28) & 3, x = (coord >> 14) & 0x3fff, z = coord & 0x3fff;
  if (level == cameras->loadLevel && x == cameras->loadX && z == cameras->loadZ) return ScriptStatus::Continue;
  cameras->loadLevel = level, cameras->loadX = x, cameras->loadZ = z;
  cameras->loadedForCoord.reset();
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraZoomRange(ScriptContext&, ScriptState& state) {
  const int32_t far = state.PopInt();
  const int32_t near = state.PopInt();
  if (CameraSystem* cameras = BoundCameraSystem()) {
    cameras->mainCamera.SetZoomRange(near < 1 ? 256 : near, far < 1 ? 320 : far);
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetCameraZoomRange(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  state.PushInt(cameras != nullptr ? cameras->mainCamera.GetZoomSmall() : 0);
  state.PushInt(cameras != nullptr ? cameras->mainCamera.GetZoomLarge() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraViewAngles(ScriptContext&, ScriptState& state) {
  const int32_t second = state.PopInt();
  const int32_t first = state.PopInt();
  if (CameraSystem* cameras = BoundCameraSystem()) {
    cameras->mainCamera.SetFieldOfViewRange(first <= 0 ? 90.0f : 23040.0f / static_cast<float>(first),
                                            second <= 0 ? 112.39024f : 23040.0f / static_cast<float>(second));
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetCameraViewAngles(ScriptContext&, ScriptState& state) {
  CameraSystem* cameras = BoundCameraSystem();
  auto whole = [](float v) { return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -2e9f, 2e9f)) : 0; };
  state.PushInt(cameras != nullptr ? whole(cameras->mainCamera.GetFieldOfViewSmall()) : 0);
  state.PushInt(cameras != nullptr ? whole(cameras->mainCamera.GetFieldOfViewLarge()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraViewAngleLimits(ScriptContext&, ScriptState& state) {
  const int32_t d = state.PopInt();
  const int32_t c = state.PopInt();
  const int32_t b = state.PopInt();
  const int32_t a = state.PopInt();
  auto over = [](float k, int32_t v) { return v <= 0 ? 0.0f : k / static_cast<float>(v); };
  if (CameraSystem* cameras = BoundCameraSystem()) {
    cameras->mainCamera.SetFieldOfViewLimits(over(23040.0f, a), over(23040.0f, b), over(35318.805f, c),
                                             over(35318.805f, d));
  }
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterCameraModeOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::EnterScriptCamera, EnterScriptCamera);
  table.Register(ScriptOp::ReturnToPlayerCamera, ReturnToPlayerCamera);
  table.Register(ScriptOp::IsScriptCameraActive, IsScriptCameraActive);
  table.Register(ScriptOp::IsCameraFollowingPlayer, IsCameraFollowingPlayer);
  table.Register(ScriptOp::IsPlayerCameraReady, IsPlayerCameraReady);
  table.Register(ScriptOp::GetCameraYaw, GetCameraYaw);
  table.Register(ScriptOp::GetCameraPitch, GetCameraPitch);
  table.Register(ScriptOp::TurnCameraYawPositive, TurnCamera<false, true>);
  table.Register(ScriptOp::TurnCameraYawNegative, TurnCamera<false, false>);
  table.Register(ScriptOp::TurnCameraPitchPositive, TurnCamera<true, true>);
  table.Register(ScriptOp::TurnCameraPitchNegative, TurnCamera<true, false>);
  table.Register(ScriptOp::MoveCameraToCoord, MoveOrTurnCameraToCoord<false>);
  table.Register(ScriptOp::TurnCameraTowardCoord, MoveOrTurnCameraToCoord<true>);
  table.Register(ScriptOp::SetCameraAngles, SetCameraAngles);
  table.Register(ScriptOp::FocusCameraOnCoord, FocusCameraOnCoord);
  table.Register(ScriptOp::GetCoordAheadOfCamera, GetCoordAheadOfCamera);
  table.Register(ScriptOp::SetCameraSceneCentre, SetCameraSceneCentre);
  table.Register(ScriptOp::SetCameraLoadCoord, SetCameraLoadCoord);
  table.Register(ScriptOp::SetCameraZoomRange, SetCameraZoomRange);
  table.Register(ScriptOp::GetCameraZoomRange, GetCameraZoomRange);
  table.Register(ScriptOp::SetCameraViewAngles, SetCameraViewAngles);
  table.Register(ScriptOp::GetCameraViewAngles, GetCameraViewAngles);
  table.Register(ScriptOp::SetCameraViewAngleLimits, SetCameraViewAngleLimits);
}

}  // namespace hlx
