// DefinitionManager: the owner of every definition kind of the client, the
// one object through which the game reaches definitions by kind and id.
//
// Update, once per game tick on the main thread, steps the archive loader
// jobs and walks the states:
//   0  start the loaders (group preloader of archive 12, file preloaders of
//      3 and 49 with the preload option; fonts of 13 and settings of 28
//      always), make the slot table;
//   1  create each kind's provider (DefinitionKinds table, start-up
//      policies) as soon as the archives it needs are ready;
//   2  make the loading list and the progress total: the sum of the stores'
//      own targets, so that done reaches total exactly when all are ready;
//   3  wait for the required archives and for every loader;
//   4  step the message-template index (with the preload option), prepare
//      every store until it is ready (progress done = the sum of the stores'
//      progress), then sweep every store with the age 2000.
// A kind without a maker gets no provider; the manager names it once in
// MissingKinds and does not wait for it.
//
// The manager is a render-device resource (category 1): a device reset
// clears every kind's store, as decoded definitions may hold device data.
//
// Reset (the game-control packet's definition reset) goes back to state 0
// and creates the providers afresh. Definitions held elsewhere keep a plain
// pointer to their provider (and one to each other across kinds), so the old
// providers are retired as one set: their stores drop every definition they
// hold, and the set is freed, at the reset or at a later Update, once no
// definition of any of its providers is alive (ProviderUse). A set still
// held at the end goes with the manager, which the client destroys after the
// world, the interfaces and the scripts.
//
// Ownership: the manager owns its providers (retired sets too), the loader
// jobs and their results (group table, file tables, fonts) and the archive
// state map. Threads: Update, Reset, ClearAllCaches and SetContentFlag run on
// the main thread; lookups may come from any thread once a provider exists,
// and lock in the store (the slot table changes only on the main thread, in
// state 1 and at a reset, when no worker looks definitions up).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/CacheManager.h"
#include "definitions/DefinitionKinds.h"
#include "definitions/loaders/ArchiveLoader.h"
#include "definitions/loaders/FontLoader.h"
#include "definitions/loaders/SettingsArchiveLoader.h"
#include "definitions/stores/IdStateMap.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

struct VariableDomainType;
class VariableDefinition;
class KeyValueTableDefinition;
class ParamDefinition;
class AnimationDefinition;
class AnimationSetDefinition;
class TaskDefinition;
class MapElementDefinition;
class MessageTemplateDefinition;
class MessageTemplateDefinitionProvider;
class PairListDefinition;
class EnvironmentDefinition;

class DefinitionManager final : public DeviceResource {
 public:
  static constexpr uint32_t kReleaseAge = 2000;
  static constexpr int32_t kDeviceCategory = 1;

  explicit DefinitionManager(CacheManager& cache, bool preload = true);
  ~DefinitionManager();
  DefinitionManager(const DefinitionManager&) = delete;
  DefinitionManager& operator=(const DefinitionManager&) = delete;

  void Update();

  // The definition of a kind's id; Failed and empty while the kind has no provider.
  DefinitionRef<Definition> Lookup(uint32_t slot, int32_t id, const AssetStatus** status = nullptr);
  template <typename T>
  DefinitionRef<T> LookupAs(uint32_t slot, int32_t id, const AssetStatus** status = nullptr) {
    return StaticRefCast<T>(Lookup(slot, id, status));
  }
  // The named lookups of the kinds that callers reach by name: the kind's
  // store answers (state not looked at); empty (and Failed) without a provider.
  DefinitionRef<KeyValueTableDefinition> LookupKind8(int32_t id);
  DefinitionRef<ParamDefinition> LookupKind11(int32_t id, const AssetStatus** status = nullptr);
  DefinitionRef<AnimationDefinition> LookupKind12(int32_t id);
  DefinitionRef<MessageTemplateDefinition> LookupKind27(int32_t id);
  DefinitionRef<PairListDefinition> LookupKind28(int32_t id);
  DefinitionRef<AnimationSetDefinition> LookupKind32(int32_t id);
  DefinitionRef<TaskDefinition> LookupKind35(int32_t id);
  DefinitionRef<MapElementDefinition> LookupKind36(int32_t id, const AssetStatus** status = nullptr);
  DefinitionRef<EnvironmentDefinition> LookupKind76(int32_t id, const AssetStatus** status = nullptr);
  // The kind-29 definition of an id: only the provider is asked for (the
  // manager's state is not looked at); the not-found definition, empty,
  // when the kind has no provider.
  DefinitionRef<Definition> LookupKind(int32_t id);
  DefinitionProvider* GetDomain0Provider() const { return Provider(60); }
  DefinitionProvider* GetVarBitProvider() const { return Provider(69); }
  DefinitionProvider* GetDomain9Provider() const { return Provider(80); }

  // The variable definition of an id in a domain (the domain's variable
  // kind); empty before state 4 or for no domain.
  DefinitionRef<Definition> FindProvider(const VariableDomainType* domain, int32_t id);
  DefinitionRef<VariableDefinition> FindVariable(const VariableDomainType* domain, int32_t id);
  // The bit-field definition of an id (kind 69); empty before state 4.
  DefinitionRef<Definition> LookupPrimaryKind(int32_t id);
  DefinitionProvider* Provider(uint32_t slot) const { return slot < kDefinitionKindSlots ? slots_[slot] : nullptr; }
  // The provider of the message-template kind (slot 27), by its own class:
  // its index and its value formatter are reached there. Null while the
  // kind has none.
  MessageTemplateDefinitionProvider* MessageTemplates() const { return messageTemplates_; }

  // Clears every kind's store (a render-device reset at level 0).
  void ClearAllCaches();
  // The render device's notifications (the manager registers as a device
  // resource when a device exists): both clear every kind's store.
  void ReleaseGpuObjects() override { ClearAllCaches(); }
  void OnDeviceReset(int32_t level) override;
  // The definitions were reset by the server: back to state 0; the current
  // providers are retired (see the header note).
  void Reset();
  // The content flag (the login reply owns it); a change clears the kinds
  // whose decoding reads it (6, 9 and 10).
  void SetContentFlag(bool flag);
  bool ContentFlag() const { return contentFlag_; }

  // Readiness of the archives the definitions need; asks each one only when due.
  bool RequiredArchivesReady();
  // One archive of that check: clears allReady unless the archive is ready.
  void CheckArchiveReady(bool& allReady, bool markRequested, uint32_t archive);

  uint32_t State() const { return state_; }
  // State 4: every required archive is there and no loader runs; the
  // definitions can be looked up.
  static constexpr uint32_t kReadyState = 4;
  bool Ready() const { return state_ == kReadyState; }
  int64_t ProgressTotal() const { return progressTotal_; }
  int64_t ProgressDone() const { return progressDone_; }
  size_t LoadingListSize() const { return loadingList_.size(); }
  int32_t ProviderCount() const;
  // The kinds that would get a provider if their definition type existed.
  int32_t ExpectedProviderCount() const;
  const std::vector<uint32_t>& MissingKinds() const { return missingKinds_; }
  // The archives the manager waits for (the required ones, with the preload
  // option the preloaded ones too) that the cache's master index does not
  // list: while any is missing the manager cannot get past its waits.
  std::vector<uint32_t> MissingArchives() const;
  size_t LoaderCount() const { return loaders_.size(); }
  const LoaderProgress& Loaders() const { return loaderProgress_; }
  // The providers of the retired sets that are still held.
  size_t RetiredProviderCount() const;

  // The loaders' results.
  const std::vector<std::vector<uint8_t>>& ScriptTable() const { return groupTable12_; }
  const FilePreloader::FileTable& InterfaceTable() const { return fileTable3_; }
  const FilePreloader::FileTable& TableArchive() const { return fileTable49_; }
  const FontLoader::FontList& Fonts() const { return fonts_; }
  SharedRef<Font> FindFont(int32_t id) const;
  // The settings records of archive 28 (a record is null until its group decoded).
  const SettingsRecords& Settings() const { return settings_; }
  const SettingsGroup9* GetSettingsGroup9() const { return settings_.group9.get(); }
  // The graphics defaults: twelve font and sprite-sheet ids taken from the
  // interface style ids of settings group 3 (the six smart values, the two
  // signed bytes and the seven smart values, numbered 0 to 14 in that
  // order). False, `ids` untouched, until group 3 has decoded.
  static constexpr size_t kGraphicsDefaultCount = 12;
  bool GraphicsDefaults(std::array<int32_t, kGraphicsDefaultCount>& ids) const;

 private:
  void StartLoaders();
  void StepLoaders();
  bool CreateProviders();
  void DriveStores();
  // Frees every retired set none of whose definitions is alive any more.
  void ReleaseRetired();
  const ArchiveInfo* ArchiveOf(uint32_t archive) const;
  bool ArchiveReady(uint32_t archive) const;

  CacheManager& cache_;
  bool preload_;
  bool contentFlag_ = true;
  bool primed_ = false;
  std::atomic<uint32_t> state_{0};  // read by lookups on worker threads (bit fields, tasks)
  int64_t progressTotal_ = 0;
  int64_t progressDone_ = 0;
  std::array<DefinitionProvider*, kDefinitionKindSlots> slots_{};
  static constexpr uint32_t kMessageTemplateSlot = 27;
  MessageTemplateDefinitionProvider* messageTemplates_ = nullptr;  // slots_[kMessageTemplateSlot], typed
  std::vector<std::unique_ptr<DefinitionProvider>> providers_;
  // Sets retired by resets, each in order of creation, kept while any of its definitions lives.
  std::vector<std::vector<std::unique_ptr<DefinitionProvider>>> retired_;
  std::vector<DefinitionProvider*> loadingList_;
  std::vector<uint32_t> missingKinds_;
  std::unique_ptr<IdStateMap> archiveStates_;
  bool firstArchiveCheck_ = false;
  std::vector<std::unique_ptr<ArchiveLoader>> loaders_;
  LoaderProgress loaderProgress_;
  std::vector<std::vector<uint8_t>> groupTable12_;
  FilePreloader::FileTable fileTable3_;
  FilePreloader::FileTable fileTable49_;
  FontLoader::FontList fonts_;
  SettingsRecords settings_;
};

}  // namespace hlx
