// ClientAppearanceModels: the models of player appearances that interface
// model components show. A look (the appearance bytes decoded into a
// PlayerLook) becomes an AppearanceComponent of its body slots -- the slots
// asked for: all of them for the full model, the selected ones for a part
// model -- and the component composes it: each slot's worn item or body kit
// (looked up here in the definitions, with its own recolours and
// retextures), Pending while a definition is not there, its composition
// cache of recent looks. The composed look's part files are then combined
// into one model on the asset workers from the cache's model archive. A look
// that shows a character definition instead takes that definition's body
// model (ClientCharacterModels).
//
// A look is keyed by its appearance bytes and the body slots asked for.
// Every look built gets a new serial (15 bits, never -1), so a component
// notices a rebuilt appearance by the serial changing. At most kLooks looks
// are kept, the least recently asked one going first (its pending build is
// cancelled); a look whose build failed answers Failed until it is
// displaced.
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

#include "app/init/ClientModelBuilds.h"
#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
#include "scene/actors/AppearanceComponent.h"
#include "scene/node/ModelHandle.h"

namespace hlx {

class ClientApplication;
class ClientCharacterModels;
class ClientModelSources;
class RenderModel;
struct PlayerLook;

inline constexpr uint32_t kBodyKitDefinitionSlot = 3;
inline constexpr int32_t kAppearanceModelPriority = 4096;

// One part of a look: the model files of one body slot with the
// replacements its definition gives them.
using AppearancePart = AppearancePartModels;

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

class ClientAppearanceModels final : public ClientModelBuilds, private AppearancePartSource {
 public:
  static constexpr size_t kLooks = 8;

  explicit ClientAppearanceModels(ClientCharacterModels* characters = nullptr);
  ~ClientAppearanceModels();

  // The model of the look (the appearance `bytes` decoded into `look`) made
  // of the selected slots, and the serial of its build.
  const AssetStatus& Model(const PlayerLook& look, const std::vector<uint8_t>& bytes,
                           const AppearanceSelection& selection, SharedRef<RenderModel>& model, int32_t& serial);
  // The parts of the selected slots in slot order, as the look's component
  // composes them: Pending while a definition is not loaded (or not found).
  const AssetStatus& Parts(const PlayerLook& look, const AppearanceSelection& selection,
                           std::vector<AppearancePart>& out);
  size_t Looks() const { return looks_.size(); }

  // The component of a look's selected body slots (the others show nothing).
  static std::shared_ptr<AppearanceComponent> ComponentOf(const PlayerLook& look,
                                                          const AppearanceSelection& selection);

 private:
  // The component's part source: the slot's worn item or body kit from the
  // definitions.
  SceneStatus PartModel(size_t slot, const AppearanceSlot& look, int32_t& modelKey) override;
  SceneStatus PartModels(size_t slot, const AppearanceSlot& look, int32_t& modelKey,
                         AppearancePartModels& part) override;
  // The component's composition, as an answer of the shared status values.
  const AssetStatus& Compose(AppearanceComponent& component, std::shared_ptr<ComposedLook>& composed);

  struct Look {
    std::vector<uint8_t> bytes;
    AppearanceSelection selection;
    std::shared_ptr<AppearanceComponent> component;  // the look's slots, composed
    ModelHandle handle;          // the build while it runs
    std::vector<int32_t> files;  // the model files the build combines
    SharedRef<RenderModel> model;
    int32_t serial = -1;
    uint64_t used = 0;
    bool failed = false;
  };
  Look& Find(const std::vector<uint8_t>& bytes, const AppearanceSelection& selection);
  const AssetStatus& Start(Look& entry, const PlayerLook& look);
  const AssetStatus& Settle(Look& entry, SharedRef<RenderModel>& model, int32_t& serial);
  int32_t NextSerial();

  ClientCharacterModels* characters_;
  std::vector<Look> looks_;
  int32_t lastSerial_ = 0;
  uint64_t clock_ = 0;
};

// Gives the model components' sources the application's player table and
// the local player's index for this frame (none while they do not exist).
void BindAppearanceEntities(ClientApplication& app, ClientModelSources& sources);
// The index the player table holds the local player under (-1 while there
// is none), as the component instructions that show the local player ask it.
std::function<int32_t()> LocalPlayerIndexOf(ClientApplication& app);

}  // namespace hlx
