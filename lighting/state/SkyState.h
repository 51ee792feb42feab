// SkyState and MeshOrder: the sky models of a view and the fade between
// them.
//
// When the sky model changes the view keeps the previous and the next model
// and a time range; the sky draw mixes them by the fade factor. Asking for
// the current next model again keeps the fade's progress under the new
// duration; asking for the previous model in the middle of a fade turns it
// round from where it stands; a new model after a completed fade to nothing
// fades in from nothing. Each model keeps the drawing order of its
// meshes (by the sort-key byte of each mesh's first draw record).
//
// A plain value, held by the view that draws the sky (the world view's
// sky pass); main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

class RenderModel;

struct MeshOrderEntry {
  uint8_t mesh = 0;
  int32_t key = -1;  // -1: the mesh has no draw records
};

struct MeshOrder {
  std::vector<MeshOrderEntry> entries;

  // Entries (i, key of mesh i) for the first 255 meshes, sorted by key;
  // equal keys keep no defined order. No model empties the order.
  void Build(const RenderModel* model);
};

struct SkyState {
  uint64_t lastChange = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  std::shared_ptr<RenderModel> previous;
  std::shared_ptr<RenderModel> next;
  MeshOrder previousOrder;
  MeshOrder nextOrder;
  int32_t pendingId = -1;
  uint64_t pendingDuration = 0;
  float skyColour[4] = {0, 0, 0, 0};

  // Starts a fade to the model over `duration` ms (at once for 0); clears
  // the pending id and duration.
  void SetModel(std::shared_ptr<RenderModel> model, uint64_t duration, uint64_t now);
  // (now - start) / (end - start) within 0 .. 1; 1 when there is no fade.
  float FadeFactor(uint64_t now) const;
};

}  // namespace hlx
