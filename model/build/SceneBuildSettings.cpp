#include "model/build/SceneBuildSettings.h"

#include <functional>

namespace hlx {

uint64_t SceneBuildSettings::Fingerprint() const {
  // Each group is hashed from a zero seed and then folded into the running
  // value, in declaration order.
  const std::hash<float> hashFloat;  // 0.0 and -0.0 hash alike
  uint64_t running = 0;
  uint64_t group = 0;
  for (int32_t v : integers) group = Combine(group, static_cast<uint64_t>(static_cast<int64_t>(v)));
  running = Combine(running, group);
  group = 0;
  for (bool v : flags) group = Combine(group, v ? 1u : 0u);
  running = Combine(running, group);
  group = 0;
  for (float v : floats) group = Combine(group, hashFloat(v));
  running = Combine(running, group);
  group = 0;
  for (float v : vector) group = Combine(group, hashFloat(v));
  running = Combine(running, group);
  group = 0;
  if (tiers != nullptr) {
    for (int32_t v : tiers->values) group = Combine(group, static_cast<uint64_t>(static_cast<int64_t>(v)));
  }
  return Combine(running, group);
}

}  // namespace hlx
