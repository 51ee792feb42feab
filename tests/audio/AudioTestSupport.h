// Shared pieces of the audio tests: SDL audio drivers chosen by name, a
// sound file source over files held in memory, and a bounded pump that
// runs the main thread's part (the sound update and the chunk delivery).
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "audio/SoundAsset.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx::test {

inline void UseAudioDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }

class MemorySoundFiles final : public SoundFileSource {
 public:
  const AssetStatus& RequestFile(int32_t archive, int32_t group, SharedByteArray& output) override {
    ++requests;
    const auto key = std::make_pair(archive, group);
    if (pending.count(key) != 0) return kAssetPending;
    auto found = files.find(key);
    if (found == files.end() || found->second.empty()) return kAssetFailed;
    output = MakeSharedByteArray(static_cast<uint32_t>(found->second.size()));
    output->WriteBytes(found->second.data(), found->second.size());
    output->SetPosition(0);
    return kAssetDone;
  }

  std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> files;
  std::set<std::pair<int32_t, int32_t>> pending;
  int requests = 0;
};

// Runs `step` (with the chunk delivery) until `done`; false after 30 s, which
// only a hang reaches.
inline bool PumpUntil(WorkerRegistry& registry, const std::function<bool()>& done,
                      const std::function<void()>& step = {}) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    registry.DeliverMainThreadMessages();
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace hlx::test
