#include "app/init/models/AppearanceModelWiring.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/FrameClock.h"
#include "app/parts/GameProtocol.h"
#include "app/init/models/CharacterModelWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/models/ItemModelWiring.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "app/init/world/WorldLocationWiring.h"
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

// The replacement pairs of one part, written over `pairs` in the room it has.
void AppearancePairs(const std::vector<uint16_t>& from, const std::vector<uint16_t>& to,
                     ModelCompositionRecipe::ValuePairs& pairs) {
  const size_t n = std::min(from.size(), to.size());
  pairs.clear();
  for (size_t i = 0; i < n; ++i) pairs.emplace_back(from[i], to[i]);
}

}  // namespace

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

ClientAppearanceModels::~ClientAppearanceModels() {
  for (Selected& entry : selected_) entry.appearance->CancelBuilds();
}

int32_t ClientAppearanceModels::SerialOf(const RenderModel& model) {
  // Every build stamps its model with a fresh serial; its low 15 bits leave
  // room for a part model's parameter above them and are never -1.
  return model.serial & 0x7FFF;
}

std::vector<AppearanceSlot> ClientAppearanceModels::SlotsOf(const PlayerLook& look,
                                                            const AppearanceSelection& selection) {
  std::vector<AppearanceSlot> slots;
  SlotsOf(look, selection, slots);
  return slots;
}

void ClientAppearanceModels::SlotsOf(const PlayerLook& look, const AppearanceSelection& selection,
                                     std::vector<AppearanceSlot>& slots) {
  const size_t count = std::min(look.kitIds.size(), look.itemIds.size());
  slots.assign(count, AppearanceSlot{});
  for (size_t i = 0; i < count; ++i) {
    if (!selection.Has(static_cast<int32_t>(i))) continue;
    slots[i].wornId = look.itemIds[i];
    slots[i].bodyPartId = look.kitIds[i];
  }
}

AppearanceComponent& ClientAppearanceModels::ComponentFor(const AppearanceSelection& selection) {
  ++clock_;
  for (Selected& entry : selected_) {
    if (entry.selection == selection) {
      entry.used = clock_;
      return *entry.appearance;
    }
  }
  if (selected_.size() >= kSelections) {
    // The selection asked for least recently goes, with the builds it still waits for.
    auto oldest = std::min_element(selected_.begin(), selected_.end(),
                                   [](const Selected& a, const Selected& b) { return a.used < b.used; });
    oldest->appearance->CancelBuilds();
    selected_.erase(oldest);
  }
  Selected& entry = selected_.emplace_back();
  entry.selection = selection;
  entry.appearance = std::make_shared<AppearanceComponent>(0);
  entry.used = clock_;
  return *entry.appearance;
}

const AppearanceComponent* ClientAppearanceModels::Appearance(const AppearanceSelection& selection) const {
  for (const Selected& entry : selected_) {
    if (entry.selection == selection) return entry.appearance.get();
  }
  return nullptr;
}

void ClientAppearanceModels::ClearModels() {
  for (Selected& entry : selected_) {
    AppearanceComponent& appearance = *entry.appearance;
    appearance.CancelBuilds();
    appearance.ClearModels();
    // The cached looks were built under what the clear is for: they go too.
    appearance.primaryCache.Clear();
  }
  if (characters_ != nullptr) characters_->ClearModels();
}

SceneStatus ClientAppearanceModels::PartModels(size_t slot, const AppearanceSlot& look, AppearancePartModels& part) {
  if (definitions_ == nullptr || !definitions_->Ready()) return SceneStatus::Pending;
  part.slot = static_cast<int32_t>(slot);
  if (look.wornId != -1) {
    // A worn item: its body models of the default set, up to the first -1
    // after the first; a first id of -1 shows nothing.
    DefinitionRef<ItemDefinition> item = definitions_->LookupAs<ItemDefinition>(kItemDefinitionSlot, look.wornId);
    if (!item) return SceneStatus::Pending;  // not loaded yet, or not there: the look waits
    for (size_t m = 0; m < kAppearanceWornModels; ++m) {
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
      if (id != -1) part.modelIds.push_back(id);
    }
    part.recolourFrom = kit->recolourFrom;
    part.recolourTo = kit->recolourTo;
    part.retextureFrom = kit->retextureFrom;
    part.retextureTo = kit->retextureTo;
  }
  return SceneStatus::Done;
}

SceneStatus ClientAppearanceModels::BuildModel(const ComposedLook& look, ModelHandle& out) {
  // The files, in a list kept from build to build: a look the component's
  // cache let go of is built again when its player comes back.
  std::vector<int32_t>& ids = buildIds_;
  ids.clear();
  for (const AppearancePartModels& part : look.parts) ids.insert(ids.end(), part.modelIds.begin(), part.modelIds.end());
  if (ids.empty()) {
    // Nothing to show: an empty model, of which nothing is drawn.
    out.model = MakePooledModel();
    return out.model ? SceneStatus::Done : SceneStatus::Pending;
  }
  if (!buildAllowed || pool_ == nullptr || !files_) return SceneStatus::Pending;
  SharedRef<ModelBuildRequest> request;
  SharedRef<RenderModel> built;
  const AssetStatus& started = StartFileBuild(ids, kAppearanceModelPriority, kAppearanceModelLevel, request, built);
  if (!request) return IsFailed(started) ? SceneStatus::Failed : SceneStatus::Pending;
  if (ModelCompositionRecipe* input = request->Input()) {
    // Every part's files take that part's own replacements; the build
    // combines them into one model.
    // A list whose every part has no pairs is left empty: the build
    // replaces nothing of a file past a list's end, and the recipe makes no
    // list for a look without replacements.
    bool recolours = false, retextures = false;
    for (const AppearancePartModels& part : look.parts) {
      recolours = recolours || (!part.recolourFrom.empty() && !part.recolourTo.empty());
      retextures = retextures || (!part.retextureFrom.empty() && !part.retextureTo.empty());
    }
    // The lists go into the room a finished build's pairs left.
    if (recolours) {
      input->partColourPairs.swap(keptPairs_[0]);
      input->partColourPairs.resize(ids.size());
    }
    if (retextures) {
      input->partTexturePairs.swap(keptPairs_[1]);
      input->partTexturePairs.resize(ids.size());
    }
    size_t file = 0;
    for (const AppearancePartModels& part : look.parts) {
      AppearancePairs(part.recolourFrom, part.recolourTo, buildPairs_[0]);
      AppearancePairs(part.retextureFrom, part.retextureTo, buildPairs_[1]);
      for (size_t m = 0; m < part.modelIds.size(); ++m, ++file) {
        if (recolours) input->partColourPairs[file] = buildPairs_[0];
        if (retextures) input->partTexturePairs[file] = buildPairs_[1];
      }
    }
  }
  pool_->Submit(request);
  out.model = built;
  out.request = request;
  out.expectedLevel = kAppearanceModelLevel;
  return SceneStatus::Done;
}

const AssetStatus& ClientAppearanceModels::Model(const PlayerLook& look, const AppearanceSelection& selection,
                                                 SharedRef<RenderModel>& model, int32_t& serial) {
  SharedRef<RenderModel> shown;
  if (look.npcId != -1) {
    // A look that shows a character definition is that definition's body model.
    if (characters_ == nullptr) return kAssetFailed;
    const AssetStatus& status = characters_->Model(0, look.npcId, shown);
    if (!IsDone(status)) return status;
  } else {
    if (definitions_ == nullptr || !definitions_->Ready()) return kAssetPending;
    AppearanceComponent& appearance = ComponentFor(selection);
    // The worn items' customisations of the selected slots go with the look.
    // The look is put together in lists kept from call to call: the model
    // components ask for it every frame.
    lookOverrides_.assign(look.itemCustomisations.size(), nullptr);
    for (size_t i = 0; i < lookOverrides_.size(); ++i) {
      if (selection.Has(static_cast<int32_t>(i))) lookOverrides_[i] = look.itemCustomisations[i];
    }
    SlotsOf(look, selection, lookSlots_);
    for (int c = 0; c < 2; ++c) lookColours_[c].assign(std::begin(look.colours[c]), std::end(look.colours[c]));
    appearance.ShowLook(lookSlots_, lookColours_[0], lookColours_[1], lookOverrides_);
    for (std::shared_ptr<const AppearanceSlotOverride>& held : lookOverrides_) held.reset();
    ModelHandle handle;
    const int64_t now = static_cast<int64_t>(GetFrameClock().frameTimeMs);
    switch (appearance.GetPrimaryModel(*this, now, handle)) {
      case SceneStatus::Done: break;
      case SceneStatus::Failed: return kAssetFailed;
      case SceneStatus::Pending: return kAssetPending;
    }
    shown = handle.model;
  }
  if (!shown) return kAssetPending;
  model = shown;
  serial = SerialOf(*shown);
  return kAssetDone;
}

void BindAppearanceEntities(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                            ClientModelSources& sources) {
  sources.players = members && members->entities ? &members->entities->players : nullptr;
  sources.localPlayerIndex = LocalPlayerIndexOf(protocol)();
}

std::function<int32_t()> LocalPlayerIndexOf(const ClientGameProtocol& protocol) {
  return [&protocol] {
    const LocalPlayer* local = protocol.protocolClient ? protocol.protocolClient->localPlayer.get() : nullptr;
    return local != nullptr ? local->playerIndex : -1;
  };
}

}  // namespace hlx
