#include "render/targets/GlobalRTManager.h"

#include <utility>

#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

bool SameKey(const GlobalRTManager::Entry& entry, const GlobalRTManager::Entry& key) {
  return entry.target == key.target && entry.count == key.count && entry.flags == key.flags &&
         entry.colourDesc == key.colourDesc && entry.depthDesc == key.depthDesc;
}

}  // namespace

bool IsRenderTargetFree(const std::shared_ptr<RenderTarget>& reference) {
  if (!reference) return false;
  const long uses = reference.use_count();
  if (uses == 1) return true;
  if (uses != 2) return false;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  return main != nullptr && main->RetainsForFrame(reference.get());
}

GlobalRTManager::GlobalRTManager() : DeviceResource(3) { entries_.reserve(kReservedEntries); }

GlobalRTManager::~GlobalRTManager() { DestroyAll(); }

void GlobalRTManager::DestroyAll() {
  Sweep(true);
  entries_.clear();
}

void GlobalRTManager::Evict(size_t index) {
  entries_[index].reference->KeepAliveForFrame();
  if (index + 1 != entries_.size()) entries_[index] = std::move(entries_.back());
  entries_.pop_back();
}

std::shared_ptr<RenderTarget> GlobalRTManager::CreateNamedRenderTarget(const char* requestName, uint32_t target,
                                                                       const TextureDesc* colourDescs, int32_t count,
                                                                       const TextureDesc& depthDesc, RenderTargetFlags flags) {
  // 1. The request key; both descriptions are render-target attachments.
  Entry key;
  key.target = target;
  if (count > 0 && colourDescs != nullptr) key.colourDesc = colourDescs[0];
  key.count = count;
  key.depthDesc = depthDesc;
  key.flags = flags;
  key.colourDesc.renderTargetAttachment = 1;
  key.depthDesc.renderTargetAttachment = 1;
  // 2. A free entry with the same key.
  for (Entry& entry : entries_) {
    if (!SameKey(entry, key) || (entry.count == 0 && entry.depthDesc.format == 0)) continue;
    if (!entry.reference || entry.reference->framebuffer == 0 || !IsRenderTargetFree(entry.reference)) continue;
    entry.age = 0;
    entry.name = requestName != nullptr ? requestName : "";
    return entry.reference;
  }
  // 3. A full pool gives up its first entry nobody else holds.
  if (entries_.size() >= kReservedEntries) {
    size_t victim = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].reference.use_count() == 1) {
        victim = i;
        break;
      }
    }
    if (victim == entries_.size()) return nullptr;
    Evict(victim);
  }
  // 4-5. A new target.
  auto created = std::make_shared<RenderTarget>();
  created->KeepAliveForFrame();
  // 6.
  if (!Build(*created, key)) return nullptr;
  key.reference = created;
  key.age = 0;
  key.name = requestName != nullptr ? requestName : "";
  entries_.push_back(std::move(key));
  return created;
}

bool GlobalRTManager::Build(RenderTarget& created, const Entry& key) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  // An immediate context runs other threads' work later: nobody could wait for it.
  if (main == nullptr || (!main->OnOwningThread() && !main->IsDeferred())) return false;
  uint8_t result = 1;
  bool ran = false;
  RenderTarget::TextureRequest request;
  request.count = key.count;
  request.colourDescs = &key.colourDesc;
  request.textureTarget = key.target;
  request.result = &result;
  request.target = &created;
  request.depthDesc = &key.depthDesc;
  request.flags = key.flags;
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [&request, &ran](RenderContext& context) {
    ran = true;
    RenderTarget::CreateRenderTargetTextures(request, context);
  });
  // Built where GL calls are allowed while this thread waits.
  main->RunOnRenderThread(closure, true);
  return ran && result != 0;
}

void GlobalRTManager::Release(std::shared_ptr<RenderTarget>& reference) {
  if (!reference) return;
  for (Entry& entry : entries_) {
    if (entry.reference != reference) continue;
    reference->KeepAliveForFrame();
    reference.reset();
    if (IsRenderTargetFree(entry.reference)) entry.age = 0;
    return;
  }
}

void GlobalRTManager::Sweep(bool all) {
  size_t i = 0;
  while (i < entries_.size()) {
    Entry& entry = entries_[i];
    if (entry.reference.use_count() != 1) {
      ++i;
      continue;
    }
    if (all || entry.age == maxAge) {
      // The moved-in last entry is looked at next, at the same position.
      Evict(i);
      continue;
    }
    entry.age += 1;
    ++i;
  }
}

void GlobalRTManager::ReleaseGpuObjects() { DestroyAll(); }

void GlobalRTManager::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    // Free targets go. Held ones stay in the pool with their holders, but
    // their GL names die with the old context: forgotten, never deleted, so
    // the new context's objects that reuse the numbers are safe.
    Sweep(true);
    for (Entry& entry : entries_) entry.reference->ForgetGpuObjects();
    return;
  }
  if (phase != 1) return;
  // Held targets are made again in place, empty, on the new context; one
  // that cannot be keeps no framebuffer, which tells its holder to ask anew.
  for (Entry& entry : entries_) Build(*entry.reference, entry);
}

}  // namespace hlx
