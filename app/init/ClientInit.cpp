/*
 * Supplies the client init's small helpers: script files and variable definitions for the script
 * machine, the chat-text code lengths, the game selector and the saving of the preload list. The
 * two sources hold plain pointers to objects owned elsewhere, so those objects must outlive them,
 * and a null pointer makes every lookup come back empty. Answers given before the data is there
 * are the same null or false as for data that does not exist, so a caller cannot tell the two
 * apart.
 */
#include "app/init/ClientInit.h"
#include "app/init/renderer/BenchmarkTestsWiring.h"

#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/camera/AlternativeCameraFlag.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/renderer/LoadingBoxWiring.h"
#include "app/SteadyClock.h"
#include "app/tick/GpuBenchmark.h"
#include "app/init/camera/PlayerCameraWiring.h"
#include "app/init/world/LocationWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/InitObservers.h"
#include "app/init/renderer/MapViewWiring.h"
#include "assets/preload/AssetPreloadList.h"
#include "cache/FileSystemStore.h"
#include "cache/FolderListener.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "ops/EventTargetOperations.h"
#include "ops/GameStateOperations.h"
#include "interface/menu/EntityOverlay.h"
#include "ops/DefinitionOperations.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"

#include "app/ClientApplication.h"
#include "app/GameStateWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/scripts/ClientStateOperationWiring.h"
#include "app/init/definitions/DefinitionOperationWiring.h"
#include "app/init/scripts/GameStateOperationWiring.h"
#include "app/init/definitions/DefinitionQueryWiring.h"
#include "app/init/StartupWorkWiring.h"
#include "app/init/scripts/WorldListOperationWiring.h"
#include "app/init/interfaces/EventTargetWiring.h"
#include "app/init/scripts/ScriptVariableStores.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/client/ClientObject.h"
#include "app/init/camera/CameraWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/init/ClientSettingsWiring.h"
#include "app/init/interfaces/WebPageWiring.h"
#include "app/init/world/LocalPlayerWiring.h"
#include "ops/WorldMapOperations.h"
#include "app/init/world/ContactMarkers.h"
#include "ops/CameraOperations.h"
#include "app/client/ClientVariableStore.h"
#include "app/client/ItemContainerStore.h"
#include "app/client/ScheduledVariables.h"
#include "app/client/StateObservers.h"
#include "app/login/ClientSignIn.h"
#include "cache/ArchiveInfo.h"
#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "app/init/models/ActorAnimationWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "definitions/DefinitionManager.h"
#include "app/init/scripts/ScriptClientHosts.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/InputReport.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/models/PlayerModelWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/world/WorldTickWiring.h"
#include "script/vm/ScriptRunner.h"
#include "app/ServerScriptBridge.h"
#include "app/ServerUrlOpener.h"
#include "app/init/ClientServiceWiring.h"
#include "app/boot/BootDriver.h"
#include "app/client/HeldSceneObjects.h"
#include "app/init/renderer/SceneRendererWiring.h"

namespace hlx {

// C++ allows no array of length zero, so one blank row stands here while the count below is 0.
// Loops must go by the count, or they would take the blank row for an entry.
const PendingClientObject kObjectsToCome[] = {{0, "", "", ""}};
const size_t kObjectsToComeCount = 0;

// The returned buffer stays owned by this object and is refilled by the next successful call, so a
// caller must finish with one script before asking for another.
ByteBuffer* DefinitionScriptFiles::GetScriptFile(uint32_t id) {
  if (definitions_ == nullptr) return nullptr;
  const std::vector<std::vector<uint8_t>>& table = definitions_->ScriptTable();
  // The range test comes first because it guards the indexing. With 5 entries, id 5 gives null,
  // and so does a negative number converted to the unsigned id, since it wraps to a huge value. An
  // empty entry counts as no script.
  if (id >= table.size() || table[id].empty()) return nullptr;
  if (!file_) file_ = std::make_unique<ByteBuffer>();
  file_->Assign(table[id].data(), table[id].size());
  return file_.get();
}

// The caller shares ownership, so a definition it keeps stays valid for as long as it holds the
// pointer.
std::shared_ptr<const ScriptVariable> DefinitionScriptFiles::FindVariableDefinition(uint32_t domainId, int32_t id) {
  return variables_ != nullptr ? variables_->SharedVariable(static_cast<int32_t>(domainId), id) : nullptr;
}

std::shared_ptr<const ScriptVarBit> DefinitionScriptFiles::FindVarBitDefinition(int32_t id) {
  return variables_ != nullptr ? variables_->SharedVarBit(id) : nullptr;
}

// Goes from archive to group to file, and each step needs the result of the one before. Any step
// that is not done ends the call with false and leaves the output untouched, so a later call
// simply starts over.
bool CacheHuffmanSource::FetchLengths(std::vector<uint8_t>& out) {
  if (cache_ == nullptr) return false;
  const ArchiveInfo* archive = cache_->Archive(HuffmanCodec::kArchive);
  if (archive == nullptr) return false;
  uint32_t group = 0;
  if (!IsDone(cache_->FindGroupByName(*archive, HuffmanCodec::kGroupName, group))) return false;
  SharedByteArray file;
  // A finished request is not enough: the file itself must also be present before its bytes are
  // read below.
  if (!IsDone(cache_->RequestFile(file, *archive, static_cast<int32_t>(group), 0, kPriorityLevels[1], true, false,
                                  false)) ||
      !file) {
    return false;
  }
  // Copied out because this function's hold on the file ends when it returns.
  out.assign(file->Data(), file->Data() + file->Capacity());
  return true;
}

// Game 0 is a real game and maps to 1, which leaves 0 free to mean any other game: 3 gives 2,
// while 1 gives 0.
int32_t GameSelectorFor(int32_t gameId) {
  if (gameId == 0) return 1;
  if (gameId == 3) return 2;
  return 0;
}

ClientMembers::ClientMembers() = default;

// Defined here rather than in the header because destroying the unique_ptr members needs their
// complete types, which the header only forward-declares. Members go in reverse order of
// declaration, so moving one in the struct changes the teardown order.
ClientMembers::~ClientMembers() = default;

void SavePreloadList(ClientMembers& members) {
  if (!members.preloadList || !members.objectCacheStore) return;
  // Written into the room of the last save's record, which the store hands back once that write is done.
  FileSystemBytes record = members.objectCacheStore->TakeWriteBuffer();
  members.preloadList->SaveRecord(record);
  // Both callbacks are empty, so the outcome of the write is ignored here. They capture nothing,
  // so they stay valid even if they run after the members are gone.
  members.objectCacheStore->SubmitWrite(
      AssetPreloadList::kRecordKey, std::move(record), [](const std::string&) {},
      [](const std::string&, int, const std::string&) {});
}

}  // namespace hlx
