#include "core/memory/ThreadState.h"

#include "core/memory/Allocator.h"
#include "core/memory/BlockAllocator.h"
#include "core/memory/HeapAllocator.h"
#include "core/text/String.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

namespace hlx {
namespace {

int64_t gMainThreadId = 0;
// Initial-exec: the core links only into executables. Both are plain values,
// readable from a signal handler without any thread-local set-up.
__attribute__((tls_model("initial-exec"))) thread_local int64_t tThreadId = 0;
__attribute__((tls_model("initial-exec"))) thread_local const char* tNameText = nullptr;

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
    tNameText = nullptr;
    Name().~HeapString();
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
    new (nameStorage_) HeapString();
    initialised_ = true;
  }

  ExitMap& Entries() { return *reinterpret_cast<ExitMap*>(mapStorage_); }
  HeapString& Name() { return *reinterpret_cast<HeapString*>(nameStorage_); }

 private:
  bool initialised_ = false;
  alignas(ExitMap) unsigned char mapStorage_[sizeof(ExitMap)];
  alignas(HeapString) unsigned char nameStorage_[sizeof(HeapString)];
};

thread_local ThreadStateBlock tState;

__attribute__((tls_model("initial-exec"))) thread_local bool tPoolTeardownArmed = false;

// The block pools' teardown is registered before this state's, so it runs
// after the thread-exit cleanups, which may free pool blocks.
void ArmPoolTeardownFirst() {
  if (tPoolTeardownArmed) return;
  tPoolTeardownArmed = true;
  ArmThreadBlockPoolTeardown();
}

ThreadStateBlock& State() {
  ArmPoolTeardownFirst();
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
  ArmPoolTeardownFirst();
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

const char* GetThreadName() { return tNameText != nullptr ? tNameText : ""; }

void SetThreadName(std::string_view name) {
  HeapString& stored = State().Name();
  tNameText = nullptr;  // a signal arriving mid-assignment reads ""
  stored = HeapString(name);
  tNameText = stored.CStr();
}

}  // namespace hlx
