// The asset worker role: a second executor of ready requests on a worker
// registry thread, replying to the main thread by request id.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "assets/pool/AssetWorkerRole.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/assets/AssetTestTypes.h"

namespace hlx {
namespace {

using test::Answer;
using test::TestRequest;

// A ready request, as the role expects it: input set, id distinct.
SharedRef<TestRequest> ReadyRequest(int32_t id, Answer final, const std::atomic<bool>* gate = nullptr) {
  // One number serves as the request's value, its id and its input, so a test can compare the
  // input a job saw with the id it was submitted under.
  SharedRef<TestRequest> r = MakeShared<TestRequest>(1, id);
  r->id = id;
  r->input = FixedPool<test::TestInput, 64>::Acquire(id);
  r->script.final = final;
  r->script.gate = gate;
  return r;
}

// Builds the role through the registry's own factory, keeps a typed handle to it and starts its
// thread. The constructor returns only after the thread reports that it has started, so tests can
// submit at once.
struct RoleFixture {
  RoleFixture() {
    RegisterAssetWorkerRole(registry);
    std::shared_ptr<WorkerThread> made = registry.FindRole(AssetWorkerRole::kRoleName)();
    role = std::dynamic_pointer_cast<AssetWorkerRole>(made);
    registry.StartThread(AssetWorkerRole::kRoleName, made);
    while (!role->IsStarted()) std::this_thread::yield();
  }
  // Stopping in the destructor's body ends the thread while both members still exist.
  ~RoleFixture() { registry.StopAll(); }

  // Delivers replies until every request is finished (false if that never happens).
  bool FinishAll(const std::vector<SharedRef<TestRequest>>& requests) {
    for (int64_t i = 0; i < 50000000; ++i) {
      // Delivery comes before Pump so that a slot freed by a reply is refilled in the same turn.
      // The finished check follows both, so counts read after a true return already include that
      // refill.
      registry.DeliverMainThreadMessages();
      role->Pump();
      bool all = true;
      for (const auto& r : requests) all = all && r->State() == kAssetStateFinished;
      if (all) return true;
      std::this_thread::yield();
    }
    return false;
  }

  // Declared first and so destroyed last, after the fixture's handle to the role.
  WorkerRegistry registry;
  std::shared_ptr<AssetWorkerRole> role;
};

TEST(AssetWorkerRole, RegisteredUnderItsNameWithoutBeingCreated) {
  WorkerRegistry registry;
  RegisterAssetWorkerRole(registry);
  // FindRole returns a callable, which is tested here but not called, so no role is made and no
  // thread runs.
  EXPECT_TRUE(registry.FindRole("AssetWorkerThread"));
  EXPECT_EQ(registry.RunningCount(), 0u);
}

TEST(AssetWorkerRole, OutcomesEndInStateSixWithErrorZeroOrOne) {
  struct Case {
    Answer final;
    int32_t error;
    int32_t finishes;
  };
  // A failed job ends with the same error as one without a result; the pool's own path reports
  // kAssetErrorFailed for it.
  const Case cases[] = {{Answer::kDone, kAssetErrorNone, 1},
                        {Answer::kDoneEmpty, kAssetErrorNoResult, 0},
                        {Answer::kFailed, kAssetErrorNoResult, 0}};
  RoleFixture fixture;
  std::vector<SharedRef<TestRequest>> requests;
  // Ids whose big-endian bytes differ from their little-endian ones.
  const int32_t ids[] = {0x01020304, 0x00FF0010, 7};
  for (int32_t i = 0; i < 3; ++i) {
    requests.push_back(ReadyRequest(ids[i], cases[i].final));
    requests.back()->script.pendingRuns = 2;  // runs again at later updates
    fixture.role->Submit(requests.back());
    EXPECT_EQ(requests.back()->State(), kAssetStateJobMade);
  }
  // No reply has been delivered yet, so all three still count.
  EXPECT_EQ(fixture.role->Outstanding(), 3);
  ASSERT_TRUE(fixture.FinishAll(requests));
  const int64_t mainThread = CurrentThreadId();
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TestRequest& r = *requests[i];
    EXPECT_EQ(r.Error(), cases[i].error);
    EXPECT_EQ(r.finishes, cases[i].finishes);
    // Two pending answers and the final one make three runs, whichever way the job ends.
    EXPECT_EQ(r.runs.load(), 3);
    EXPECT_EQ(r.inputSeen.load(), ids[i]);
    // The role leaves this handle empty even on success, where the pool's path leaves it set.
    EXPECT_FALSE(r.jobResult);
    EXPECT_EQ(static_cast<bool>(r.result), cases[i].finishes == 1);
    if (cases[i].finishes == 1) {
      EXPECT_EQ(r.finishThread, mainThread);
    }
  }
  // Failed requests must give back their slots just as successful ones do.
  EXPECT_EQ(fixture.role->Outstanding(), 0);
  EXPECT_EQ(fixture.role->InFlight(), 0u);
}

TEST(AssetWorkerRole, AtMostThirtyTwoInFlight) {
  RoleFixture fixture;
  std::atomic<bool> open{false};
  std::vector<SharedRef<TestRequest>> requests;
  for (int32_t i = 0; i < 33; ++i) {
    requests.push_back(ReadyRequest(i, Answer::kDone, i == 0 ? nullptr : &open));
    fixture.role->Submit(requests.back());
  }
  fixture.role->Pump();
  // Request 0 has no gate and may already have run, but its reply is handled only on delivery, so
  // the count is a steady 32 here.
  EXPECT_EQ(fixture.role->InFlight(), 32u);
  EXPECT_EQ(fixture.role->Waiting(), 1u);
  // The first one finishes; its reply frees room only once it is processed.
  ASSERT_TRUE(fixture.FinishAll({requests[0]}));
  EXPECT_EQ(fixture.role->Waiting(), 0u);  // FinishAll pumps after each delivery
  // One left and the waiting one took its place: 31 + 1. The gate is still shut, so none of these
  // can finish yet.
  EXPECT_EQ(fixture.role->InFlight(), 32u);
  open.store(true);
  ASSERT_TRUE(fixture.FinishAll(requests));
  for (const auto& r : requests) EXPECT_EQ(r->Error(), kAssetErrorNone);
  EXPECT_EQ(fixture.role->Outstanding(), 0);
}

TEST(AssetWorkerRole, DuplicateIdEndsAtOnceInsteadOfWaitingForEver) {
  RoleFixture fixture;
  std::atomic<bool> open{false};
  SharedRef<TestRequest> first = ReadyRequest(5, Answer::kDone, &open);
  SharedRef<TestRequest> twin = ReadyRequest(5, Answer::kDone, &open);
  fixture.role->Submit(first);
  fixture.role->Submit(twin);
  fixture.role->Pump();
  // Replies are matched by id, so two requests in flight under one id could not be told apart. The
  // first keeps the id, and Pump ends the second without a reply, while the gate is still shut.
  EXPECT_EQ(twin->State(), kAssetStateFinished);
  EXPECT_EQ(twin->Error(), kAssetErrorNoResult);
  EXPECT_EQ(fixture.role->InFlight(), 1u);
  open.store(true);
  ASSERT_TRUE(fixture.FinishAll({first}));
  EXPECT_EQ(first->Error(), kAssetErrorNone);
  EXPECT_EQ(twin->finishes, 0);
  // The refused twin is counted off as well, though it never had a slot.
  EXPECT_EQ(fixture.role->Outstanding(), 0);
}

}  // namespace
}  // namespace hlx
