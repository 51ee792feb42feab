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
  meshes_.insert(mesh);
}

void ModelBufferRegistry::Add(BillboardRenderable* billboard) {
  JoinDevice();
  std::lock_guard<std::mutex> lock(mutex_);
  billboards_.insert(billboard);
}

void ModelBufferRegistry::Remove(MeshRenderable* mesh) {
  std::lock_guard<std::mutex> lock(mutex_);
  meshes_.erase(mesh);
  std::erase(lostMeshes_, mesh);
}

void ModelBufferRegistry::Remove(BillboardRenderable* billboard) {
  std::lock_guard<std::mutex> lock(mutex_);
  billboards_.erase(billboard);
  std::erase(lostBillboards_, billboard);
}

bool ModelBufferRegistry::Contains(const MeshRenderable* mesh) {
  std::lock_guard<std::mutex> lock(mutex_);
  return meshes_.count(const_cast<MeshRenderable*>(mesh)) != 0;
}

size_t ModelBufferRegistry::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return meshes_.size() + billboards_.size();
}

void ModelBufferRegistry::ReleaseGpuObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (MeshRenderable* mesh : meshes_) mesh->geometry->buffers.Release();
  for (BillboardRenderable* billboard : billboards_) billboard->geometry->buffers.Release();
}

void ModelBufferRegistry::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    lostMeshes_.clear();
    lostBillboards_.clear();
    for (MeshRenderable* mesh : meshes_) {
      if (!mesh->HoldsGpuObjects()) continue;
      mesh->geometry->buffers.Release();
      lostMeshes_.push_back(mesh);
    }
    for (BillboardRenderable* billboard : billboards_) {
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
