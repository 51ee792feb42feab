// Owns: ClientPlayerModels (held by ClientEntities).
// Binds: the interface's appearance models, handed in each frame, to the world's players.
// Order: made in the client init with the entity tables.
//
// ClientPlayerModels: gives each player in the world the model of its look
// (its decoded appearance), built on the asset workers by the appearance
// models the interface's model components share.
//
// Owned by ClientEntities; the look's builder belongs to the interface's
// model sprites and is handed in each frame (null: nothing changes). Looks
// that are not built yet are asked for at most kPendingPerFrame players per
// frame: the whole-body appearance the players share keeps four looks, one
// of them left for the interface's model of the local player, so no look is
// displaced (and its build dropped) while it is pending. A player keeps its
// model until its new look is built. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class ClientAppearanceModels;
class PlayerActorTable;

class ClientPlayerModels {
 public:
  static constexpr int32_t kPendingPerFrame = 3;

  // One frame: every player whose look changed -- by an appearance update or
  // a script's edit -- (or has no model yet) takes its built model once it
  // is done.
  void Update(PlayerActorTable& players, ClientAppearanceModels* appearances);
  // Every player asks for its look again at its next frame in view, and
  // takes the new build once it is done (keeping its model meanwhile).
  void AskAgain() { shown_.clear(); }

 private:
  // What each player slot's model was built from: the appearance bytes and
  // the count of the look's local edits (a script's edit keeps the bytes).
  struct Shown {
    std::vector<uint8_t> bytes;
    int32_t edits = 0;
  };
  std::vector<Shown> shown_;
};

}  // namespace hlx
