#include "scene/locations/LocationAnimationPick.h"

namespace hlx {

namespace {

int32_t PickFromLocationDefinition(const LocationDefinition* d, const std::function<int32_t()>& draw) {
  if (d == nullptr || d->weightedIds.empty()) return -1;
  if (d->weightedIds.size() == 1) return d->weightedIds.front().id;
  return PickWeightedLocationAnimation(d->weightedIds, draw ? draw() : 0);
}

}  // namespace

int32_t PickWeightedLocationAnimation(const std::vector<LocationDefinition::WeightedId>& entries, int32_t r) {
  int64_t left = r;
  for (const LocationDefinition::WeightedId& e : entries) {
    if (static_cast<int64_t>(e.weight) >= left) return e.id;
    left -= static_cast<int64_t>(e.weight);
  }
  return -1;
}

int32_t PickLocationAnimation(int32_t overrideId, const LocationDefinition* effective, const LocationDefinition* base,
                              const std::function<int32_t()>& draw) {
  if (overrideId != -1) return overrideId;
  const int32_t fromEffective = PickFromLocationDefinition(effective, draw);
  if (fromEffective != -1) return fromEffective;
  return PickFromLocationDefinition(base, draw);
}

LocationAnimationEnd LocationAnimationFinished(int32_t finishedId, int32_t picked, bool nextActionEmpty) {
  if (picked == -1) return LocationAnimationEnd::Ignore;
  if (finishedId == picked) return LocationAnimationEnd::Restart;
  return nextActionEmpty ? LocationAnimationEnd::Queue : LocationAnimationEnd::Ignore;
}

}  // namespace hlx
