/*
 * Brings up the definition providers through a small state machine, then answers lookups from
 * them. Update moves state_ on by at most one step per call, from starting loaders, through
 * creating providers and waiting for archives, to driving the stores. providers_ owns the
 * providers in creation order, while slots_, loadingList_ and messageTemplates_ hold plain
 * pointers to the same objects and have to be emptied whenever it is. Lookups go from a slot to
 * its provider's store. Reset moves the whole set to retired_ and returns to state 0, so the same
 * path runs again.
 */
#include "definitions/DefinitionManager.h"

#include <algorithm>

#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/AnimationSetDefinition.h"
#include "definitions/types/ContentProviders.h"
#include "definitions/types/EnvironmentDefinition.h"
#include "definitions/types/Group29Definition.h"
#include "definitions/types/KeyValueTableDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"

namespace hlx {

namespace {

constexpr uint32_t kScriptArchive = 12;
constexpr uint32_t kInterfaceArchive = 3;
constexpr uint32_t kTableArchive = 49;
constexpr uint32_t kFontArchive = 13;
constexpr uint32_t kSettingsArchive = 28;
// Checked before the manager is ready; the second list only with the preload option.
constexpr uint32_t kRequiredArchives[] = {2, 57, 16, 17, 18, 19, 20, 21, 22, 28, 13};
// Archive 49 has a preloader in StartLoaders but is not in this list, so state 3 waits for it only
// through its loader job.
constexpr uint32_t kPreloadArchives[] = {12, 3, 8, 24, 25, 27, 29, 26};
// The kinds whose decoding reads the content flag.
constexpr uint32_t kContentKinds[] = {6, 9, 10};

}  // namespace

// Starts no work: state_ stays 0 until the first Update, which creates the loaders.
DefinitionManager::DefinitionManager(CacheManager& cache, bool preload)
    : DeviceResource(kDeviceCategory), cache_(cache), preload_(preload) {}

DefinitionManager::~DefinitionManager() {
  // Loaders first, then the providers (and their stores) in reverse order
  // of creation; retired providers last, as definitions may point at them.
  loaders_.clear();
  loadingList_.clear();
  slots_.fill(nullptr);
  messageTemplates_ = nullptr;
  while (!providers_.empty()) providers_.pop_back();
  // Goes from the newest set to the oldest and, unlike ReleaseRetired, does not ask whether
  // definitions are still alive, so their holders have to be gone by now.
  while (!retired_.empty()) {
    while (!retired_.back().empty()) retired_.back().pop_back();
    retired_.pop_back();
  }
}

const ArchiveInfo* DefinitionManager::ArchiveOf(uint32_t archive) const {
  return cache_.Archive(static_cast<int32_t>(archive));
}

// An archive the cache has no info for counts as not ready.
bool DefinitionManager::ArchiveReady(uint32_t archive) const {
  const ArchiveInfo* info = ArchiveOf(archive);
  return info != nullptr && IsDone(cache_.IsArchiveReady(*info));
}

void DefinitionManager::Update() {
  // Runs in each state, because the last outside holder of a retired definition may let go at any
  // time after a reset.
  if (!retired_.empty()) ReleaseRetired();
  StepLoaders();
  switch (state_.load()) {
    case 0:
      StartLoaders();
      slots_.fill(nullptr);
      messageTemplates_ = nullptr;
      state_ = 1;
      break;
    case 1:
      // The result is ignored here. The call is made for its first round of checks, so that the
      // required archives are asked about while the providers are still being created instead of
      // only in state 3.
      if (!primed_ && cache_.HasMasterIndex()) {
        RequiredArchivesReady();  // creates and primes the archive state map
        primed_ = true;
      }
      // Called again on each tick until it reports that no provider is still outstanding.
      if (CreateProviders()) state_ = 2;
      break;
    case 2:
      loadingList_.clear();
      progressTotal_ = 0;
      // The list is filled only now because state 1 has finished creating providers; one added
      // later would be missing from both the list and the total.
      for (DefinitionProvider* provider : slots_) {
        if (provider == nullptr) continue;
        loadingList_.push_back(provider);
        progressTotal_ += provider->GetProgressTarget();
      }
      state_ = 3;
      break;
    case 3:
      // The archive check stands first so that it runs on each tick even while loaders are still
      // busy; with the operands swapped, the short circuit would hold it back until the last
      // loader had finished.
      if (RequiredArchivesReady() && loaders_.empty()) state_ = 4;
      break;
    default:
      DriveStores();
      break;
  }
}

// A loader whose Step returns true is finished and is destroyed at once. The erase moves the next
// loader to index i, so i advances only when nothing was removed; otherwise that neighbour would
// miss its step.
void DefinitionManager::StepLoaders() {
  for (size_t i = 0; i < loaders_.size();) {
    if (loaders_[i]->Step()) {
      loaders_.erase(loaders_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void DefinitionManager::StartLoaders() {
  loaders_.clear();
  // The maker is a generic parameter because each lambda returns a unique_ptr to a different
  // loader class, which converts to the base pointer on insertion.
  auto add = [this](uint32_t archive, auto make) {
    const ArchiveInfo* info = ArchiveOf(archive);
    if (info == nullptr) return;  // not declared by this client: nothing to wait for
    loaders_.push_back(make(info));
  };
  if (preload_) {
    add(kScriptArchive, [&](const ArchiveInfo* a) {
      return std::make_unique<GroupPreloader>(cache_, a, loaderProgress_, groupTable12_);
    });
    add(kInterfaceArchive, [&](const ArchiveInfo* a) {
      return std::make_unique<FilePreloader>(cache_, a, loaderProgress_, fileTable3_);
    });
    add(kTableArchive, [&](const ArchiveInfo* a) {
      return std::make_unique<FilePreloader>(cache_, a, loaderProgress_, fileTable49_);
    });
  }
  add(kFontArchive, [&](const ArchiveInfo* a) { return std::make_unique<FontLoader>(cache_, a, loaderProgress_, fonts_); });
  add(kSettingsArchive, [&](const ArchiveInfo* a) {
    return std::make_unique<SettingsArchiveLoader>(cache_, a, loaderProgress_, settings_);
  });
  // Counts the loaders really added, not the ones asked for: 5 with the preload option and all
  // archives declared, 2 without the option, and fewer when an archive has no info.
  loaderProgress_.waiting = static_cast<int32_t>(loaders_.size());
}

// Makes what can be made now and returns false while a kind still waits for an archive or for
// another kind. Filled slots are skipped, so repeated calls add only what is lacking. A kind
// without a maker leaves the result true, or state 1 would never end.
bool DefinitionManager::CreateProviders() {
  uint32_t count = 0;
  const DefinitionKind* kinds = DefinitionKinds(count);
  bool complete = true;
  for (uint32_t i = 0; i < count; ++i) {
    const DefinitionKind& kind = kinds[i];
    const uint32_t slot = kind.key.index;
    const CachePolicy policy = StartupPolicy(slot);
    if (slots_[slot] != nullptr || policy == CachePolicy::kNone) continue;
    if (kind.make == nullptr) {
      // This loop runs on many ticks, and again after a reset, which keeps missingKinds_; the
      // search stops a slot from being entered twice.
      if (std::find(missingKinds_.begin(), missingKinds_.end(), slot) == missingKinds_.end()) {
        missingKinds_.push_back(slot);
      }
      continue;
    }
    // A secondArchive of 0 means that the kind needs just one archive.
    if (!ArchiveReady(kind.archive) || (kind.secondArchive != 0 && !ArchiveReady(kind.secondArchive))) {
      complete = false;
      continue;
    }
    auto provider = kind.make(*this, policy, &cache_, ArchiveOf(kind.archive), &kind.key, kind.capacity);
    if (!provider) {  // it needs another kind that is not there yet
      complete = false;
      continue;
    }
    // A maker that needs another kind fails until that kind exists, so a provider lands behind the
    // ones it depends on. Freeing from the back therefore removes dependents first.
    providers_.push_back(std::move(provider));
    // The slot points at the provider itself, not at the vector element, so it stays valid when
    // providers_ grows.
    slots_[slot] = providers_.back().get();
    // The message-template kind's maker makes this one provider class (see
    // DefinitionKinds): its typed pointer is kept beside the slot.
    if (slot == kMessageTemplateSlot) messageTemplates_ = static_cast<MessageTemplateDefinitionProvider*>(slots_[slot]);
  }
  return complete;
}

// Works in two phases: while loadingList_ has entries it prepares stores, and once the list is
// empty each call sweeps unused definitions instead.
void DefinitionManager::DriveStores() {
  if (preload_) {
    if (messageTemplates_ != nullptr) messageTemplates_->IndexStep();
  }
  if (!loadingList_.empty()) {
    bool unfinished = false;
    // Summed afresh on each pass, finished providers included; adding to the old value would count
    // the same progress again.
    progressDone_ = 0;
    for (DefinitionProvider* provider : loadingList_) {
      if (!provider->IsReady()) {
        provider->Prepare();
        // Readiness is asked again after Prepare, so a store that finishes in this very step does
        // not cost another tick.
        unfinished = unfinished || !provider->IsReady();
      }
      progressDone_ += provider->GetProgress();
    }
    // The list is cleared only when the whole of it is ready, and the return below puts the first
    // sweep off to the next Update.
    if (!unfinished) loadingList_.clear();
    return;
  }
  for (DefinitionProvider* provider : slots_) {
    if (provider != nullptr) provider->ReleaseUnused(kReleaseAge);
  }
}

// status may be null. Without a provider or store it is pointed at kAssetFailed and the result is
// empty; otherwise the store sets it.
DefinitionRef<Definition> DefinitionManager::Lookup(uint32_t slot, int32_t id, const AssetStatus** status) {
  DefinitionProvider* provider = Provider(slot);
  if (provider == nullptr || provider->Store() == nullptr) {
    if (status != nullptr) *status = &kAssetFailed;
    return DefinitionRef<Definition>();
  }
  return provider->Store()->Lookup(id, status);
}

// In this and the following lookups the slot number and the type have to agree, since LookupAs
// casts the result statically.
DefinitionRef<KeyValueTableDefinition> DefinitionManager::LookupKind8(int32_t id) {
  return LookupAs<KeyValueTableDefinition>(8, id);
}
DefinitionRef<ParamDefinition> DefinitionManager::LookupKind11(int32_t id, const AssetStatus** status) {
  return LookupAs<ParamDefinition>(11, id, status);
}
DefinitionRef<AnimationDefinition> DefinitionManager::LookupKind12(int32_t id) {
  return LookupAs<AnimationDefinition>(12, id);
}
DefinitionRef<MessageTemplateDefinition> DefinitionManager::LookupKind27(int32_t id) {
  return LookupAs<MessageTemplateDefinition>(27, id);
}
DefinitionRef<PairListDefinition> DefinitionManager::LookupKind28(int32_t id) {
  return LookupAs<PairListDefinition>(28, id);
}
DefinitionRef<AnimationSetDefinition> DefinitionManager::LookupKind32(int32_t id) {
  return LookupAs<AnimationSetDefinition>(32, id);
}
DefinitionRef<TaskDefinition> DefinitionManager::LookupKind35(int32_t id) { return LookupAs<TaskDefinition>(35, id); }
DefinitionRef<MapElementDefinition> DefinitionManager::LookupKind36(int32_t id, const AssetStatus** status) {
  return LookupAs<MapElementDefinition>(36, id, status);
}
DefinitionRef<EnvironmentDefinition> DefinitionManager::LookupKind76(int32_t id, const AssetStatus** status) {
  return LookupAs<EnvironmentDefinition>(76, id, status);
}

DefinitionRef<Definition> DefinitionManager::LookupKind(int32_t id) {
  if (Provider(kGroup29Slot) == nullptr) return DefinitionRef<Definition>();
  return Lookup(kGroup29Slot, id);
}

DefinitionRef<Definition> DefinitionManager::FindProvider(const VariableDomainType* domain, int32_t id) {
  // A worker may ask while providers are still being created, so anything before state 4 gets an
  // empty result instead of a look at the slot table.
  if (state_ != 4 || domain == nullptr) return DefinitionRef<Definition>();
  return Lookup(domain->kindSlot, id);
}

DefinitionRef<VariableDefinition> DefinitionManager::FindVariable(const VariableDomainType* domain, int32_t id) {
  // The cast relies on domain->kindSlot naming a kind whose definitions derive from
  // VariableDefinition.
  return StaticRefCast<VariableDefinition>(FindProvider(domain, id));
}

DefinitionRef<Definition> DefinitionManager::LookupPrimaryKind(int32_t id) {
  if (state_ != 4) return DefinitionRef<Definition>();
  return Lookup(69, id);
}

void DefinitionManager::ClearAllCaches() {
  for (DefinitionProvider* provider : slots_) {
    if (provider != nullptr) provider->Clear();
  }
}

void DefinitionManager::OnDeviceReset(int32_t level) {
  // Other levels leave the stores as they are.
  if (level == 0) ClearAllCaches();
}

void DefinitionManager::Reset() {
  // Has to come before the slots are emptied, because it finds the stores through slots_.
  ClearAllCaches();
  // Two resets in a row would otherwise put an empty set on the retired list.
  if (!providers_.empty()) {
    retired_.push_back(std::move(providers_));
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly
    // before state 1 fills it again.
    providers_.clear();
  }
  slots_.fill(nullptr);
  messageTemplates_ = nullptr;
  loadingList_.clear();
  loaders_.clear();
  loaderProgress_ = LoaderProgress();
  // Dropping the map and primed_ together makes the next state 1 build a new map and ask about
  // each archive afresh.
  archiveStates_.reset();
  primed_ = false;
  progressTotal_ = progressDone_ = 0;
  state_ = 0;
  ReleaseRetired();
}

void DefinitionManager::ReleaseRetired() {
  for (size_t i = 0; i < retired_.size();) {
    std::vector<std::unique_ptr<DefinitionProvider>>& set = retired_[i];
    // Dropped every time: a held definition may have looked its kind up
    // again through its old provider since.
    for (auto& provider : set) provider->Retire();
    // One live definition in any provider keeps the whole set, since definitions may point across
    // kinds.
    const bool held = std::any_of(set.begin(), set.end(), [](const auto& p) { return p->HasLiveDefinitions(); });
    if (held) {
      ++i;
      continue;
    }
    // In reverse order of creation, as the manager's own providers go.
    while (!set.empty()) set.pop_back();
    retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

size_t DefinitionManager::RetiredProviderCount() const {
  size_t n = 0;
  for (const auto& set : retired_) n += set.size();
  return n;
}

void DefinitionManager::SetContentFlag(bool flag) {
  // Setting the value already held must not throw away decoded definitions; the flag starts as
  // true, so a first call with true does nothing.
  if (flag == contentFlag_) return;
  contentFlag_ = flag;
  for (uint32_t slot : kContentKinds) {
    DefinitionProvider* provider = Provider(slot);
    if (provider == nullptr) continue;
    // The provider gets the new flag before its store is cleared, so that what is decoded after
    // the clear uses it.
    if (auto* holder = dynamic_cast<ContentFlagHolder*>(provider)) holder->SetContentFlag(flag);
    provider->Clear();
  }
}

bool DefinitionManager::RequiredArchivesReady() {
  if (!archiveStates_) {
    if (!cache_.HasMasterIndex()) return false;
    // One entry per archive number the cache knows, whatever the master index lists.
    archiveStates_ = std::make_unique<IdStateMap>(static_cast<uint32_t>(kArchiveSlots));
    firstArchiveCheck_ = true;
  }
  bool ok = true;
  archiveStates_->WakeOnAnswers(cache_.AnswersArrived());
  // No early exit on the first archive that is not ready: each one needs its turn in the state map
  // on each call.
  for (uint32_t archive : kRequiredArchives) CheckArchiveReady(ok, firstArchiveCheck_, archive);
  if (preload_) {
    for (uint32_t archive : kPreloadArchives) CheckArchiveReady(ok, firstArchiveCheck_, archive);
  }
  firstArchiveCheck_ = false;
  return ok;
}

// Lowers allReady but never raises it, so one flag can be passed through a run of archives.
// markRequested makes the archive due at once, which the first round uses.
void DefinitionManager::CheckArchiveReady(bool& allReady, bool markRequested, uint32_t archive) {
  IdStateMap& map = *archiveStates_;
  if (markRequested) map.MarkCheckNow(archive);
  if (map.TestAndDecrement(archive)) {
    if (ArchiveReady(archive)) {
      map.SetByte(archive, IdStateMap::kDone);
    } else {
      allReady = false;
      map.MarkWaiting(archive);
    }
  } else if (!map.IsDone(archive)) {
    allReady = false;
  }
}

std::vector<uint32_t> DefinitionManager::MissingArchives() const {
  std::vector<uint32_t> missing;
  if (state_ == 4 || !cache_.HasMasterIndex()) return missing;
  auto check = [&](uint32_t archive) {
    // Archives the cache has no info for are left out of the report.
    if (ArchiveOf(archive) != nullptr && !cache_.ArchiveListed(static_cast<int32_t>(archive))) {
      missing.push_back(archive);
    }
  };
  for (uint32_t archive : kRequiredArchives) check(archive);
  if (preload_) {
    for (uint32_t archive : kPreloadArchives) check(archive);
  }
  return missing;
}

int32_t DefinitionManager::ProviderCount() const {
  return static_cast<int32_t>(std::count_if(slots_.begin(), slots_.end(), [](auto* p) { return p != nullptr; }));
}

int32_t DefinitionManager::ExpectedProviderCount() const {
  uint32_t count = 0;
  const DefinitionKind* kinds = DefinitionKinds(count);
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Applies the same maker and policy tests as CreateProviders, so the result can be compared
    // with ProviderCount.
    n += kinds[i].make != nullptr && StartupPolicy(kinds[i].key.index) != CachePolicy::kNone ? 1 : 0;
  }
  return n;
}

SharedRef<Font> DefinitionManager::FindFont(int32_t id) const {
  for (const auto& [fontId, font] : fonts_) {
    if (fontId == id) return font;
  }
  return SharedRef<Font>();
}

bool DefinitionManager::GraphicsDefaults(std::array<int32_t, kGraphicsDefaultCount>& ids) const {
  const SettingsGroup3* style = settings_.group3.get();
  if (style == nullptr) return false;
  // Style ids 6 and 7 are the two signed bytes (offsets, not ids) and style
  // id 11 names nothing the defaults hold; the rest go to their slots in this
  // order.
  static constexpr std::array<int32_t, kGraphicsDefaultCount> kGraphicsDefaultStyleIds{0, 1, 2, 12, 5, 9,
                                                                                       13, 10, 3, 4, 14, 8};
  // Holds 6 + 2 + 7 = 15 values under their style ids. For example, slot 3 takes style id 12,
  // which is smartsB[4], and slot 11 takes style id 8, which is smartsB[0].
  std::array<int32_t, 15> styleIds{};
  for (size_t i = 0; i < style->smartsA.size(); ++i) styleIds[i] = style->smartsA[i];
  for (size_t i = 0; i < style->signedBytes.size(); ++i) styleIds[6 + i] = style->signedBytes[i];
  for (size_t i = 0; i < style->smartsB.size(); ++i) styleIds[8 + i] = style->smartsB[i];
  for (size_t slot = 0; slot < ids.size(); ++slot) ids[slot] = styleIds[static_cast<size_t>(kGraphicsDefaultStyleIds[slot])];
  return true;
}

}  // namespace hlx
