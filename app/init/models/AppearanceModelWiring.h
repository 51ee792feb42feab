// Owns: ClientAppearanceModels (held by the model sprites, ModelSpriteRuntime) and its builds.
// Binds: the definitions, archives and workers (through ClientModelBuilds) to the appearance builds.
// Order: made with the model sprites on the interface runtime's first drawn frame; the players read it after.
//
// ClientAppearanceModels: the models of player appearances, as the world's
// players (ClientPlayerModels) and the interface's model components show
// them. The appearance of each body-slot selection -- every slot for the
// full model, the selected ones for a part model -- is one
// AppearanceComponent, shared by every player shown with that selection:
// asked for a look (a PlayerLook), the component takes the look's slots and
// colour choices and answers the model its cache keeps for that look, or
// composes the look and starts its build, here: each slot's worn item or
// body kit (looked up in the definitions, with its own recolours and
// retextures; Pending while a definition is not there), their files
// combined into one model on the asset workers from the cache's model
// archive. Players with equal looks thus share one build, and a changed
// slot builds anew. A look that shows a character definition instead takes
// that definition's body model (ClientCharacterModels).
//
// A model's serial (15 bits, never -1) comes from the model itself, so a
// model component notices a rebuilt appearance by the serial changing. At
// most kSelections selections keep a component, the least recently asked
// one going first with the builds it still waits for.
//
// Colour choices and the body type: the client keeps no appearance colour
// table and no body type, so looks are built with their definitions'
// colours and the default model set (the colour choices still tell looks
// apart in the component's cache).
//
// Bind (ClientModelBuilds) gives the definition manager, archives, model
// archive and worker pool; until then every answer is Pending. Requests
// still queued at destruction are cancelled (they read this object's model
// context). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/init/models/ClientModelBuilds.h"
#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
#include "scene/actors/AppearanceComponent.h"
#include "scene/node/ModelHandle.h"

namespace hlx {

struct ClientGameProtocol;
struct ClientMembers;
class ClientCharacterModels;
class ClientModelSources;
class RenderModel;
struct PlayerLook;

inline constexpr uint32_t kBodyKitDefinitionSlot = 3;
inline constexpr int32_t kAppearanceModelPriority = 4096;

// Which body slots a model is made of: every slot, or the listed ones.
struct AppearanceSelection {
  bool all = true;
  std::vector<int32_t> slots;  // sorted, without repeats
  bool operator==(const AppearanceSelection&) const = default;

  // The slots of a part model: each selector naming a body slot of a look
  // of `slotCount` slots selects it; others select nothing.
  static AppearanceSelection OfSelectors(const int32_t* selectors, size_t count, int32_t slotCount);
  bool Has(int32_t slot) const;
};

class ClientAppearanceModels final : public ClientModelBuilds, private AppearanceModelSource {
 public:
  static constexpr size_t kSelections = 8;

  explicit ClientAppearanceModels(ClientCharacterModels* characters = nullptr);
  ~ClientAppearanceModels();

  // The model of the look made of the selected slots, and its serial.
  const AssetStatus& Model(const PlayerLook& look, const AppearanceSelection& selection,
                           SharedRef<RenderModel>& model, int32_t& serial);
  // The appearance of a selection (null until a look was asked with it).
  const AppearanceComponent* Appearance(const AppearanceSelection& selection) const;
  // Every model built so far goes, with the builds still running: each
  // selection's appearance clears its models (ClearModels) and the looks
  // its cache kept, and the character models go too. The next ask for any
  // look builds it again; every answer then carries a new serial.
  void ClearModels();

  // The slots of a look as a selection shows them (the others show nothing).
  static std::vector<AppearanceSlot> SlotsOf(const PlayerLook& look, const AppearanceSelection& selection);
  static void SlotsOf(const PlayerLook& look, const AppearanceSelection& selection, std::vector<AppearanceSlot>& slots);
  // The serial a model component keys an appearance model by.
  static int32_t SerialOf(const RenderModel& model);

 private:
  // The component's source: the slot's worn item or body kit from the
  // definitions, and the build of the composed look.
  SceneStatus PartModels(size_t slot, const AppearanceSlot& look, AppearancePartModels& part) override;
  SceneStatus BuildModel(const ComposedLook& look, ModelHandle& out) override;

  struct Selected {
    AppearanceSelection selection;
    std::shared_ptr<AppearanceComponent> appearance;
    uint64_t used = 0;
  };
  AppearanceComponent& ComponentFor(const AppearanceSelection& selection);

  ClientCharacterModels* characters_;
  std::vector<Selected> selected_;
  uint64_t clock_ = 0;
  std::vector<AppearanceSlot> lookSlots_;
  std::vector<uint8_t> lookColours_[2];
  std::vector<std::shared_ptr<const AppearanceSlotOverride>> lookOverrides_;
  // A build's files and one part's recolour and retexture pairs, kept from build to build.
  std::vector<int32_t> buildIds_;
  ModelCompositionRecipe::ValuePairs buildPairs_[2];
};

// Gives the model components' sources the application's player table and
// the local player's index for this frame (none while they do not exist).
// The members are read through the application's slot (empty while they are remade).
void BindAppearanceEntities(const std::unique_ptr<ClientMembers>& members, const ClientGameProtocol& protocol,
                            ClientModelSources& sources);
// The index the player table holds the local player under (-1 while there
// is none), as the component instructions that show the local player ask it.
std::function<int32_t()> LocalPlayerIndexOf(const ClientGameProtocol& protocol);

}  // namespace hlx
