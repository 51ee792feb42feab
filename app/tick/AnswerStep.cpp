// ClientApplication::OnAnswersArrived: the steps of the game tick that wait
// on the cache's answers during the start (worker messages, the update
// connection with the disk store's results, the definitions' loading, the
// background download), run again between ticks as soon as a worker has
// answered. A chain of reads (an index, then its groups, then the store's
// figures, then the walk) then moves on at the pace of the disk store and
// the update server instead of one link per 20 ms tick.
//
// The steps keep the tick's order. Nothing that counts ticks runs here: the
// decoded-group cache ages only in the tick, and the definitions are updated
// here only while they load (once ready, their update releases what has gone
// unused by age). Once the definitions are loaded and the background
// download has finished, an answer leaves the rest to the tick.
#include "app/ClientApplication.h"
#include "app/tick/Interface2D.h"
#include "cache/BackgroundDownload.h"
#include "cache/CacheManager.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

// The definitions' load stage once every store is prepared.
constexpr int32_t kAnswerStepDefinitionsReady = 4;
// Their start-up moves one state per update; the states that need no answer
// are passed at once, up to this many in one step.
constexpr int kAnswerStepDefinitionPasses = 4;

}  // namespace

bool ClientApplication::IdlePreparationAllowed() {
  if (!cacheUpdate.cacheManager || !bootDriver->BootComplete()) return false;
  if (subsystems.definitions && subsystems.definitions->LoadStatus().loadStage != kAnswerStepDefinitionsReady) {
    return false;
  }
  if (!cacheUpdate.cacheDownloader || cacheUpdate.cacheDownloader->Limit() == 0 ||
      cacheUpdate.cacheDownloader->CurrentState() == CacheDownloader::kFinished) {
    return true;
  }
  // The walk checks what the disk store holds: a chain of short store round
  // trips. Only a walk that has found groups to download runs for long.
  if (cacheUpdate.cacheDownloader->CurrentState() < CacheDownloader::kWalk) return false;
  for (const CacheDownloader::Progress& item : cacheUpdate.cacheDownloader->Items()) {
    if (item.requestable > 0) return true;
  }
  return false;
}

bool ClientApplication::StepIdlePreparation() {
  return rendering.interface2D && rendering.interface2D->StepIdlePreparation();
}

void ClientApplication::OnAnswersArrived() {
  // Before the boot is complete the tick is only the boot step, and after a
  // close request nothing new is started.
  if (!cacheUpdate.cacheManager || !bootDriver->BootComplete() || !running) return;
  const bool definitionsLoading =
      subsystems.definitions && subsystems.definitions->LoadStatus().loadStage != kAnswerStepDefinitionsReady;
  const bool downloadWalking = cacheUpdate.cacheDownloader && cacheUpdate.cacheDownloader->Limit() > 0 &&
                               cacheUpdate.cacheDownloader->CurrentState() != CacheDownloader::kFinished;
  if (!definitionsLoading && !downloadWalking) return;
  WorkerRegistry::Get().DeliverMainThreadMessages();
  cacheUpdate.cacheManager->TakeAnswers();
  RunBackgroundPrefetch();
  PrintCacheProgress();
  for (int pass = 0; pass < kAnswerStepDefinitionPasses && subsystems.definitions; ++pass) {
    const int32_t before = subsystems.definitions->LoadStatus().loadStage;
    if (before == kAnswerStepDefinitionsReady) break;
    subsystems.definitions->Update();
    if (subsystems.definitions->LoadStatus().loadStage == before) break;
  }
}

}  // namespace hlx
