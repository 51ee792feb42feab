// ClientAppearanceModels: the models of player appearances that interface
// model components show -- a look's part models (the worn body kits and the
// items worn on the body slots, each with its own recolours and
// retextures) requested together and combined into one model on the asset
// workers from the cache's model archive. A look that shows a character
// definition instead takes that definition's body model (ClientCharacterModels).
//
// A look is keyed by its appearance bytes and the body slots asked for (all
// of them for the full model, the selected slots for a part model). Every
// look built gets a new serial (15 bits, never -1), so a component notices
// a rebuilt appearance by the serial changing. At most kLooks looks are
// kept, the least recently asked one going first (its pending build is
// cancelled); a look whose build failed answers Failed until it is
// displaced. A look's definitions that are not there yet keep it Pending.
//
// Colour choices and the body type: the client keeps no appearance colour
// table and no body type, so looks are built with their definitions'
// colours and the default model set.
//
// Bind (ClientModelBuilds) gives the definition manager, archives, model
// archive and worker pool; until then every answer is Pending. Requests
// still queued at destruction are cancelled (they read this object's model
// context). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/init/ClientModelBuilds.h"
#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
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
struct AppearancePart {
  int32_t slot = -1;
  std::vector<int32_t> modelIds;
  std::vector<uint16_t> recolourFrom, recolourTo;
  std::vector<uint16_t> retextureFrom, retextureTo;
};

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

class ClientAppearanceModels final : public ClientModelBuilds {
 public:
  static constexpr size_t kLooks = 8;

  explicit ClientAppearanceModels(ClientCharacterModels* characters = nullptr);
  ~ClientAppearanceModels();

  // The model of the look (the appearance `bytes` decoded into `look`) made
  // of the selected slots, and the serial of its build.
  const AssetStatus& Model(const PlayerLook& look, const std::vector<uint8_t>& bytes,
                           const AppearanceSelection& selection, SharedRef<RenderModel>& model, int32_t& serial);
  // The parts of the selected slots in slot order: Pending while a
  // definition is not loaded (or not found).
  const AssetStatus& Parts(const PlayerLook& look, const AppearanceSelection& selection,
                           std::vector<AppearancePart>& out);
  size_t Looks() const { return looks_.size(); }

 private:
  struct Look {
    std::vector<uint8_t> bytes;
    AppearanceSelection selection;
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
