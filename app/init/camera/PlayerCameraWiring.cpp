#include "app/init/camera/PlayerCameraWiring.h"

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/camera/AlternativeCameraFlag.h"
#include "app/init/camera/CameraEntities.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraSystem.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "scene/actors/PlayerCameraReset.h"

namespace hlx {

namespace {

class ClientPlayerCameraReset final : public PlayerCameraReset {
 public:
  ClientApplication* app = nullptr;

  bool ResetPendingFor(int32_t playerIndex) override {
    CameraSystem* cameras = Cameras();
    return cameras != nullptr && cameras->resetPending && app->signInSession.loginController &&
           app->signInSession.loginController->account.localPlayerIndex == playerIndex;
  }
  void ResetFor(PlayerActor& actor) override {
    CameraSystem* cameras = Cameras();
    if (cameras == nullptr) return;
    // The view of the actor, holding it weakly: a removed player is not kept alive.
    SharedRef<Actor> self = actor.SharedThis();
    if (!self && app->clientMembers && app->clientMembers->entities) {
      self = SharedRef<Actor>(app->clientMembers->entities->players.Find(actor.index));
    }
    cameras->localPlayer = self ? std::make_shared<ActorCameraEntity>(self) : nullptr;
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
  gClientPlayerCameraReset.app = app;
  BindPlayerCameraReset(app != nullptr ? &gClientPlayerCameraReset : nullptr);
}

}  // namespace hlx
