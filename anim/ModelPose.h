// PoseModelMeshes: a player's sampled bones into the meshes of a model it
// animates, so the model draws in the pose the player stands at. Every mesh
// whose player is `player` gets, for each vertex group of its geometry, the
// player's bone of that group id in the group's slot of its pose.
//
// Called on the main thread after the player's sample task is done
// (AnimationPlayer::WaitReady); the meshes are the model's own.
#pragma once

namespace hlx {

class AnimationPlayer;
class RenderModel;

void PoseModelMeshes(RenderModel& model, AnimationPlayer& player);

// Waits for the player's pending sample, then poses the model's meshes with
// it. False (the meshes keep the last pose shown) when the sample failed.
bool PoseModelMeshesWhenSampled(RenderModel& model, AnimationPlayer& player);

}  // namespace hlx
