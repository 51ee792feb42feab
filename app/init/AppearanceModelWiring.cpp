/*
 * Turns a player's look into a render model and keeps the results in a bounded list, keyed by the
 * look's bytes and the chosen slots. Model is meant to be called again while it answers pending:
 * the first calls compose the parts from the definitions and submit a file build, later ones poll
 * that build. A finished model is handed out with its serial from then on, and a failure is
 * remembered, both until the entry is evicted. Parts runs only the composing step and touches no
 * entry.
 */
#include "app/init/AppearanceModelWiring.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/ClientApplication.h"
#include "app/FrameClock.h"
#include "app/init/CharacterModelWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/EntityWiring.h"
#include "app/init/ItemModelWiring.h"
#include "app/init/ModelSpriteRuntime.h"
#include "app/init/WorldLocationWiring.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "assets/pool/AssetWorkerPool.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/BodyKitDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "scene/actors/ActorUpdateState.h"

namespace hlx {
namespace {

constexpr uint8_t kAppearanceModelLevel = 4;
constexpr size_t kAppearanceWornModels = 3;  // the worn item's body models (its head models are not shown)

ModelCompositionRecipe::ValuePairs AppearancePairs(const std::vector<uint16_t>& from, const std::vector<uint16_t>& to) {
  ModelCompositionRecipe::ValuePairs pairs;
  // Unpaired values at the end of the longer list are dropped: three from values and two to values
  // give two pairs.
  const size_t n = std::min(from.size(), to.size());
  pairs.reserve(n);
  for (size_t i = 0; i < n; ++i) pairs.emplace_back(from[i], to[i]);
  return pairs;
}

}  // namespace

// Keeps the valid slots sorted and without duplicates: selectors 5, -1, 3, 5 with 12 slots give 3,
// 5. Has needs the order for its binary search, and Find needs it so that equal choices compare
// equal. If no selector is valid the selection is empty and shows no slot, since all is false.
AppearanceSelection AppearanceSelection::OfSelectors(const int32_t* selectors, size_t count, int32_t slotCount) {
  AppearanceSelection selection;
  selection.all = false;
  for (size_t i = 0; i < count; ++i) {
    if (selectors[i] >= 0 && selectors[i] < slotCount) selection.slots.push_back(selectors[i]);
  }
  std::sort(selection.slots.begin(), selection.slots.end());
  selection.slots.erase(std::unique(selection.slots.begin(), selection.slots.end()), selection.slots.end());
  return selection;
}

bool AppearanceSelection::Has(int32_t slot) const {
  return all || std::binary_search(slots.begin(), slots.end(), slot);
}

ClientAppearanceModels::ClientAppearanceModels(ClientCharacterModels* characters) : characters_(characters) {}

// Builds still under way are cancelled, because nothing is left to poll them.
ClientAppearanceModels::~ClientAppearanceModels() {
  for (Look& entry : looks_) {
    if (entry.handle.request) entry.handle.request->Cancel();
  }
}

int32_t ClientAppearanceModels::NextSerial() {
  // Serials stay within 0 to 32767: after 32767 the next one is 0, so a number comes round again
  // after 32768 settled looks.
  lastSerial_ = (lastSerial_ + 1) & 0x7FFF;
  return lastSerial_;
}

// The clock advances on each call, so no two entries share a use time and the oldest is
// unambiguous. Use the returned reference only until the next Find, which may erase or add
// entries.
ClientAppearanceModels::Look& ClientAppearanceModels::Find(const std::vector<uint8_t>& bytes,
                                                         const AppearanceSelection& selection) {
  ++clock_;
  for (Look& entry : looks_) {
    if (entry.bytes == bytes && entry.selection == selection) {
      entry.used = clock_;
      return entry;
    }
  }
  if (looks_.size() >= kLooks) {
    // The look asked for least recently goes, with the build it still waits for.
    auto oldest = std::min_element(looks_.begin(), looks_.end(),
                                   [](const Look& a, const Look& b) { return a.used < b.used; });
    if (oldest->handle.request) oldest->handle.request->Cancel();
    looks_.erase(oldest);
  }
  Look& entry = looks_.emplace_back();
  entry.bytes = bytes;
  entry.selection = selection;
  entry.used = clock_;
  return entry;
}

std::shared_ptr<AppearanceComponent> ClientAppearanceModels::ComponentOf(const PlayerLook& look,
                                                                        const AppearanceSelection& selection) {
  const size_t slots = std::min(look.kitIds.size(), look.itemIds.size());
  auto component = std::make_shared<AppearanceComponent>(static_cast<int32_t>(slots));
  for (size_t i = 0; i < slots; ++i) {
    // A slot outside the selection gets neither item nor kit and stays as the component was
    // constructed.
    if (!selection.Has(static_cast<int32_t>(i))) continue;
    component->slots[i].wornId = look.itemIds[i];
    component->slots[i].bodyPartId = look.kitIds[i];
  }
  component->colours1.assign(std::begin(look.colours[0]), std::end(look.colours[0]));
  component->colours2.assign(std::begin(look.colours[1]), std::end(look.colours[1]));
  return component;
}

SceneStatus ClientAppearanceModels::PartModel(size_t slot, const AppearanceSlot& look, int32_t& modelKey) {
  AppearancePartModels part;
  return PartModels(slot, look, modelKey, part);
}

SceneStatus ClientAppearanceModels::PartModels(size_t slot, const AppearanceSlot& look, int32_t& modelKey,
                                               AppearancePartModels& part) {
  if (definitions_ == nullptr || !definitions_->Ready()) return SceneStatus::Pending;
  part.slot = static_cast<int32_t>(slot);
  // The worn item wins when a slot has both an item and a body kit.
  if (look.wornId != -1) {
    // A worn item: its body models of the default set, up to the first -1
    // after the first; a first id of -1 shows nothing.
    DefinitionRef<ItemDefinition> item = definitions_->LookupAs<ItemDefinition>(kItemDefinitionSlot, look.wornId);
    if (!item) return SceneStatus::Pending;  // not loaded yet, or not there: the look waits
    for (size_t m = 0; m < kAppearanceWornModels; ++m) {
      // The first -1 ends the list: 120, -1, 45 gives only 120.
      if (item->appearanceA[m] == -1) break;
      part.modelIds.push_back(item->appearanceA[m]);
    }
    part.recolourFrom = item->replaceFind1;
    part.recolourTo = item->replaceWith1;
    part.retextureFrom = item->replaceFind2;
    part.retextureTo = item->replaceWith2;
  } else if (look.bodyPartId != -1) {
    // A body kit: all of its models.
    DefinitionRef<BodyKitDefinition> kit =
        definitions_->LookupAs<BodyKitDefinition>(kBodyKitDefinitionSlot, look.bodyPartId);
    if (!kit) return SceneStatus::Pending;
    for (int32_t id : kit->models) {
      // Here a -1 is skipped and the list goes on: 120, -1, 45 gives 120 and 45.
      if (id != -1) part.modelIds.push_back(id);
    }
    part.recolourFrom = kit->recolourFrom;
    part.recolourTo = kit->recolourTo;
    part.retextureFrom = kit->retextureFrom;
    part.retextureTo = kit->retextureTo;
  }
  // A slot without models is still Done, with key -1, so an empty slot does not read as one that
  // is waiting.
  modelKey = part.modelIds.empty() ? -1 : part.modelIds.front();
  return SceneStatus::Done;
}

const AssetStatus& ClientAppearanceModels::Compose(AppearanceComponent& component,
                                                   std::shared_ptr<ComposedLook>& composed) {
  const int64_t now = static_cast<int64_t>(GetFrameClock().frameTimeMs);
  switch (component.GetPrimaryModel(*this, now, composed)) {
    case SceneStatus::Done:
      // Done without a composed look counts as pending, which lets callers use the pointer without
      // a test once the status is done.
      return composed ? kAssetDone : kAssetPending;
    case SceneStatus::Failed:
      return kAssetFailed;
    case SceneStatus::Pending:
      break;
  }
  return kAssetPending;
}

const AssetStatus& ClientAppearanceModels::Parts(const PlayerLook& look, const AppearanceSelection& selection,
                                                 std::vector<AppearancePart>& out) {
  out.clear();
  if (definitions_ == nullptr || !definitions_->Ready()) return kAssetPending;
  // The component is made anew for this call and not kept, so nothing composed here carries over
  // to the next call.
  std::shared_ptr<AppearanceComponent> component = ComponentOf(look, selection);
  std::shared_ptr<ComposedLook> composed;
  const AssetStatus& status = Compose(*component, composed);
  if (IsDone(status)) out = composed->parts;
  return status;
}

// Runs once per entry, when its model first becomes available. Later calls return the stored
// serial, so a kept look keeps its number.
const AssetStatus& ClientAppearanceModels::Settle(Look& entry, SharedRef<RenderModel>& model, int32_t& serial) {
  entry.serial = NextSerial();
  model = entry.model;
  serial = entry.serial;
  return kAssetDone;
}

const AssetStatus& ClientAppearanceModels::Start(Look& entry, const PlayerLook& look) {
  if (look.npcId != -1) {
    // A look that shows a character definition is that definition's body model.
    if (characters_ == nullptr) return kAssetFailed;
    SharedRef<RenderModel> shown;
    const AssetStatus& status = characters_->Model(0, look.npcId, shown);
    // Model sees an entry with a model and no request and settles it without a build.
    if (IsDone(status)) entry.model = shown;
    return status;
  }
  if (definitions_ == nullptr || !definitions_->Ready()) return kAssetPending;
  // Kept in the entry, so that repeated calls go on with the same component while definitions are
  // still missing.
  if (!entry.component) entry.component = ComponentOf(look, entry.selection);
  std::shared_ptr<ComposedLook> composed;
  const AssetStatus& composeStatus = Compose(*entry.component, composed);
  if (!IsDone(composeStatus)) return composeStatus;
  const std::vector<AppearancePart>& parts = composed->parts;
  std::vector<int32_t> ids;
  for (const AppearancePart& part : parts) ids.insert(ids.end(), part.modelIds.begin(), part.modelIds.end());
  if (ids.empty()) {
    // Nothing to show: an empty model, of which nothing is drawn.
    entry.model = MakePooledModel();
    return entry.model ? kAssetDone : kAssetPending;
  }
  // No request is stored here, so Model comes back to Start on its next call and the build begins
  // once these conditions hold.
  if (!buildAllowed || pool_ == nullptr || !files_) return kAssetPending;
  SharedRef<ModelBuildRequest> request;
  SharedRef<RenderModel> built;
  const AssetStatus& started = StartFileBuild(ids, kAppearanceModelPriority, kAppearanceModelLevel, request, built);
  // Without a request there is nothing to poll. The status goes back to Model, which marks the
  // look failed only if the status says so.
  if (!request) return started;
  if (ModelCompositionRecipe* input = request->Input()) {
    // Every part's files take that part's own replacements; the build
    // combines them into one model.
    for (const AppearancePart& part : parts) {
      const ModelCompositionRecipe::ValuePairs recolours = AppearancePairs(part.recolourFrom, part.recolourTo);
      const ModelCompositionRecipe::ValuePairs retextures = AppearancePairs(part.retextureFrom, part.retextureTo);
      // One entry is added per file, not per part, in the same order as ids. A part with two
      // models followed by one with a single model gives first, first, second; another order would
      // put replacements on the wrong files.
      for (size_t m = 0; m < part.modelIds.size(); ++m) {
        input->partColourPairs.push_back(recolours);
        input->partTexturePairs.push_back(retextures);
      }
    }
  }
  // The replacement pairs must be complete before this call, since the pool may start on the
  // request at once.
  pool_->Submit(request);
  entry.files = std::move(ids);
  entry.handle.model = built;
  entry.handle.request = request;
  entry.handle.expectedLevel = kAppearanceModelLevel;
  return kAssetPending;
}

const AssetStatus& ClientAppearanceModels::Model(const PlayerLook& look, const std::vector<uint8_t>& bytes,
                                                 const AppearanceSelection& selection,
                                                 SharedRef<RenderModel>& model, int32_t& serial) {
  Look& entry = Find(bytes, selection);
  if (entry.failed) return kAssetFailed;
  // A model without a request is finished and settled. While a build runs, its model sits in the
  // handle and not in the entry, so a half-built one is not handed out here.
  if (entry.model && !entry.handle.request) {
    model = entry.model;
    serial = entry.serial;
    return kAssetDone;
  }
  if (!entry.handle.request) {
    const AssetStatus& status = Start(entry, look);
    if (IsFailed(status)) {
      entry.failed = true;
      return kAssetFailed;
    }
    // Start had the model at once, from a character definition or as an empty model, so no build
    // is polled.
    if (entry.model) return Settle(entry, model, serial);
    if (!entry.handle.request) return kAssetPending;
  }
  if (entry.handle.Poll()) {
    // The model is taken out before Reset clears the handle, and with the request gone the next
    // call takes the short way above.
    entry.model = entry.handle.model;
    entry.handle.Reset();
    // The finished model names the files it was combined from.
    entry.model->modelIds.assign(entry.files.begin(), entry.files.end());
    return Settle(entry, model, serial);
  }
  // Poll answered false: a request still held means the build is running, a dropped one means it
  // ended without a model.
  if (entry.handle.request) return kAssetPending;
  // The build failed: not started again while the look is kept.
  entry.failed = true;
  return kAssetFailed;
}

void BindAppearanceEntities(ClientApplication& app, ClientModelSources& sources) {
  ClientMembers* members = app.clientMembers.get();
  // Null when the client members or their entities do not exist yet, so the sources must be bound
  // again after those are built.
  sources.players = members != nullptr && members->entities ? &members->entities->players : nullptr;
  // The index is read once, here; unlike the callable, the stored number does not follow later
  // changes.
  sources.localPlayerIndex = LocalPlayerIndexOf(app)();
}

std::function<int32_t()> LocalPlayerIndexOf(ClientApplication& app) {
  // Looks the local player up on each call, so it follows one that is created or replaced later,
  // and gives -1 while there is none. It holds the application by reference and must not outlive
  // it.
  return [&app] {
    const LocalPlayer* local = app.protocolClient ? app.protocolClient->localPlayer.get() : nullptr;
    return local != nullptr ? local->playerIndex : -1;
  };
}

}  // namespace hlx
