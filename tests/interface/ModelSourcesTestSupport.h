// A model component's sources for the tests that need a few of them: every
// source answers "none here" (Failed, nothing, the clock at 0), and a test
// overrides the kinds it checks.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/ModelComponentSources.h"

namespace hlx::test {

class NoModelSources : public ModelComponentSources {
 public:
  bool ModelBuildAllowed() override { return true; }
  const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>&) override { return kAssetFailed; }
  const MaterialTable* Materials() override { return nullptr; }
  const AssetStatus& GetDefinitionModel(int32_t, int32_t, SharedRef<RenderModel>&) override { return kAssetFailed; }
  const AssetStatus& GetItemModel(int32_t itemId, int32_t, bool, int32_t& usedId, SharedRef<RenderModel>&) override {
    usedId = itemId;
    return kAssetFailed;
  }
  const ModelComponentEntity& FindEntity(int32_t) override { return none; }
  const AssetStatus& GetEntityModel(int32_t, int32_t, const int32_t[3], SharedRef<RenderModel>&) override {
    return kAssetFailed;
  }
  bool ContainerEntryExists(int32_t) override { return false; }
  SequenceAssetSource* Sequences() override { return nullptr; }
  AssetWorkerPool* Workers() override { return nullptr; }
  int32_t AnimationTick() override { return 0; }
  uint64_t AnimationClockNs() override { return 0; }
  ClockFunction AnimationClock() override { return nullptr; }
  // No renderer in these tests: no particles.
  ParticleContext* Particles() override { return nullptr; }

  ModelComponentEntity none;
};

}  // namespace hlx::test
