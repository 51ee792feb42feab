// RequestCharacterModel: the built model of a character definition's main
// or second model list (an NPC's body), started on the asset worker pool at
// build level 4 and priority 4096 and asked again every frame into the
// caller's ModelHandle until it resolves.
//
// The two DefinitionModelRequests tables (main and second lists) belong to
// the caller and are shared by every NPC, so NPCs of one definition share
// one built model, keyed by the definition id. A build starts only when
// every listed model file is in the local cache (ModelFileSource), model
// building is allowed and the pool has room at priority 4096; -1 entries of
// a list are skipped, and a list without a model answers Done with an empty
// handle. The caller resolves the definition's variant first.
//
// Main thread only; the tables, handle, definition and source belong to
// the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "model/jobs/DefinitionModelRequests.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

class CharacterDefinition;

inline constexpr int32_t kCharacterModelPriority = 4096;
inline constexpr uint8_t kCharacterModelLevel = 4;

enum class CharacterModelList { Main, Second };

// What the server replaced in one NPC's look: its own model list and the
// colours and textures the definition's lists are replaced by (empty: the
// definition's). The version tells one replacement from another; built
// models are kept per definition and version.
struct CharacterModelOverride {
  uint64_t version = 0;
  std::vector<int32_t> models;
  std::vector<uint16_t> recolourTo;
  std::vector<uint16_t> retextureTo;
};

struct CharacterModelRequestArgs {
  DefinitionModelRequests* table = nullptr;  // the table of the list asked for
  ModelContext* context = nullptr;
  bool buildAllowed = true;
  AssetWorkerPool* pool = nullptr;
  ModelFileSource* files = nullptr;
  const CharacterModelOverride* override = nullptr;  // none: the definition's look
};

ModelRequestStatus RequestCharacterModel(const CharacterModelRequestArgs& args, const CharacterDefinition& definition,
                                         CharacterModelList list, ModelHandle& handle);

}  // namespace hlx
