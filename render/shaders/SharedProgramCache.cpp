/*
 * Shares one ShaderProgram among requests for the same vertex and fragment texts. Acquire and
 * Release find it by binary search in entries_, a vector kept sorted by the combined text hash and
 * guarded by mutex_. That lock does not cover the instance pointer, so Create and Destroy must not
 * overlap other use of the cache.
 */
#include "render/shaders/SharedProgramCache.h"

#include <algorithm>

#include "core/hash/HashFnv1.h"

namespace hlx {
namespace {

constexpr uint64_t kGoldenRatio = 0x9E3779B9u;
// Acquire passes the count as a literal 2, which has to change along with this list.
constexpr const char* kSourceAttributes[] = {"aVertexPosition", "aTextureUV"};

std::unique_ptr<SharedProgramCache>& Instance() {
  static std::unique_ptr<SharedProgramCache> cache;
  return cache;
}

}  // namespace

uint64_t CombineSourceHashes(uint32_t vertexHash, uint32_t fragmentHash) {
  const uint64_t a = uint64_t{vertexHash} + kGoldenRatio;
  // Mixing in shifted copies of `a` treats the two hashes differently, so the order of vertex and
  // fragment matters.
  return a ^ (uint64_t{fragmentHash} + kGoldenRatio + (a << 6) + (a >> 2));
}

SharedProgramCache& SharedProgramCache::Create() {
  Instance().reset();
  Instance() = std::make_unique<SharedProgramCache>();
  return *Instance();
}

SharedProgramCache* SharedProgramCache::Get() { return Instance().get(); }

void SharedProgramCache::Destroy() { Instance().reset(); }

SharedProgramCache::SharedProgramCache() : DeviceResource(3) { entries_.reserve(kReserved); }

SharedProgramCache::~SharedProgramCache() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

std::shared_ptr<ShaderProgram> SharedProgramCache::Acquire(const std::string& vertexText,
                                                           const std::string& fragmentText) {
  const uint32_t fragmentHash = fragmentText.empty() ? 0 : HashFnv1(fragmentText.c_str());
  const uint64_t key = CombineSourceHashes(HashFnv1(vertexText.c_str()), fragmentHash);
  auto lower = [](const Entry& entry, uint64_t k) { return entry.key < k; };
  std::shared_ptr<ShaderProgram> program;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, lower);
    if (it != entries_.end() && it->key == key) return it->program;
    program = std::make_shared<ShaderProgram>();
    // The entry goes in before the build, so a second request for the same texts gets this
    // program, perhaps still unfinished.
    entries_.insert(it, Entry{key, program});
  }
  // Built outside the lock; a failed build takes its entry out again.
  if (!program->InitFromSource(vertexText, fragmentText, kSourceAttributes, 2, ShaderProgram::kBuildOnWorker)) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Other threads may have changed the vector meanwhile, so the old iterator is of no use. The
    // failed program is still returned, not null, and a later Acquire builds anew.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key, lower);
    if (it != entries_.end() && it->key == key && it->program == program) entries_.erase(it);
  }
  return program;
}

void SharedProgramCache::Release(std::shared_ptr<ShaderProgram>& program) {
  if (!program) return;
  const uint64_t key = CombineSourceHashes(program->vertexHash, program->fragmentHash);
  // Declared before the lock, hence destroyed after it.
  std::shared_ptr<ShaderProgram> last;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.key < k; });
  const bool cached = it != entries_.end() && it->key == key && it->program == program;
  program.reset();
  // The caller's reference is already dropped, so a count of 1 leaves only the cache. With two
  // holders the count falls from 3 to 2, then to 1, which erases the entry.
  if (cached && it->program.use_count() == 1) {
    last = std::move(it->program);
    entries_.erase(it);
  }
}

size_t SharedProgramCache::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void SharedProgramCache::ReleaseGpuObjects() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& entry : entries_) entry.program->Release();
}

// Phase 0 releases and phase 1 rebuilds within the same objects, so pointers held by callers stay
// valid; other phases do nothing.
void SharedProgramCache::OnDeviceReset(int32_t phase) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (phase == 0) {
    for (Entry& entry : entries_) entry.program->Release();
  } else if (phase == 1) {
    for (Entry& entry : entries_) {
      if (entry.program->HasBinary()) {
        entry.program->RecreateFromBinary();
      } else {
        entry.program->CreateFromSourceString();
      }
    }
  }
}

}  // namespace hlx

