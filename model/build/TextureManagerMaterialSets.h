// TextureManagerMaterialSets: the material texture sets of the texture
// manager, handed to model builds on any thread.
//
// The texture manager is main-thread only (its atlases make GL textures),
// so the asset workers never call it. On the main thread AcquireMaterialSet
// leases the materials at once (TextureManager::AcquireMaterialsById) and
// remembers every leased material with its packed settings slot. On a
// worker it answers a set built from what is remembered; materials not
// leased yet are queued, and the set reports itself incomplete so the
// build's main-thread finish assigns the materials again once Service (run
// every tick before the worker pool finishes its requests) has leased them.
//
// Ownership: owned by the client beside the texture manager, which must
// outlive it and every set it handed out; a set holds shared references to
// the leases of its materials, so an atlas keeps their uses while a model
// draws with it. Bounds: the queue of wanted materials holds each id once
// and at most kMaxWanted ids (more wait for the next build that asks).
// Threads: `lock_` guards `known_` and `wanted_`; the texture manager is
// touched only on the thread that constructed the adapter.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/build/MaterialSets.h"
#include "render/texman/TextureManager.h"

namespace hlx {

class TextureManagerMaterialSets final : public MaterialSetSource {
 public:
  static constexpr size_t kMaxWanted = 4096;

  // A set of leased materials with their packed slots.
  class LeasedSet final : public MaterialTextureSet {
   public:
    bool Serves(int32_t materialId) const override { return materialId < 0 || packed.count(materialId) != 0; }
    int16_t LookupPackedIndex(int32_t materialId) const override {
      const auto it = packed.find(materialId);
      return it == packed.end() ? 0 : it->second;
    }
    bool Complete() const override { return complete; }
    std::shared_ptr<MaterialTextureSet> JoinedWith(const MaterialTextureSet& other) const override;

    std::unordered_map<int32_t, int16_t> packed;
    std::vector<SharedRef<MaterialLease>> leases;
    bool complete = true;
  };

  // Constructed on the main thread, which is then the only one that calls
  // the texture manager.
  TextureManagerMaterialSets(TextureManager* textures, const AtlasConfig& config, bool compressed);

  AtlasConfig ActiveAtlasConfig() const override { return config_; }
  bool CompressedAtlases() const override { return compressed_; }
  std::shared_ptr<MaterialTextureSet> AcquireMaterialSet(int32_t category, const std::vector<int32_t>& ids,
                                                         uint8_t itemTag) override;
  // Main thread: leases the materials the workers asked for.
  void Service();
  size_t Wanted();
  size_t Known();

 private:
  struct KnownMaterial {
    SharedRef<MaterialLease> lease;
    int16_t packed = 0;
  };
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  // Main thread: leases `ids` and remembers each one's slot.
  void Lease(const std::vector<int32_t>& ids);

  TextureManager* textures_;
  const AtlasConfig config_;
  const bool compressed_;
  const std::thread::id owner_;
  std::mutex lock_;  // guards known_ and wanted_
  std::unordered_map<int32_t, KnownMaterial> known_;
  std::set<int32_t> wanted_;
};

}  // namespace hlx
