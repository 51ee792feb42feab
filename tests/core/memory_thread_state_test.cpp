/*
 * Checks per-thread state from short-lived threads: the id, the main-thread test, keyed exit hooks
 * and the thread name. Thread bodies go through RunOnNewThread, which joins before it returns, so
 * a thread's exit cleanups have run by the time results are compared. The cleanups append a letter
 * and their value to the shared gLog, which has no lock and relies on that join; the tests using
 * it clear it first.
 */
#include "core/memory/ThreadState.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace hlx {
namespace {

// Each test's thread writes the log; the test reads it only after join.
std::vector<std::string> gLog;

void LogCleanupA(void* value) { gLog.push_back("A:" + std::to_string(reinterpret_cast<uintptr_t>(value))); }
void LogCleanupB(void* value) { gLog.push_back("B:" + std::to_string(reinterpret_cast<uintptr_t>(value))); }

// Small integers stand in for pointers. They are never dereferenced here; the cleanups turn them
// back into numbers for the log.
void* Value(uintptr_t v) { return reinterpret_cast<void*>(v); }
const void* Key(uintptr_t k) { return reinterpret_cast<const void*>(k); }

// The lambdas passed in capture by reference, so copying the body into the thread still lets it
// write the test's locals, which outlive it because of the join.
template <typename F>
void RunOnNewThread(F body) {
  std::thread thread(body);
  thread.join();
}

TEST(ThreadState, IdIsCachedPerThreadAndDiffersBetweenThreads) {
  const int64_t mine = GetThreadId();
  EXPECT_EQ(mine, static_cast<int64_t>(syscall(SYS_gettid)));
  EXPECT_EQ(GetThreadId(), mine);
  int64_t other = 0;
  int64_t otherAgain = 0;
  RunOnNewThread([&] {
    other = GetThreadId();
    otherAgain = GetThreadId();
  });
  EXPECT_NE(other, 0);
  EXPECT_EQ(other, otherAgain);
  EXPECT_NE(other, mine);
}

TEST(ThreadState, MainThreadIsTheOneThatRanStaticInitialisation) {
  EXPECT_TRUE(IsMainThread());
  bool otherIsMain = true;
  RunOnNewThread([&] { otherIsMain = IsMainThread(); });
  EXPECT_FALSE(otherIsMain);
}

TEST(ThreadState, ExitHookOperations) {
  // Each case starts on a fresh thread that has key 1 set to value 10 with
  // cleanup A (unless `preset` is false), then makes one call.
  struct Case {
    const char* name;
    bool preset;
    uintptr_t key;
    uintptr_t value;
    ThreadExitCleanup cleanup;
    std::vector<std::string> logAfterCall;  // cleanups the call itself ran
    uintptr_t found;                        // FindThreadEntry(key) after the call
    std::vector<std::string> logAtExit;     // cleanups run when the thread ends
  };
  // In the fourth case value 10 was registered with cleanup A, yet B:10 is expected: the cleanup
  // given in the new call receives the old value, then receives 20 at exit.
  const Case cases[] = {
      {"null value on an entry calls the given cleanup and removes", true, 1, 0, LogCleanupB, {"B:10"}, 0, {}},
      {"null value without an entry does nothing", false, 1, 0, LogCleanupB, {}, 0, {}},
      {"replace with null cleanup calls nothing", true, 1, 20, nullptr, {}, 20, {}},
      {"replace with a cleanup calls it on the old value", true, 1, 20, LogCleanupB, {"B:10"}, 20, {"B:20"}},
      {"new key is added", true, 2, 30, LogCleanupB, {}, 30, {"A:10", "B:30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    std::vector<std::string> afterCall;
    // Starts at a value no case expects, so an expected 0 must come from the lookup.
    uintptr_t found = 99;
    RunOnNewThread([&] {
      if (c.preset) AddThreadExitHook(Key(1), Value(10), LogCleanupA);
      AddThreadExitHook(Key(c.key), Value(c.value), c.cleanup);
      // Splits the log in two: entries so far came from the calls, and whatever gLog holds after
      // the join came from the thread's exit.
      afterCall = gLog;
      gLog.clear();
      found = reinterpret_cast<uintptr_t>(FindThreadEntry(Key(c.key)));
    });
    EXPECT_EQ(afterCall, c.logAfterCall);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(gLog, c.logAtExit);
  }
}

TEST(ThreadState, ExitRunsCleanupsInKeyOrderAndSkipsRemovedEntries) {
  gLog.clear();
  void* foundOnFreshThread = Value(1);
  RunOnNewThread([&] {
    foundOnFreshThread = FindThreadEntry(Key(0x10));
    // Keys go in out of order: insertion order would log A:2 before B:1.
    AddThreadExitHook(Key(0x20), Value(2), LogCleanupA);
    AddThreadExitHook(Key(0x30), Value(3), LogCleanupA);
    AddThreadExitHook(Key(0x10), Value(1), LogCleanupB);
    RemoveThreadExitHook(Key(0x30));
    RemoveThreadExitHook(Key(0x40));  // no entry: nothing happens
  });
  EXPECT_EQ(foundOnFreshThread, nullptr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"B:1", "A:2"}));
}

TEST(ThreadState, NameBelongsToItsThread) {
  std::string before;
  std::string after;
  RunOnNewThread([&] {
    before = GetThreadName();
    SetThreadName("AssetWorker-3");
    SetThreadName("MixerWorker");
    after = GetThreadName();
  });
  EXPECT_EQ(before, "");
  EXPECT_EQ(after, "MixerWorker");
  std::string fresh = "x";
  RunOnNewThread([&] { fresh = GetThreadName(); });
  EXPECT_EQ(fresh, "");
}

}  // namespace
}  // namespace hlx
