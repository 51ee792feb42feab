/*
 * Lets a player's actor ask whether a camera reset is waiting for it, and carries that reset out.
 * ResetPendingFor compares the actor's index with the signed-in player's, and ResetFor hands the
 * camera a view of the actor, resets it and lowers the pending flag. The camera system is looked
 * up afresh in both.
 */
#include "app/init/camera/PlayerCameraWiring.h"

#include <memory>

#include "app/parts/SignInSession.h"
#include "app/tick/TickSubsystems.h"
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
  explicit ClientPlayerCameraReset(const CameraClientParts& parts) : parts_(parts) {}

  bool ResetPendingFor(int32_t playerIndex) override {
    CameraSystem* cameras = Cameras();
    return cameras != nullptr && cameras->resetPending && parts_.session.loginController &&
           parts_.session.loginController->account.localPlayerIndex == playerIndex;
  }
  void ResetFor(PlayerActor& actor) override {
    CameraSystem* cameras = Cameras();
    if (cameras == nullptr) return;
    // The view of the actor, holding it weakly: a removed player is not kept alive.
    SharedRef<Actor> self = actor.SharedThis();
    // An actor that yields no shared reference of its own is looked up by index in the player
    // table. If that finds nothing either, the camera is reset with no local player.
    if (!self && parts_.members && parts_.members->entities) {
      self = SharedRef<Actor>(parts_.members->entities->players.Find(actor.index));
    }
    cameras->localPlayer = self ? std::make_shared<ActorCameraEntity>(self) : nullptr;
    const TickSubsystems& subsystems = parts_.subsystems;
    cameras->Reset(AlternativeCameraFlag(subsystems.DefinitionManagerOrNull()));
    // From here ResetPendingFor answers false until the flag is raised again, which keeps it to
    // one reset per request.
    cameras->resetPending = false;
  }

 private:
  CameraSystem* Cameras() const { return parts_.members ? parts_.members->cameraSystem.get() : nullptr; }
  // A copy of the struct, but its fields are references: the session, the members slot and the
  // subsystems must outlive this object.
  CameraClientParts parts_;
};

std::unique_ptr<ClientPlayerCameraReset> gClientPlayerCameraReset;

}  // namespace

void WirePlayerCameraReset(const CameraClientParts* parts) {
  // Unbound first because the next line destroys the previous object, and the binding must not
  // point at it by then.
  BindPlayerCameraReset(nullptr);
  gClientPlayerCameraReset = parts != nullptr ? std::make_unique<ClientPlayerCameraReset>(*parts) : nullptr;
  BindPlayerCameraReset(gClientPlayerCameraReset.get());
}

}  // namespace hlx
