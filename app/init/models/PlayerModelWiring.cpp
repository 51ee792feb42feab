#include "app/init/models/PlayerModelWiring.h"

#include "app/init/models/AppearanceModelWiring.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "scene/node/ModelHandle.h"

namespace hlx {

void ClientPlayerModels::Update(PlayerActorTable& players, ClientAppearanceModels* appearances) {
  if (appearances == nullptr) return;
  if (shown_.size() != static_cast<size_t>(PlayerActorTable::kSlots)) shown_.resize(PlayerActorTable::kSlots);
  int32_t pending = 0;
  const AppearanceSelection whole;
  // Walked by reference: the table's callable then holds it without a heap block.
  const auto eachPlayer = [&](const SharedRef<PlayerActor>& actor, int32_t index) {
    if (!actor || index < 0 || index >= PlayerActorTable::kSlots) return;
    PlayerActor& player = *actor;
    const std::vector<uint8_t>& bytes = player.updates.appearanceBytes;
    Shown& shown = shown_[static_cast<size_t>(index)];
    const int32_t edits = player.updates.modelRefreshes;
    if (bytes.empty() || (player.model.model && shown.bytes == bytes && shown.edits == edits)) return;
    if (pending >= kPendingPerFrame) return;
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    const AssetStatus& status = appearances->Model(player.updates.look, whole, model, serial);
    if (IsPending(status)) {
      ++pending;
      return;
    }
    // A look that cannot be built keeps the model shown before it.
    shown.bytes = bytes;
    shown.edits = edits;
    if (!IsDone(status) || !model || model == player.model.model) return;
    if (player.model.model && player.model.model->instanceOf == model) return;
    // Players of one look are given the one composed model: each draws an
    // instance of its own over its geometry, posed by its own player and
    // lit, faded and outlined as it is, not as the last of them to draw.
    SharedRef<RenderModel> own = CloneRenderModel(model, 2);
    if (!own) return;
    // The new look replaces the old through the holder, which hands the old
    // model's carry-over state on; no request of the old handle stays.
    player.model.request = SharedRef<AssetRequest>{};
    player.ModelHolder().SetModel(own);
    player.boundsDirty = 1;
  };
  players.ForEach(std::cref(eachPlayer));
}

}  // namespace hlx
