/*
 * Hands out material sets from a table of leased materials, filling the table only on the
 * constructing thread. Requests from other threads read the table and queue what is missing;
 * Service later drains that queue through Lease. Calls into the texture manager are made with the
 * mutex released, so workers do not wait for them.
 */
#include "model/build/TextureManagerMaterialSets.h"

namespace hlx {

TextureManagerMaterialSets::TextureManagerMaterialSets(TextureManager* textures, const AtlasConfig& config,
                                                       bool compressed)
    : textures_(textures), config_(config), compressed_(compressed), owner_(std::this_thread::get_id()) {}

// Takes the lock itself, so callers must not hold it. Ids whose lease fails, or that have no slot
// in the atlas, are not remembered.
void TextureManagerMaterialSets::Lease(const std::vector<int32_t>& ids) {
  if (textures_ == nullptr || ids.empty()) return;
  SharedRef<MaterialLease> lease = textures_->AcquireMaterialsById(ids, kAtlasGroupStandard, 0);
  if (!lease || !lease->atlas) return;
  std::lock_guard<std::mutex> hold(lock_);
  for (int32_t id : ids) {
    const MaterialTextureAtlas::Material* m = lease->atlas->FindMaterial(id);
    if (m == nullptr || m->slot < 0) continue;
    // The settings texture is 42 slots wide: row in the high byte, column in the low.
    const int16_t packed = static_cast<int16_t>(((m->slot / 42) << 8) | (m->slot % 42));
    known_[id] = KnownMaterial{lease, packed};
    // A worker may have queued the id again while the lease was being made.
    wanted_.erase(id);
  }
}

std::shared_ptr<MaterialTextureSet> TextureManagerMaterialSets::AcquireMaterialSet(int32_t,
                                                                                   const std::vector<int32_t>& ids,
                                                                                   uint8_t) {
  if (OnOwnerThread()) {
    // The missing ids are collected in a scope of their own, because Lease locks the same
    // non-recursive mutex.
    std::vector<int32_t> missing;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (int32_t id : ids) {
        if (id >= 0 && known_.count(id) == 0) missing.push_back(id);
      }
    }
    Lease(missing);
  }
  auto set = std::make_shared<LeasedSet>();
  std::lock_guard<std::mutex> hold(lock_);
  for (int32_t id : ids) {
    // Negative ids need no entry, since Serves accepts them anyway.
    if (id < 0) continue;
    const auto it = known_.find(id);
    if (it == known_.end()) {
      set->complete = false;
      // With a full queue the id is dropped, but the set still reports itself incomplete.
      if (wanted_.size() < kMaxWanted) wanted_.insert(id);
      continue;
    }
    set->packed[id] = it->second.packed;
    // Materials leased together share one lease, which the set needs to hold only once.
    bool held = false;
    for (const SharedRef<MaterialLease>& l : set->leases) held = held || l.get() == it->second.lease.get();
    if (!held) set->leases.push_back(it->second.lease);
  }
  return set;
}

std::shared_ptr<MaterialTextureSet> TextureManagerMaterialSets::LeasedSet::JoinedWith(
    const MaterialTextureSet& other) const {
  const auto* leased = dynamic_cast<const LeasedSet*>(&other);
  if (leased == nullptr) return nullptr;
  auto joined = std::make_shared<LeasedSet>(*this);
  // emplace leaves existing ids alone, so this set's own slot wins where both know a material.
  for (const auto& [id, packedIndex] : leased->packed) joined->packed.emplace(id, packedIndex);
  for (const SharedRef<MaterialLease>& lease : leased->leases) {
    bool held = false;
    for (const SharedRef<MaterialLease>& l : joined->leases) held = held || l.get() == lease.get();
    if (!held) joined->leases.push_back(lease);
  }
  joined->complete = complete && leased->complete;
  return joined;
}

// Empties the queue before leasing, so an id that cannot be leased returns only when another build
// asks for it.
void TextureManagerMaterialSets::Service() {
  if (!OnOwnerThread()) return;
  std::vector<int32_t> ids;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ids.assign(wanted_.begin(), wanted_.end());
    wanted_.clear();
  }
  Lease(ids);
}

size_t TextureManagerMaterialSets::Wanted() {
  std::lock_guard<std::mutex> hold(lock_);
  return wanted_.size();
}

size_t TextureManagerMaterialSets::Known() {
  std::lock_guard<std::mutex> hold(lock_);
  return known_.size();
}

}  // namespace hlx
