// ClientStages: the client made as a short ordered list of named stages,
// each in the folder of the subsystem it makes, each naming the stages whose
// work it reads.
//
// Two lists make the client. The boot list (Boot) runs over the first ticks
// of the process, one stage after another while the loading bar fills; a
// stage whose subsystem is not there yet makes the boot wait at it, and the
// next tick resumes there. Its "client init" stage runs the second list
// (Init) in one pass: the game side of the client (ClientMembers), object
// by object in the order their observers register. Each init stage has its
// release, and ClientApplication::ReleaseClientMembers runs the releases of
// the same list from the last stage to the first: the order of the taking
// down is the order of the making reversed, written nowhere else.
//
// CheckStageOrder is run over a list before its first stage: a stage that
// names a need the list does not make before it stops the start with a
// message naming both stages, so an order that would read an object before
// it exists cannot be started.
//
// ClientStages is a friend of the application: the stages are the places
// that make its parts. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hlx {

class ClientApplication;
class ClientStateObserver;
struct ClientMembers;

enum class StageResult : uint8_t { kDone, kWait, kStop };

// The names of the stages whose objects a stage reads; unused places null.
using StageNeeds = std::array<const char*, 4>;

struct BootStage {
  const char* name;
  StageNeeds needs;
  StageResult (*run)(ClientApplication& app);
};

// What an init stage works on: the application and the members being made.
// observe registers an observer on the client state and records it in the
// members, so that the release takes it off again.
struct ClientInitWork {
  ClientApplication& app;
  ClientMembers& m;
  std::unique_ptr<ClientMembers>& made;  // the members until the stage that hands them to the application
  void Observe(ClientStateObserver& observer);
};

struct ClientInitStage {
  const char* name;
  StageNeeds needs;
  void (*make)(ClientInitWork& work);
  // Undoes what make bound outside the members (hosts, slots, registrations)
  // and destroys what must go before the members' own destructor runs; null
  // when the members' destructor is enough.
  void (*release)(ClientApplication& app, ClientMembers& m);
};

// Empty when every need of every stage is a stage earlier in the list;
// otherwise what is wrong, naming the stage and the stage it needs.
template <typename Stage, size_t N>
std::string CheckStageOrder(const std::array<Stage, N>& stages);
std::string CheckStageOrder(const char* const* names, const StageNeeds* needs, size_t count);

template <typename Stage, size_t N>
std::string CheckStageOrder(const std::array<Stage, N>& stages) {
  std::array<const char*, N> names{};
  std::array<StageNeeds, N> needs{};
  for (size_t i = 0; i < N; ++i) {
    names[i] = stages[i].name;
    needs[i] = stages[i].needs;
  }
  return CheckStageOrder(names.data(), needs.data(), N);
}

struct ClientStages {
  static constexpr size_t kBootStageCount = 16;
  static constexpr size_t kInitStageCount = 17;
  static const std::array<BootStage, kBootStageCount>& Boot();
  static const std::array<ClientInitStage, kInitStageCount>& Init();

  // The boot list (app/boot/BootStages.cpp and the subsystems' folders).
  static StageResult Joysticks(ClientApplication& app);               // app/boot/BootStages.cpp
  static StageResult LauncherParameters(ClientApplication& app);      // app/boot/BootStages.cpp
  static StageResult ServerEndpoints(ClientApplication& app);         // app/boot/BootStages.cpp
  static StageResult Cache(ClientApplication& app);                   // app/init/cache/CacheStage.cpp
  static StageResult Definitions(ClientApplication& app);             // app/init/definitions/DefinitionsStage.cpp
  static StageResult AssetWorkers(ClientApplication& app);            // app/init/assets/AssetWorkersStage.cpp
  static StageResult Renderer(ClientApplication& app);                // app/init/renderer/RendererStages.cpp
  static StageResult SpriteCache(ClientApplication& app);             // app/init/renderer/RendererStages.cpp
  static StageResult WorldPreparation(ClientApplication& app);        // app/init/world/WorldPreparationStage.cpp
  static StageResult GraphicsSettings(ClientApplication& app);        // app/init/settings/SettingsStages.cpp
  static StageResult ClientInit(ClientApplication& app);              // app/init/ClientInitStages.cpp
  static StageResult Sound(ClientApplication& app);                   // app/init/audio/SoundStage.cpp
  static StageResult SettingCallbacks(ClientApplication& app);        // app/init/settings/SettingsStages.cpp
  static StageResult Console(ClientApplication& app);                 // app/init/console/ConsoleStage.cpp
  static StageResult PlayerSettings(ClientApplication& app);          // app/init/settings/SettingsStages.cpp
  static StageResult BootComplete(ClientApplication& app);            // app/boot/BootStages.cpp
  // The cache stage's cache manager over the update link and its disk store.
  static void MakeCacheManager(ClientApplication& app);

  // The title of the game the start-up record names (the game table's first without one).
  static std::string GameTitle(const ClientApplication& app);

  // The init list (app/init/ClientInitStages.cpp); each stage is in the folder of what it makes.
  static void MakeInput(ClientInitWork& work);
  static void ReleaseInput(ClientApplication& app, ClientMembers& m);
  static void MakeVariables(ClientInitWork& work);
  static void ReleaseVariables(ClientApplication& app, ClientMembers& m);
  static void MakeLoadingOverlay(ClientInitWork& work);
  static void ReleaseLoadingOverlay(ClientApplication& app, ClientMembers& m);
  static void MakeCamera(ClientInitWork& work);
  static void ReleaseCamera(ClientApplication& app, ClientMembers& m);
  static void MakeScriptContext(ClientInitWork& work);
  static void ReleaseScriptContext(ClientApplication& app, ClientMembers& m);
  static void MakeBenchmark(ClientInitWork& work);
  static void ReleaseBenchmark(ClientApplication& app, ClientMembers& m);
  static void MakeScriptOperations(ClientInitWork& work);
  static void ReleaseScriptOperations(ClientApplication& app, ClientMembers& m);
  static void MakeLoginRecords(ClientInitWork& work);
  static void ReleaseLoginRecords(ClientApplication& app, ClientMembers& m);
  static void MakeGameRecords(ClientInitWork& work);
  static void ReleaseGameRecords(ClientApplication& app, ClientMembers& m);
  static void MakeEntities(ClientInitWork& work);
  static void ReleaseEntities(ClientApplication& app, ClientMembers& m);
  static void MakeWorldScene(ClientInitWork& work);
  static void MakeEntityAssets(ClientInitWork& work);
  static void MakeGameStateLinks(ClientInitWork& work);
  static void ReleaseGameStateLinks(ClientApplication& app, ClientMembers& m);
  static void HandMembersOver(ClientInitWork& work);
  static void MakeInterfaces(ClientInitWork& work);
  static void ReleaseInterfaces(ClientApplication& app, ClientMembers& m);
  static void MakeEntityOverlays(ClientInitWork& work);
  static void ReleaseEntityOverlays(ClientApplication& app, ClientMembers& m);
  static void MakeSignIn(ClientInitWork& work);
};

}  // namespace hlx
