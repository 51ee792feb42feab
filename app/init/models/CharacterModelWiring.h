// Owns: ClientCharacterModels (held by the model sprites, ModelSpriteRuntime) and its builds.
// Binds: the definitions, archives and workers (through ClientModelBuilds) to the character model builds.
// Order: made with the model sprites on the interface runtime's first drawn frame.
//
// ClientCharacterModels: the models of character definitions (kind 9) that
// interface model components show -- the body list (kinds 2) or the second
// list (kind 6) of a definition, every model file of the list merged into
// one model with the definition's recolours, retextures, scale and
// lightness, built on the asset workers from the cache's model archive.
//
// Each list keeps one table of built models by definition id
// (DefinitionModelRequests), so every component of one definition shares a
// model. A definition without models in the list, or naming a file the
// archive lacks, or whose build failed, answers Failed (at most kMaxFailed
// failures are remembered); the pending requests are bounded
// (kMaxPending), and requests still queued at destruction are cancelled
// (they read this object's model context). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "app/init/models/ClientModelBuilds.h"
#include "cache/CacheTokens.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "model/build/MaterialTable.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/node/CharacterModelRequest.h"
#include "scene/node/ModelHandle.h"

namespace hlx {

class ArchiveSet;
class AssetWorkerPool;
class ClientModelFiles;
class DefinitionManager;
struct ArchiveInfo;

inline constexpr uint32_t kCharacterDefinitionSlot = 9;

class ClientCharacterModels final : public ClientModelBuilds {
 public:
  static constexpr size_t kMaxPending = 64;
  static constexpr size_t kMaxFailed = 1024;

  ClientCharacterModels();
  ~ClientCharacterModels();
  // list 0: the body models, 1: the second models of definition id.
  const AssetStatus& Model(int32_t list, int32_t id, SharedRef<RenderModel>& model);
  // Drops every built model and cancels every build still running, so the
  // next ask builds each model again (the failures are remembered still).
  void ClearModels();

 private:
  DefinitionModelRequests tables_[2] = {DefinitionModelRequests(128), DefinitionModelRequests(16)};
  std::map<std::pair<int32_t, int32_t>, ModelHandle> handles_;  // (list, id), until settled
  std::set<std::pair<int32_t, int32_t>> failed_;                // builds that failed (bounded)
};

}  // namespace hlx
