#include "anim/ModelPose.h"

#include <algorithm>

#include "anim/AnimationPlayer.h"
#include "model/RenderModel.h"

namespace hlx {

void PoseModelMeshes(RenderModel& model, AnimationPlayer& player) {
  // Every animated model is posed every frame: the table keeps its room
  // from one call to the next rather than being made anew for each.
  thread_local IndexPairs mapping;
  for (MeshHandle& mesh : model.meshes) {
    if (!mesh || mesh->player != &player || !mesh->geometry) continue;
    PoseBuffer& pose = mesh->pose;
    if (pose.boneMatrices.empty()) continue;
    mapping.clear();
    for (const SlotMapEntry& entry : mesh->geometry->groupMap) {
      if (entry.slot != 0 && entry.slot < pose.boneMatrices.size()) mapping.push_back({entry.id, entry.slot});
    }
    // The copy stops at the first target past the table: targets ascend.
    std::sort(mapping.begin(), mapping.end(),
              [](const IndexPair& a, const IndexPair& b) { return a.target < b.target; });
    player.ApplyBones(pose.boneMatrices.data(), pose.boneMatrices.size(), mapping, -1);
  }
}

bool PoseModelMeshesWhenSampled(RenderModel& model, AnimationPlayer& player) {
  // The player is read only between its sample tasks.
  if (player.Pending()) {
    try {
      player.WaitReady();
    } catch (...) {
      return false;
    }
  }
  PoseModelMeshes(model, player);
  return true;
}

}  // namespace hlx
