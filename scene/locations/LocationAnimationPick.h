// PickLocationAnimation and LocationAnimationFinished: which animation a
// location plays: its override when it has one, else a weighted random
// choice among its definition's animations (the effective definition's,
// then the base definition's), and what to do when an animation ends:
// restart it when the location would pick it again, else queue the new pick.
//
// Pure functions over the definitions' weighted lists; the draw is the
// caller's (NextRandom30 on the main thread in the client). Weights are the
// definition's, scaled to a total of 65535 when decoded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "definitions/types/LocationDefinition.h"

namespace hlx {

inline constexpr int32_t kLocationAnimationDrawRange = 65535;

// The entry for a draw r in 0..65534 (more than one entry), or -1 when the
// walk passes the last entry.
int32_t PickWeightedLocationAnimation(const std::vector<LocationDefinition::WeightedId>& entries, int32_t r);

// The location's animation, or -1. `draw` answers a value in 0..65534 and
// is asked only for lists of more than one entry; definitions may be null.
int32_t PickLocationAnimation(int32_t overrideId, const LocationDefinition* effective, const LocationDefinition* base,
                              const std::function<int32_t()>& draw);
// The same over the two definitions' weighted lists as a placed location
// keeps them (null: no definition).
int32_t PickLocationAnimationOf(int32_t overrideId, const std::vector<LocationDefinition::WeightedId>* effective,
                                const std::vector<LocationDefinition::WeightedId>* base,
                                const std::function<int32_t()>& draw);

enum class LocationAnimationEnd { Ignore, Restart, Queue };

// What follows the end of `finishedId` when the location now picks `picked`
// (-1: nothing) and its next-action slot is empty or not.
LocationAnimationEnd LocationAnimationFinished(int32_t finishedId, int32_t picked, bool nextActionEmpty);

}  // namespace hlx
