// SharedProgramCache: the process's programs built straight from a pair of
// source texts (vertex, fragment), one program per pair, shared by all users.
//
// A program lives from the first `Acquire` of its pair until the last outside
// reference is given back through `Release` (or the cache goes). A pair whose
// build fails leaves no entry: the caller still gets the program (state 5,
// with the driver's log) and the next `Acquire` builds it again. The key
// combines the FNV-1 hashes of the two texts, so `Release` finds the entry
// from the program alone.
//
// The cache owns GL programs and is a device resource of category 3: a reset
// releases every program's GL objects (phase 0) and recreates them from
// their binaries or texts (phase 1); shutdown releases them. Entries survive
// a reset.
//
// One cache per process (Create / Get / Destroy on the main thread). Acquire,
// Release and the device-resource walks take the cache's mutex; the build in
// Acquire runs outside it, so a second thread asking for the same new pair
// shares the program that may still be building.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

// The program-cache key of two text hashes (64-bit hash combine).
uint64_t CombineSourceHashes(uint32_t vertexHash, uint32_t fragmentHash);

class SharedProgramCache : public DeviceResource {
 public:
  static constexpr size_t kReserved = 512;

  // Creates the process's cache, replacing (and destroying) any previous one.
  static SharedProgramCache& Create();
  static SharedProgramCache* Get();
  static void Destroy();

  SharedProgramCache();
  ~SharedProgramCache() override;

  // The program of the pair, built on first use (position and texture
  // coordinate at locations 0 and 1, build flags 1).
  std::shared_ptr<ShaderProgram> Acquire(const std::string& vertexText, const std::string& fragmentText);
  // Drops the caller's reference; the entry goes when the cache then holds
  // the only one.
  void Release(std::shared_ptr<ShaderProgram>& program);
  size_t Size();

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

 private:
  struct Entry {
    uint64_t key;
    std::shared_ptr<ShaderProgram> program;
  };
  std::mutex mutex_;            // guards entries_
  std::vector<Entry> entries_;  // sorted by key
};

}  // namespace hlx
