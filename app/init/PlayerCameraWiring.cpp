/*
 * Lets the camera take up the local player's actor after a reset has been requested.
 * ResetPendingFor tells whether a reset is due for a given player, and ResetFor gives the camera
 * system a new entity to follow, resets it and clears the request. One object with the
 * application's pointer serves this, and WirePlayerCameraReset binds or unbinds it.
 */
#include "app/init/PlayerCameraWiring.h"

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/AlternativeCameraFlag.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "camera/CameraSystem.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/PlayerCameraReset.h"

namespace hlx {

namespace {

// The local player's actor as the camera sees it, found by index.
class PlayerActorCameraEntity final : public CameraEntity {
 public:
  // Keeps the index and not the actor, so each query finds whichever actor holds that index now.
  // When there is none, the position is the default one and the level 0.
  PlayerActorCameraEntity(ClientApplication& app, int32_t index) : app_(app), index_(index) {}
  Vector3d CameraPosition() const override {
    const PlayerActor* actor = Find();
    if (actor == nullptr) return {};
    const Vector3 p = SceneNode::GetWorldPosition(actor->transform);
    return {p.x, p.y, p.z};
  }
  Quaterniond CameraOrientation() const override { return {}; }
  int32_t DrawnLevel() const override {
    const PlayerActor* actor = Find();
    return actor != nullptr ? actor->level : 0;
  }
  int32_t Plane() const override { return DrawnLevel(); }

 private:
  // The raw pointer carries no ownership, so callers use it at once and do not store it.
  const PlayerActor* Find() const {
    if (!app_.clientMembers || !app_.clientMembers->entities) return nullptr;
    return app_.clientMembers->entities->players.Find(index_).get();
  }
  ClientApplication& app_;
  int32_t index_;
};

class ClientPlayerCameraReset final : public PlayerCameraReset {
 public:
  ClientApplication* app = nullptr;

  bool ResetPendingFor(int32_t playerIndex) override {
    CameraSystem* cameras = Cameras();
    // Without a login controller there is no local index to compare with, so nothing is pending.
    // The comparison keeps other players' actors from using up the reset.
    return cameras != nullptr && cameras->resetPending && app->loginController &&
           app->loginController->account.localPlayerIndex == playerIndex;
  }
  void ResetFor(PlayerActor& actor) override {
    CameraSystem* cameras = Cameras();
    if (cameras == nullptr) return;
    // The new entity is in place before Reset runs, so a read of localPlayer during the reset
    // finds it. The request is cleared last.
    cameras->localPlayer = std::make_shared<PlayerActorCameraEntity>(*app, actor.index);
    cameras->Reset(AlternativeCameraFlag(app->DefinitionManagerOrNull()));
    cameras->resetPending = false;
  }

 private:
  CameraSystem* Cameras() const {
    return app != nullptr && app->clientMembers ? app->clientMembers->cameraSystem.get() : nullptr;
  }
};

ClientPlayerCameraReset gClientPlayerCameraReset;

}  // namespace

void WirePlayerCameraReset(ClientApplication* app) {
  // The object outlives the application and holds a plain pointer to it, so null must be passed
  // before the application goes; that also removes the binding.
  gClientPlayerCameraReset.app = app;
  BindPlayerCameraReset(app != nullptr ? &gClientPlayerCameraReset : nullptr);
}

}  // namespace hlx
