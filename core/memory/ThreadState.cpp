#include "core/memory/ThreadState.h"

#include "core/memory/Allocator.h"
#include "core/memory/HeapAllocator.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

namespace hlx {
namespace {

int64_t gMainThreadId = 0;
// Initial-exec: the core links only into executables.
__attribute__((tls_model("initial-exec"))) thread_local int64_t tThreadId = 0;

struct ExitEntry {
  void* value;
  ThreadExitCleanup cleanup;
};

using ExitMap = std::map<uintptr_t, ExitEntry, std::less<uintptr_t>,
                         HeapAllocator<std::pair<const uintptr_t, ExitEntry>>>;

// Constructed in place by InitThreadState; its destructor is the thread-exit
// routine, run by the C++ runtime when the thread ends.
class ThreadStateBlock {
 public:
  ~ThreadStateBlock() {
    if (!initialised_) return;
    SetName({});
    ExitMap& entries = Entries();
    for (auto& [key, entry] : entries) {
      if (entry.cleanup != nullptr) entry.cleanup(entry.value);
      entry.value = nullptr;
    }
    entries.~ExitMap();
    initialised_ = false;
  }

  bool initialised() const { return initialised_; }

  void Init() {
    new (mapStorage_) ExitMap();
    name_ = nullptr;
    initialised_ = true;
  }

  ExitMap& Entries() { return *reinterpret_cast<ExitMap*>(mapStorage_); }

  const char* Name() const { return name_ != nullptr ? name_ : ""; }

  void SetName(std::string_view name) {
    char* old = name_;
    name_ = nullptr;
    if (!name.empty()) {
      auto* copy = static_cast<char*>(Allocate(name.size() + 1));
      if (copy != nullptr) {
        std::memcpy(copy, name.data(), name.size());
        copy[name.size()] = '\0';
        name_ = copy;
      }
    }
    Free(old);
  }

 private:
  bool initialised_ = false;
  char* name_ = nullptr;
  alignas(ExitMap) unsigned char mapStorage_[sizeof(ExitMap)];
};

thread_local ThreadStateBlock tState;

ThreadStateBlock& State() {
  if (!tState.initialised()) InitThreadState();
  return tState;
}

}  // namespace

int64_t GetThreadId() {
  if (tThreadId == 0) tThreadId = static_cast<int64_t>(syscall(SYS_gettid));
  return tThreadId;
}

bool IsMainThread() { return GetThreadId() == gMainThreadId; }

void RecordMainThreadId() { gMainThreadId = GetThreadId(); }

void InitThreadState() {
  if (!tState.initialised()) tState.Init();
}

void AddThreadExitHook(const void* key, void* value, ThreadExitCleanup cleanup) {
  ExitMap& entries = State().Entries();
  const auto k = reinterpret_cast<uintptr_t>(key);
  auto it = entries.find(k);
  if (it == entries.end()) {
    if (value != nullptr) entries.emplace(k, ExitEntry{value, cleanup});
    return;
  }
  if (cleanup != nullptr) cleanup(it->second.value);
  if (value == nullptr) {
    entries.erase(it);
  } else {
    it->second = ExitEntry{value, cleanup};
  }
}

void* FindThreadEntry(const void* key) {
  ExitMap& entries = State().Entries();
  auto it = entries.find(reinterpret_cast<uintptr_t>(key));
  return it == entries.end() ? nullptr : it->second.value;
}

void RemoveThreadExitHook(const void* key) { State().Entries().erase(reinterpret_cast<uintptr_t>(key)); }

const char* GetThreadName() { return State().Name(); }

void SetThreadName(std::string_view name) { State().SetName(name); }

}  // namespace hlx
