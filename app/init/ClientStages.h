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
// The same boot list takes the client down (ClientApplication::Shutdown).
// A boot stage may have two halves beside its make: a stop, which ends what
// works on its own (workers, a login) and writes what must be kept, freeing
// nothing another stage reads; and a release, which destroys what the stage
// made. The shutdown runs every stop from the last stage to the first, then
// every release from the last stage to the first: no worker runs once the
// first object is freed, and each object goes before what it was made over.
// Each half names the launcher's shutdown phase it belongs to; the phases
// rise along the taking down, and the launcher hears every one up to a
// half's before it runs (ClientApplication::ReportShutdownStage).
//
// CheckStageOrder is run over a list before its first stage: a stage that
// names a need the list does not make before it stops the start with a
// message naming both stages, so an order that would read an object before
// it exists cannot be started.
//
// No stage is handed the application: a boot stage gets the parts its group
// reads (StagePartsOf, through a member function of the application that
// makes them), and the init stages the application's ClientInitParts.
// Main thread only.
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

// A subsystem call's answer as a stage's: a failed call stops the boot.
enum class BootStep : uint8_t;
StageResult StageResultOf(BootStep step);

// The names of the stages whose objects a stage reads; unused places null.
using StageNeeds = std::array<const char*, 4>;

// A half of a boot stage's taking down; null run: the stage has nothing there.
struct StageTeardown {
  void (*run)(ClientApplication& app);
  uint8_t phase;  // the launcher's shutdown phase the half belongs to
};

struct BootStage {
  const char* name;
  StageNeeds needs;
  StageResult (*run)(ClientApplication& app);
  StageTeardown stop;     // ends the stage's workers and saves; runs before any release
  StageTeardown release;  // destroys what the stage made
};

// A stage handed the parts it reads: the list holds these adapters, which
// ask the application for the stage's parts (a member function the stages'
// list may name) and call the stage with them.
template <typename Parts, Parts (ClientApplication::*kPartsOf)()>
struct StagePartsOf {
  template <StageResult (*kMake)(const Parts&)>
  static StageResult Make(ClientApplication& app) {
    return kMake((app.*kPartsOf)());
  }
  template <void (*kHalf)(const Parts&)>
  static void TakeDown(ClientApplication& app) {
    kHalf((app.*kPartsOf)());
  }
};

// Takes an object out of its member first, then destroys it: whatever its
// destructor reaches finds the member already empty, not a dying object.
template <typename T>
void TakeAndDestroy(std::unique_ptr<T>& member) {
  std::unique_ptr<T> object = std::move(member);
  object.reset();
}

// What an init stage works on: the application's parts it reads and the
// members being made. Observe registers an observer on the client state and
// records it in the members, so that the release takes it off again.
struct ClientInitParts;
struct ClientInitWork {
  ClientInitParts& parts;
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
  void (*release)(ClientInitParts& parts, ClientMembers& m);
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
  // The boot list's halves of the taking down, each beside its stage's make.

  // The title of the game the start-up record names (the game table's first without one).
  static std::string GameTitle(const ClientInitParts& parts);

  // The init list (app/init/ClientInitStages.cpp); each stage is in the folder of what it makes.
  static void MakeInput(ClientInitWork& work);
  static void ReleaseInput(ClientInitParts& parts, ClientMembers& m);
  static void MakeVariables(ClientInitWork& work);
  static void ReleaseVariables(ClientInitParts& parts, ClientMembers& m);
  static void MakeLoadingOverlay(ClientInitWork& work);
  static void ReleaseLoadingOverlay(ClientInitParts& parts, ClientMembers& m);
  static void MakeCamera(ClientInitWork& work);
  static void ReleaseCamera(ClientInitParts& parts, ClientMembers& m);
  static void MakeScriptContext(ClientInitWork& work);
  static void ReleaseScriptContext(ClientInitParts& parts, ClientMembers& m);
  static void MakeBenchmark(ClientInitWork& work);
  static void ReleaseBenchmark(ClientInitParts& parts, ClientMembers& m);
  static void MakeScriptOperations(ClientInitWork& work);
  static void ReleaseScriptOperations(ClientInitParts& parts, ClientMembers& m);
  static void MakeLoginRecords(ClientInitWork& work);
  static void ReleaseLoginRecords(ClientInitParts& parts, ClientMembers& m);
  static void MakeGameRecords(ClientInitWork& work);
  static void ReleaseGameRecords(ClientInitParts& parts, ClientMembers& m);
  static void MakeEntities(ClientInitWork& work);
  static void ReleaseEntities(ClientInitParts& parts, ClientMembers& m);
  static void MakeWorldScene(ClientInitWork& work);
  static void MakeEntityAssets(ClientInitWork& work);
  static void MakeGameStateLinks(ClientInitWork& work);
  static void ReleaseGameStateLinks(ClientInitParts& parts, ClientMembers& m);
  static void HandMembersOver(ClientInitWork& work);
  static void MakeInterfaces(ClientInitWork& work);
  static void ReleaseInterfaces(ClientInitParts& parts, ClientMembers& m);
  static void MakeEntityOverlays(ClientInitWork& work);
  static void ReleaseEntityOverlays(ClientInitParts& parts, ClientMembers& m);
  static void MakeSignIn(ClientInitWork& work);
};

}  // namespace hlx
