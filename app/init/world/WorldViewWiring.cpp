/*
 * Once per frame, this connects the camera system to the running client through a short-lived host
 * object. DrawClientWorldView checks that the client is in the game with a world and a main render
 * context, settles the rectangle, then passes a stack-made host to the camera system's DrawFrame.
 * The host keeps little of its own: its answers come from the client members, session, protocol,
 * settings and subsystems at the moment of each call. What must last between frames, such as the
 * load gate and the roof frame number, lives in ClientWorld.
 */
#include "app/init/world/WorldViewWiring.h"

#include <cstdint>
#include <vector>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/MenuDestinationMarks.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/LoginController.h"
#include "camera/CameraSystem.h"
#include "interface/HookScripts.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderContext.h"
#include "world/update/World.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

// The parts are a struct of references, so the copy held here still sees objects that are replaced
// later, and everything they refer to must outlive the host.
class ClientWorldViewHost final : public WorldViewHost {
 public:
  ClientWorldViewHost(const WorldViewParts& parts, float seconds, const ViewRect& view)
      : parts_(parts), seconds_(seconds), view_(view) {}

  // This and Ground() dereference the members and their world unchecked, so both must exist before
  // the camera system uses the host; DrawClientWorldView tests for them first.
  World* CurrentWorld() override { return parts_.members->world->Get(); }
  const CameraGround* Ground() override { return parts_.members->world->Ground(); }
  // The outputs are written only on success. A false return leaves the caller's values as they
  // were, whether the entities, the login controller or the player at the local index is absent.
  bool LocalPlayer(Vector3& position, int32_t& level, int32_t& size) override {
    if (!parts_.members->entities || !parts_.session.loginController) return false;
    const SharedRef<PlayerActor>& player =
        parts_.members->entities->players.Find(parts_.session.loginController->account.localPlayerIndex);
    if (!player) return false;
    position = SceneNode::GetWorldPosition(player->transform);
    level = player->level;
    size = player->size;
    return true;
  }
  uint64_t FrameClockMs() override { return GetFrameClock().frameTimeMs; }
  double DeltaSeconds() override { return seconds_; }
  int32_t GameTick() override {
    return parts_.protocol.protocolClient ? parts_.protocol.protocolClient->entities.tick : 0;
  }
  // A rectangle with either side at zero or below counts as unset and gives the main context's
  // size, or 0 by 0 without a context.
  void ViewportSize(int32_t& width, int32_t& height) override {
    if (view_.width > 0 && view_.height > 0) {
      width = view_.width;
      height = view_.height;
      return;
    }
    RenderContext* main = Application::MainContext();
    width = main != nullptr ? main->Width() : 0;
    height = main != nullptr ? main->Height() : 0;
  }
  // Unlike ViewportSize, this ignores the view's rectangle and gives the full height of the main
  // context.
  int32_t TargetHeight() override {
    RenderContext* main = Application::MainContext();
    return main != nullptr ? main->Height() : 0;
  }
  // The effective roof removal: the chosen setting, or the value a script
  // put over it for the time being (the mirror follows the setting whenever
  // the setting changes, is loaded or is saved).
  int32_t RemoveRoof() override { return Setting(GraphicsSettingId::RemoveRoofMirror); }
  int32_t GroundDecor() override { return Setting(GraphicsSettingId::GroundDecor); }
  int32_t GroundBlending() override { return Setting(GraphicsSettingId::GroundBlending); }
  void RunHookScript(int32_t event, int32_t id, int32_t value) override {
    auto* runtime = parts_.subsystems.interfaces.get();
    const TriggerDescriptor trigger = GetTriggerDescriptor(event);
    if (runtime == nullptr || trigger.type == -1) return;
    runtime->Scripts().RunTriggerScript(trigger, id, value);
  }
  void SendMapLoadReport(uint32_t elapsedMs) override {
    // The time goes out as four bytes, highest first: 1500 ms is 0x000005DC, sent as 00 00 05 DC.
    const std::vector<uint8_t> payload = {static_cast<uint8_t>(elapsedMs >> 24), static_cast<uint8_t>(elapsedMs >> 16),
                                          static_cast<uint8_t>(elapsedMs >> 8), static_cast<uint8_t>(elapsedMs)};
    SendGamePacket(parts_.session, WorldViewFrame::kMapLoadReportPacket, payload);
  }
  // The gate belongs to the world's per-tick update, so its state carries over from one frame's
  // host to the next.
  LoadGate& Loading() override { return parts_.members->world->entityUpdate.loadGate; }
  void SyncEntities(int32_t) override {
    ClientEntities* entities = parts_.members->entities.get();
    if (entities == nullptr) return;
    // The nodes are synced first because LocalPlayer below reads the position from the player's
    // scene node.
    entities->SyncSceneNodes();
    UpdateClientDestinationMarkers(parts_.members, parts_.subsystems, parts_.cache);
    Vector3 position;
    int32_t level = 0, size = 1;
    if (LocalPlayer(position, level, size)) entities->TallyTiles(position, size);
  }
  void RefreshRoofMarker(int32_t, const float eye[3], const float target[3]) override {
    ClientEntities* entities = parts_.members->entities.get();
    Vector3 position;
    int32_t level = 0, size = 1;
    World* world = parts_.members->world ? parts_.members->world->Get() : nullptr;
    if (entities == nullptr || !entities->world || world == nullptr || !LocalPlayer(position, level, size)) return;
    // A new generation each frame: the roofs round the player and on the
    // camera's line of sight to its target (0 would stamp nothing).
    ClientWorld& client = *parts_.members->world;
    // Wrapping to 1 avoids both signed overflow and the value 0: after 2147483647 comes 1. The
    // early return above leaves the number unchanged.
    client.roofFrame = client.roofFrame == INT32_MAX ? 1 : client.roofFrame + 1;
    const bool stopAtFirst = parts_.members->cameraSystem && parts_.members->cameraSystem->RoofStopsAtFirst();
    // The target is passed before the eye, the reverse of this method's own parameters.
    world->MarkRoofHiding(*entities->world, client.roofFrame, stopAtFirst, level, position.x, position.z, target,
                          eye);
  }
  const FreeFlyInputState* FreeFlyInput() override {
    // The result points into the host, so it lasts only as long as the host and is overwritten by
    // the next call.
    input_ = ReadFreeFlyInput();
    return &input_;
  }
  void ViewportChanged() override {
    // The scale is worked out again from its request (the interface-size
    // setting's or a script's) for the window the view is in.
    if (SceneRenderer* renderer = ClientRenderer(parts_.subsystems)) renderer->interfaceScale.Recompute();
  }
  SceneRendererEntry* Renderer() override { return ClientSceneEntry(parts_.subsystems); }
  void Debug(const char* text) override { Log(LogLevel::kDebug, log_tag::kClient, "%s", text); }

 private:
  // Without a settings object every setting reads as 0.
  int32_t Setting(GraphicsSettingId id) {
    return parts_.settings.graphicsSettings ? parts_.settings.graphicsSettings->Value(id) : 0;
  }
  const WorldViewParts parts_;
  float seconds_;
  ViewRect view_;
  FreeFlyInputState input_;
};

}  // namespace

// The empty rectangle makes ViewportSize fall back to the main context's size.
std::unique_ptr<WorldViewHost> MakeWorldViewHost(const WorldViewParts& parts, float seconds) {
  return std::make_unique<ClientWorldViewHost>(parts, seconds, ViewRect{});
}

std::unique_ptr<WorldViewHost> MakeWorldViewHost(const WorldViewParts& parts, float seconds, const ViewRect& view) {
  return std::make_unique<ClientWorldViewHost>(parts, seconds, view);
}

bool DrawClientWorldView(const WorldViewParts& parts, float seconds, const ViewRect& view) {
  const std::unique_ptr<ClientMembers>& members = parts.members;
  if (!members || !members->cameraSystem || !members->world) return false;
  if (parts.clientState.Get() != ClientState::kInGame || members->world->Get() == nullptr) return false;
  RenderContext* main = Application::MainContext();
  if (main == nullptr) return false;
  // Both sides must be positive for the view to be used: a view of 800 by 0 is replaced by the
  // whole window from its origin.
  const ViewRect rect = view.width > 0 && view.height > 0 ? view : ViewRect{0, 0, main->Width(), main->Height()};
  // The frame's host lives on the stack: one is made every frame.
  ClientWorldViewHost host(parts, seconds, rect);
  members->cameraSystem->DrawFrame(rect, host);
  if (members->groundItems) members->groundItems->UpdateFrame(GetFrameClock().frameTimeMs);
  return true;
}

}  // namespace hlx
