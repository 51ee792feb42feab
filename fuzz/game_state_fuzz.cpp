// Feeds random payloads to every handler of the game-state, camera,
// interface-side, sound and client-state packets, several
// packets per input so that later ones meet the records earlier ones built.
// Input: repeated (handler selector byte, length byte, payload). Whatever the
// bytes, nothing may read or write out of bounds and no exception may
// escape; a packet refused as malformed must leave the state as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "camera/CameraSystem.h"
#include "core/threads/WorkerRegistry.h"
#include "protocol/CameraPackets.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "world/update/EnvironmentOverride.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/InterfaceSideTestSupport.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace {

constexpr int32_t kOpcodes[] = {
    98, 72, 20, 125, 67, 57, 71, 59, 46, 19, 113, 126, 24, 52, 75, 70, 41, 13, 120, 74, 107,
    147, 173, 89, 84, 26, 80, 94, 21, 96, 9, 110, 37, 83, 31, 85, 86, 164, 165, 185, 189,
    133, 171, 162, 149, 184, 190, 158, 166, 119, 88, 16, 103, 151, 174, 177, 152,
    116, 140, 36,
    95, 66, 5, 117, 61, 111, 49, 18,
    // Components, sub-interfaces, option slots and public chat.
    34, 109, 4, 108, 121, 40, 27, 58, 137, 186, 146, 99, 77, 73, 60, 50, 100, 142, 87, 78, 32, 25,
    97, 115, 118, 35, 55, 56, 45, 102, 42, 81, 22, 39, 30,
    // Sound packets.
    131, 2, 53, 127, 134, 105, 10, 76, 172, 167, 128, 159, 160, 3, 175,
    // Client-state and game-control packets.
    0, 14, 38, 69, 123, 145, 155, 178, 188, 8, 43, 183, 135, 132, 90, 180, 47, 181, 65, 157, 153, 138, 79,
};

// The application's side as far as the packets reach it: the camera and a
// listener; the rest only counts what the packets asked.
struct FuzzServices final : hlx::ClientServiceHost {
  void SetMinimapMode(int32_t, bool) override { ++calls; }
  void SetCountdown(int32_t) override { ++calls; }
  void LeaveWorld(int32_t, bool) override { ++calls; }
  void ResetClient() override { ++calls; }
  int32_t AverageFrameRate() override { return 50; }
  float CurrentFrameRate() override { return 50.0f; }
  void StoreMachineId(const uint8_t*, const std::string&) override { ++calls; }
  void Diagnostic(int32_t) override { ++calls; }
  int32_t DisplayLanguage() override { return 0; }
  void SetWalkOption(const hlx::String&, int32_t) override { ++calls; }
  bool SetEnvironmentOverride(std::unique_ptr<hlx::EnvironmentOverride>) override { return ++calls, false; }
  int calls = 0;
  hlx::CameraSystem* Cameras() override { return cameras; }
  bool SoundListener(int32_t& x, int32_t& h, int32_t& y, int32_t& level) override {
    x = h = y = level = 0;
    return true;
  }
  // The fuzzed packets' fades have no area objects to reach here; counted so
  // a decoded fade still does something observable.
  void FadeAreaObjects(int32_t, bool, uint32_t, float, int32_t) override { ++fades; }
  hlx::CameraSystem* cameras = nullptr;
  int fades = 0;
};

// A sound file source that has no sounds: voices wait for them.
struct NoSoundFiles final : hlx::SoundFileSource {
  const hlx::AssetStatus& RequestFile(int32_t, int32_t, hlx::SharedByteArray&) override {
    return hlx::kAssetPending;
  }
};

// One sound manager on SDL's dummy driver for the whole run (its voice table
// is bounded, so inputs cannot grow it).
hlx::SoundManager& FuzzSoundManager() {
  static NoSoundFiles files;
  static hlx::WorkerRegistry registry;
  static hlx::SoundManager* manager = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto* made = new hlx::SoundManager();
    auto full = [] { return 1.0f; };
    made->Init(&files, {full, full, full, full, full}, nullptr, registry);
    return made;
  }();
  return *manager;
}

// The state without the change marks (a refused zone packet still marks its stamp).
std::string StateOf(hlx::test::GameStateFixture& f) {
  std::string dump = hlx::test::Dump(f);
  return dump.substr(0, dump.rfind("\nMK"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::test::InterfaceSideFixture f;
  f.client.localPlayer = std::make_unique<hlx::LocalPlayer>(f.client.players);
  // The interfaces loaded (open packets act instead of waiting) and one
  // speaker for public chat.
  f.LoadFrame();
  hlx::SharedRef<hlx::test::FlatScene> scene = hlx::MakeShared<hlx::test::FlatScene>();
  hlx::PlayerActorTable players;
  players.EnsureRecord(3)->actor = hlx::PlayerActor::Create(hlx::SharedRef<hlx::SceneOwner>(scene), 3);
  if (players.Find(3)) players.Find(3)->name = "Bob";
  f.client.entities.players = &players;
  // The camera packets drive a camera without a world: its moves wait (retry)
  // and its control packet reaches the cutscene camera.
  hlx::CameraSystem cameras([](int32_t, int32_t) { return std::shared_ptr<hlx::CameraEntity>(); },
                            [] { return uint64_t{1000}; });
  hlx::CameraTargetRecord target;
  hlx::CameraPacketHost host;
  host.cameras = [&cameras] { return &cameras; };
  host.resetFlag = [] { return false; };
  host.target = &target;
  hlx::RegisterCameraPackets(f.decoders, f.client, host);
  FuzzServices services;
  services.cameras = &cameras;
  f.client.gameState.services = &services;
  FuzzSoundManager();
  size_t at = 0;
  while (at + 2 <= size) {
    const int32_t opcode = kOpcodes[data[at] % (sizeof kOpcodes / sizeof kOpcodes[0])];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    std::vector<uint8_t> payload(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    const std::string before = StateOf(f);
    const int32_t status = f.Run(opcode, payload);
    if (status == hlx::PacketStatus::Failed.code && StateOf(f) != before) std::abort();
  }
  f.client.entities.players = nullptr;
  players.records.clear();
  return 0;
}
