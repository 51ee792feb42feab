#include "ops/CameraOperations.h"

#include <cstdint>
#include <utility>

#include "camera/CameraSystem.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

CameraSystem* gCameras = nullptr;
std::function<bool()> gCameraReturnFlag;

ScriptStatus GetCameraPathKeyCount(ScriptContext&, ScriptState& state) {
  const int32_t track = state.PopInt();
  state.PushInt(gCameras != nullptr ? gCameras->pathTracks.KeyCount(track) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus ResetCameraPathTrack(ScriptContext&, ScriptState& state) {
  const int32_t count = state.PopInt();
  const int32_t track = state.PopInt();
  if (gCameras != nullptr) gCameras->pathTracks.Reset(track, count);
  return ScriptStatus::Continue;
}

ScriptStatus AddCameraPathKey(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt();
  const int32_t controlHeight = state.PopInt();
  const int32_t controlCoord = state.PopInt();
  const int32_t height = state.PopInt();
  const int32_t coord = state.PopInt();
  const int32_t index = state.PopInt();
  const int32_t track = state.PopInt();
  if (gCameras == nullptr) return ScriptStatus::Continue;
  gCameras->pathTracks.AddKey(track, index, CameraPathTracks::KeyPoint(coord, height),
                              CameraPathTracks::KeyPoint(controlCoord, controlHeight),
                              CameraPathTracks::KeyAngle(angle));
  return ScriptStatus::Continue;
}

ScriptStatus PlayCameraPath(ScriptContext&, ScriptState& state) {
  constexpr int32_t kOperands = 6;
  if (gCameras == nullptr || !gCameras->HasLocalPlayer() || !gCameras->mainCamera.IsReady()) {
    return ScriptStatus::Suspend;
  }
  if (state.intStackSize < kOperands) {
    state.stackFault = true;
    return RaiseScriptError();
  }
  const int32_t lookKey = state.PopInt();
  const int32_t lookTrack = state.PopInt();
  const int32_t speedB = state.PopInt();
  const int32_t speedA = state.PopInt();
  const int32_t positionKey = state.PopInt();
  const int32_t positionTrack = state.PopInt();
  switch (gCameras->PlayTrackPieces(positionTrack, positionKey, speedA, speedB, lookTrack, lookKey)) {
    case CameraSystem::PathResult::kPlayed:
      return ScriptStatus::Continue;
    case CameraSystem::PathResult::kNotReady:
      state.intStackSize += kOperands;  // the operands stay for the next try
      return ScriptStatus::Suspend;
    case CameraSystem::PathResult::kNoSegments:
      break;
  }
  return RaiseScriptError();
}

// Back to the game's normal camera: the alternative one when the game
// settings' flag says so.
ScriptStatus ReturnToPlayerCameraByConfig(ScriptContext&, ScriptState&) {
  const bool useAlternative = gCameraReturnFlag && gCameraReturnFlag();
  if (gCameras != nullptr) gCameras->Reset(useAlternative);
  return ScriptStatus::Continue;
}

}  // namespace

void BindCameraOperations(CameraSystem* cameras) { gCameras = cameras; }
void BindCameraReturnFlag(std::function<bool()> flag) { gCameraReturnFlag = std::move(flag); }
CameraSystem* BoundCameraSystem() { return gCameras; }

void RegisterCameraOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetCameraPathKeyCount, GetCameraPathKeyCount);
  table.Register(ScriptOp::ResetCameraPathTrack, ResetCameraPathTrack);
  table.Register(ScriptOp::AddCameraPathKey, AddCameraPathKey);
  table.Register(ScriptOp::PlayCameraPath, PlayCameraPath);
  table.Register(ScriptOp::ReturnToPlayerCameraByConfig, ReturnToPlayerCameraByConfig);
}

}  // namespace hlx
