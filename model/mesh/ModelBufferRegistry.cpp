#include "model/mesh/ModelBufferRegistry.h"

#include <algorithm>

#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

ModelBufferRegistry& ModelBufferRegistry::Get() {
  // Never destroyed: a process that ends by exit() while models are still
  // held (a client whose display went away) destroys them among the static
  // objects, after a registry made later than their holders would be gone,
  // and each leaves the registry as it goes.
  static ModelBufferRegistry* const registry = new ModelBufferRegistry;
  return *registry;
}

void ModelBufferRegistry::JoinDevice() {
  RenderDevice* device = RenderDevice::Get();
  // A device made after an earlier one went (a test's second client) knows
  // nothing of the registry yet.
  if (device == nullptr || device->IsRegistered(this)) return;
  Register();
}

void ModelBufferRegistry::Add(MeshRenderable* mesh) {
  JoinDevice();
  std::lock_guard<std::mutex> lock(mutex_);
  if (meshes_.Find(mesh) == nullptr) meshes_.Add(mesh, 0);
}

void ModelBufferRegistry::Add(BillboardRenderable* billboard) {
  JoinDevice();
  std::lock_guard<std::mutex> lock(mutex_);
  if (billboards_.Find(billboard) == nullptr) billboards_.Add(billboard, 0);
}

void ModelBufferRegistry::Remove(MeshRenderable* mesh) {
  std::lock_guard<std::mutex> lock(mutex_);
  meshes_.Remove(mesh);
  std::erase(lostMeshes_, mesh);
}

void ModelBufferRegistry::Remove(BillboardRenderable* billboard) {
  std::lock_guard<std::mutex> lock(mutex_);
  billboards_.Remove(billboard);
  std::erase(lostBillboards_, billboard);
}

bool ModelBufferRegistry::Contains(const MeshRenderable* mesh) {
  std::lock_guard<std::mutex> lock(mutex_);
  return meshes_.Find(const_cast<MeshRenderable*>(mesh)) != nullptr;
}

size_t ModelBufferRegistry::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return meshes_.map.size() + billboards_.map.size();
}

void ModelBufferRegistry::ReleaseGpuObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& member : meshes_.map) member.first->geometry->buffers.Release();
  for (const auto& member : billboards_.map) member.first->geometry->buffers.Release();
}

void ModelBufferRegistry::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    lostMeshes_.clear();
    lostBillboards_.clear();
    for (const auto& member : meshes_.map) {
      MeshRenderable* mesh = member.first;
      if (!mesh->HoldsGpuObjects()) continue;
      mesh->geometry->buffers.Release();
      lostMeshes_.push_back(mesh);
    }
    for (const auto& member : billboards_.map) {
      BillboardRenderable* billboard = member.first;
      if (!billboard->HoldsGpuObjects()) continue;
      billboard->geometry->buffers.Release();
      lostBillboards_.push_back(billboard);
    }
    return;
  }
  if (phase != 1) return;
  std::vector<MeshRenderable*> meshes;
  std::vector<BillboardRenderable*> billboards;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meshes.swap(lostMeshes_);
    billboards.swap(lostBillboards_);
  }
  // Uploading joins the registry again (the lock is not held here).
  for (MeshRenderable* mesh : meshes) mesh->UploadBuffers(true);
  for (BillboardRenderable* billboard : billboards) billboard->UploadBuffers();
}

}  // namespace hlx
