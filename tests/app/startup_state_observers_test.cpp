/*
 * Checks how ClientState notifies its observers and what the observers forget on a change. The
 * first test uses recorders that share one log, so the order across observers is visible. The
 * table test registers the real observers with one ClientState, fills them with data and compares
 * what is left after a single transition. The last two tests call an observer or the tracker
 * directly, to reach cases that a change through ClientState would not show.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/client/StateObservers.h"
#include "app/tick/ClientState.h"

namespace hlx {
namespace {

class Recorder final : public ClientStateObserver {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  void OnStateChange(int32_t oldState, int32_t newState) override {
    // Logged before the action runs, so a recorder whose action throws still leaves its entry.
    log.push_back(name + ":" + std::to_string(oldState) + ">" + std::to_string(newState));
    if (action) action();
  }
  std::string name;
  // A reference to the test's own vector, which must outlive the recorder.
  std::vector<std::string>& log;
  std::function<void()> action;
};

// Observers are called from the last added to the first. C runs first and stores 37 directly, so B
// and A are told 37 to 30: the old state is read again before each call, while the new one stays
// fixed. B then throws, yet A is still called, and 30 finally replaces the 37.
TEST(StartupClientState, ReverseOrderRereadOldAndFailures) {
  std::vector<std::string> log;
  ClientState state;
  Recorder a("A", log), b("B", log), c("C", log);
  state.AddObserver(a);
  state.AddObserver(b);
  state.AddObserver(c);
  state.Set(0);
  EXPECT_TRUE(log.empty()) << "the same state notifies nobody";
  state.Set(10);
  EXPECT_EQ(log, (std::vector<std::string>{"C:0>10", "B:0>10", "A:0>10"}));
  log.clear();
  c.action = [&] { state.SetDirect(37); };
  b.action = [] { throw std::runtime_error("observer failed"); };
  state.Set(30);
  EXPECT_EQ(log, (std::vector<std::string>{"C:10>30", "B:37>30", "A:37>30"}));
  EXPECT_EQ(state.Get(), 30) << "stored even when an observer failed";
}

class ObserverTestHost final : public CameraHost, public FocusStateSender {
 public:
  void RebuildControllers() override { ++rebuilds; }
  void ReleaseSceneObjects() override { ++releases; }
  void SendWindowFocusState() override { ++focusPackets; }
  int rebuilds = 0, releases = 0, focusPackets = 0;
};

// Every observer of the table filled with something to forget.
struct Observers {
  // The state is given the addresses of these members, so an Observers object must stay where it
  // was built and not be copied.
  explicit Observers(ObserverTestHost& host) : focus(host), camera(host) {
    // The list type is spelled out because the pointers have different types and share only the
    // observer base.
    for (ClientStateObserver* o : std::initializer_list<ClientStateObserver*>{
             &focus, &camera, &history, &deferred, &lists, &counters, &pooled, &holder, &texts}) {
      state.AddObserver(*o);
    }
  }
  void Fill() {
    history.byType[1].push_back("hi");
    history.byId[7] = "hi";
    history.counters[1] = 5;
    history.counters[2] = 6;
    deferred.changeLists[0].push_back(1);
    deferred.pending[3] = {};
    deferred.changed = true;
    lists.first.resize(2);
    lists.second.resize(1);
    counters.counts[0] = 3;
    counters.counters[10] = 4;
    pooled.first.push_back([] {});
    pooled.second.push_back([] {});
    holder.value = 9;
    texts.entries.push_back("x");
    // With bounds of 1 and 100, a reading of 0 is below the lower one and raises the tracker.
    camera.tracker.lower = 1;
    camera.tracker.upper = 100;
  }
  // SetDirect stores the starting state without telling the observers. Filling comes after it and
  // right before Set, so whatever is missing later was removed by this one transition.
  void Go(int32_t from, int32_t to) {
    state.SetDirect(from);
    Fill();
    state.Set(to);
  }
  ClientState state;
  FocusStateObserver focus;
  CameraStateReaction camera;
  MessageHistory history;
  DeferredComponentChanges deferred;
  RecordLists lists;
  CounterBlock counters;
  PooledListPair pooled;
  ValueHolder holder;
  TextEntryList texts;
};

// The first row changes nothing, since setting the current state notifies nobody, and so
// everything stays filled. The number of tracker readings is compared only as none or some,
// because the tracker keeps its lowest value and not a count.
TEST(StartupStateObservers, TransitionTable) {
  struct Case {
    int32_t from, to;
    bool historyCleared, deferredCleared, listsCleared, countersCleared;
    int rebuilds, releases, trackerReadings, focusPackets;
  } cases[] = {
      {10, 10, false, false, false, false, 0, 0, 0, 0},
      {10, 30, false, true, true, false, 1, 0, 1, 1},
      {35, 30, false, false, false, false, 0, 0, 1, 1},
      {35, 36, false, false, false, false, 0, 0, 0, 0},
      {30, 10, true, true, false, true, 0, 1, 1, 0},
      {30, 35, false, false, false, false, 0, 0, 0, 0},
      {36, 10, true, true, false, true, 0, 1, 1, 0},
      {30, 37, false, true, false, false, 0, 1, 2, 0},
      {10, 20, false, true, true, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.from) + "->" + std::to_string(c.to);
    // Built anew for each row, so the counts and leftovers of one transition can't reach the next.
    ObserverTestHost host;
    Observers o(host);
    o.camera.tracker.minimum = 5;  // a reading of 0 lowers it
    o.Go(c.from, c.to);
    EXPECT_EQ(o.history.byId.empty(), c.historyCleared) << name;
    if (c.historyCleared) {
      EXPECT_EQ(o.history.counters[1], 5) << name << ": only the third counter is reset";
      EXPECT_EQ(o.history.counters[2], 0) << name;
    }
    EXPECT_EQ(o.deferred.pending.empty() && !o.deferred.changed, c.deferredCleared) << name;
    EXPECT_EQ(o.lists.first.empty(), c.listsCleared) << name;
    EXPECT_EQ(o.counters.counts[0] == 0 && o.counters.counters[10] == 0, c.countersCleared) << name;
    EXPECT_EQ(host.rebuilds, c.rebuilds) << name;
    EXPECT_EQ(host.releases, c.releases) << name;
    EXPECT_EQ(o.camera.tracker.minimum == 0, c.trackerReadings > 0) << name;
    EXPECT_EQ(o.camera.tracker.raised, c.trackerReadings > 0) << name << ": reading 0 below bound 1";
    EXPECT_EQ(host.focusPackets, c.focusPackets) << name;
    const bool anyChange = c.from != c.to;
    EXPECT_EQ(o.pooled.first.empty(), anyChange) << name;
    EXPECT_EQ(o.pooled.second.empty(), anyChange) << name << ": mode 0 empties the second list";
    EXPECT_EQ(o.holder.value == 0, anyChange) << name;
    EXPECT_EQ(o.texts.entries.empty(), anyChange) << name;
  }
}

TEST(StartupStateObservers, WorldResetModeOfPooledLists) {
  PooledListPair pooled;
  pooled.mode = 1;
  pooled.second.push_back([] {});
  // Called directly, because ClientState would not pass on a change from 30 to 30. That call
  // leaves mode 1 alone, and a real change moves it to 2. In both cases the second list is kept,
  // unlike in mode 0.
  pooled.OnStateChange(30, 30);
  EXPECT_EQ(pooled.mode, 1);
  pooled.OnStateChange(10, 30);
  EXPECT_EQ(pooled.mode, 2);
  EXPECT_EQ(pooled.second.size(), 1u) << "kept in either case";
}

// A reading of 5 is below the lower bound of 10 but raises the tracker only when the second
// argument is true. At 19 it stays raised, because only reaching the upper bound of 20 ends it. By
// then the counter has gone from 3 to 0, while the minimum still holds 5.
TEST(StartupStateObservers, LevelTrackerHysteresis) {
  LevelTracker tracker;
  tracker.lower = 10;
  tracker.upper = 20;
  tracker.counter = 3;
  tracker.Record(5, false);
  EXPECT_FALSE(tracker.raised);
  tracker.Record(5, true);
  EXPECT_TRUE(tracker.raised);
  tracker.Record(19, true);
  EXPECT_TRUE(tracker.raised);
  tracker.Record(20, true);
  EXPECT_FALSE(tracker.raised);
  EXPECT_EQ(tracker.counter, 0);
  EXPECT_EQ(tracker.minimum, 5);
  EXPECT_EQ(tracker.last, 20);
}

}  // namespace
}  // namespace hlx
