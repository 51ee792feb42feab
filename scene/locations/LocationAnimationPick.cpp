/*
 * Resolves a location's animation by trying its sources in turn, where -1 sends the search on to
 * the next one. Nothing is stored here, so the answer depends on the arguments and the draws
 * alone.
 */
#include "scene/locations/LocationAnimationPick.h"

namespace hlx {

namespace {

using WeightedIds = std::vector<LocationDefinition::WeightedId>;

// A single entry is answered whatever its weight; an empty draw function counts as a draw of 0.
int32_t PickFromList(const WeightedIds* list, const std::function<int32_t()>& draw) {
  if (list == nullptr || list->empty()) return -1;
  if (list->size() == 1) return list->front().id;
  return PickWeightedLocationAnimation(*list, draw ? draw() : 0);
}

}  // namespace

int32_t PickWeightedLocationAnimation(const std::vector<LocationDefinition::WeightedId>& entries, int32_t r) {
  int64_t left = r;
  for (const LocationDefinition::WeightedId& e : entries) {
    // With weights 30000 and 35535, a draw of 30000 still takes the first entry, while 30001
    // leaves 1 and takes the second.
    if (static_cast<int64_t>(e.weight) >= left) return e.id;
    left -= static_cast<int64_t>(e.weight);
  }
  return -1;
}

int32_t PickLocationAnimationOf(int32_t overrideId, const WeightedIds* effective, const WeightedIds* base,
                                const std::function<int32_t()>& draw) {
  if (overrideId != -1) return overrideId;
  const int32_t fromEffective = PickFromList(effective, draw);
  if (fromEffective != -1) return fromEffective;
  // Reached also when a filled effective list yields -1, so draw can be asked twice.
  return PickFromList(base, draw);
}

int32_t PickLocationAnimation(int32_t overrideId, const LocationDefinition* effective, const LocationDefinition* base,
                              const std::function<int32_t()>& draw) {
  return PickLocationAnimationOf(overrideId, effective != nullptr ? &effective->weightedIds : nullptr,
                                 base != nullptr ? &base->weightedIds : nullptr, draw);
}

LocationAnimationEnd LocationAnimationFinished(int32_t finishedId, int32_t picked, bool nextActionEmpty) {
  if (picked == -1) return LocationAnimationEnd::Ignore;
  if (finishedId == picked) return LocationAnimationEnd::Restart;
  return nextActionEmpty ? LocationAnimationEnd::Queue : LocationAnimationEnd::Ignore;
}

}  // namespace hlx
