// Progress values (cache update, GPU benchmark, scene preparation, world
// loading), the run's instruction count, the cursors over the script search
// results, and queries on table rows and weighted values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/diag/UnboundNotice.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr float kProgressMiB = 1.0f / 1048576.0f;

// Before the client binds its progress: nothing loads, no benchmark runs
// (ready), the script-set values are dropped. It says why once each time the
// progress is found unbound.
class NoProgress final : public ProgressSource {
 public:
  void CacheProgress(CacheUpdateProgress& out) override {
    SayUnbound();
    out = CacheUpdateProgress();
  }
  void SetCacheProgressFlag(bool) override { SayUnbound(); }
  void GpuBenchmark(int32_t& state, uint64_t& tests, uint64_t& queued) override {
    SayUnbound();
    // State 1 with no tests makes GetGpuBenchmarkProgress push 1 and then 100.
    state = 1;
    tests = queued = 0;
  }
  void ScenePreparation(uint32_t& done, uint32_t& entries) override {
    SayUnbound();
    done = entries = 0;
  }
  void SetSceneRendererFlag(bool) override { SayUnbound(); }
  int32_t WorldLoadPercent() override {
    SayUnbound();
    return 0;
  }
  int32_t WorldLoadCap() override {
    SayUnbound();
    return 0;
  }
  bool WorldLoadFlag() override {
    SayUnbound();
    return false;
  }
  void SetWorldLoadValues(int32_t, int32_t, bool) override { SayUnbound(); }
  void Rearm() { notice_.Rearm(); }

 private:
  void SayUnbound() { notice_.Say(); }
  UnboundNotice notice_{__FILE__, __LINE__,
                        "client progress is not bound yet: nothing reports loading, the benchmark reads as ready "
                        "and values set by scripts are dropped"};
};

ProgressSource& Progress() {
  static NoProgress fallback;
  return BoundOrStandIn(BoundClientStateHosts().progress, fallback);
}

CacheUpdateProgress ReadCacheProgress() {
  CacheUpdateProgress progress;
  Progress().CacheProgress(progress);
  return progress;
}

// A NaN fails the comparison and comes out as 1.
float AtMostOne(float v) { return v < 1.0f ? v : 1.0f; }

// A float truncated to an int; values outside the range read as 0.
int32_t TruncateProgress(double v) {
  // The test must come before the cast, because converting a value that does not fit is undefined.
  // The lower bound is one below the smallest int, since -2147483648.5 still truncates to a value
  // that fits.
  if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return 0;
  return static_cast<int32_t>(v);
}

ScriptStatus SetCacheProgressFlag(ScriptContext&, ScriptState& state) {
  // Only exactly 1 sets the flag; 2 or -1 clears it, as 0 does.
  Progress().SetCacheProgressFlag(state.PopInt() == 1);
  return ScriptStatus::Continue;
}

ScriptStatus GetCacheProgressRate(ScriptContext&, ScriptState& state) {
  // The rate reaches the script in 1024ths: 0.5 is pushed as 512.
  state.PushInt(TruncateProgress(1024.0f * ReadCacheProgress().rate));
  return ScriptStatus::Continue;
}

ScriptStatus GetCacheRequestTotalMiB(ScriptContext&, ScriptState& state) {
  uint64_t total = 0;
  // The loop binds to a data member of the returned temporary, which keeps the whole snapshot
  // alive until the loop ends.
  for (const CacheRequestProgress& request : ReadCacheProgress().requests) {
    if (request.inUse) total += request.size;
  }
  // Bytes are summed before the shift, so two requests of half a MiB count as 1. The remainder is
  // dropped: 1.5 MiB gives 1.
  state.PushInt(static_cast<int32_t>(total >> 20));
  return ScriptStatus::Continue;
}

ScriptStatus GetCacheRequestRemainingMiB(ScriptContext&, ScriptState& state) {
  double sum = 0.0;
  for (const CacheRequestProgress& r : ReadCacheProgress().requests) {
    // A request whose expected amount is 0 has no ratio to form and adds nothing to the remainder.
    if (!r.inUse || r.expected == 0) continue;
    const float fetched = AtMostOne(static_cast<float>(r.valueX) / static_cast<float>(r.expected));
    // A valueX of 0 would divide by zero, so nothing is counted as left then.
    const float left = r.valueX == 0 ? 0.0f : 1.0f - AtMostOne(static_cast<float>(r.valueY) / static_cast<float>(r.valueX));
    // With a size of 8 MiB, expected 100, valueX 50 and valueY 25, fetched is 0.5 and left is 0.5,
    // so the request adds 2 MiB.
    sum += static_cast<double>(r.size) * static_cast<double>(fetched * left);
  }
  state.PushInt(TruncateProgress(sum * kProgressMiB));
  return ScriptStatus::Continue;
}

ScriptStatus GetCacheRequestProgressMiB(ScriptContext&, ScriptState& state) {
  const CacheUpdateProgress progress = ReadCacheProgress();
  // States below 2 are the ones IsCacheUpdatePreparing reports as preparing; no request is counted
  // during them.
  if (progress.state < 2) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  uint64_t sum = 0;
  for (const CacheRequestProgress& r : progress.requests) {
    if (!r.inUse) continue;
    // A request with an expected amount of 0 keeps this factor and counts with its full size.
    float factor = 1.0f;
    if (r.expected != 0) {
      const float fetched = AtMostOne(static_cast<float>(r.valueX) / static_cast<float>(r.expected));
      float ratio = 1.0f;
      if (r.valueX != 0) {
        const float y = static_cast<float>(r.valueY) / static_cast<float>(r.valueX);
        if (y < 1.0f) ratio = y;
      }
      // This is the complement of the share counted as remaining. For the 8 MiB request with
      // fetched 0.5 and ratio 0.5 it gives 0.75, so 6 MiB here against 2 MiB remaining.
      factor = ratio * fetched + (1.0f - fetched);
    }
    const double term = static_cast<double>(r.size) * static_cast<double>(factor);
    // A negative or NaN term must not be converted to an unsigned integer, so it counts as 0.
    sum += term > 0.0 ? static_cast<uint64_t>(term) : 0;
  }
  state.PushInt(static_cast<int32_t>(sum >> 20));
  return ScriptStatus::Continue;
}

ScriptStatus IsCacheUpdatePreparing(ScriptContext&, ScriptState& state) {
  state.PushInt(ReadCacheProgress().state < 2 ? 1 : 0);
  return ScriptStatus::Continue;
}

// Preparation covers the first 10 percent and the requests cover the other 90, so the value moves
// on from 10 when the state reaches 2.
ScriptStatus GetCacheUpdateLoadPercent(ScriptContext&, ScriptState& state) {
  const CacheUpdateProgress progress = ReadCacheProgress();
  if (progress.state < 2) {
    if (progress.stepCount <= 0) {
      state.PushInt(10);
    } else {
      // The step index counts from 0, hence the + 1: index 1 of 4 steps gives 2/4 of 10, which is
      // 5.
      const float part = static_cast<float>(progress.stepIndex + 1) / static_cast<float>(progress.stepCount);
      state.PushInt(TruncateProgress(part * 10.0f));
    }
    return ScriptStatus::Continue;
  }
  if (progress.requests.empty()) {
    state.PushInt(10);
    return ScriptStatus::Continue;
  }
  float sum = 0.0f;
  for (const CacheRequestProgress& r : progress.requests) {
    if (!r.inUse) {
      // A request not in use counts as finished and adds its full weight, while one in use with
      // nothing expected adds none.
      sum += r.weight;
    } else if (r.expected != 0) {
      sum += AtMostOne(static_cast<float>(r.received) / static_cast<float>(r.expected)) * r.weight;
    }
  }
  // A weighted sum of 0 gives 10, 0.5 gives 55 and 1 gives 100, so the weights have to add up to 1
  // for the full range.
  state.PushInt(TruncateProgress((sum * 0.9f + 0.1f) * 100.0f));
  return ScriptStatus::Continue;
}

ScriptStatus GetGpuBenchmarkProgress(ScriptContext&, ScriptState& state) {
  int32_t benchmarkState = 1;
  uint64_t tests = 0;
  uint64_t queued = 0;
  Progress().GpuBenchmark(benchmarkState, tests, queued);
  // This operation leaves two results: the state below and the percentage on top.
  state.PushInt(benchmarkState);
  // With no tests there is nothing to divide by, and the progress reads as complete.
  if (tests == 0) {
    state.PushInt(100);
    return ScriptStatus::Continue;
  }
  // Tests done before the one running; none while every test still waits
  // (the count must not wrap to "all done").
  const uint64_t done = queued >= tests ? 0 : std::min(tests - 1 - queued, tests);
  // The added 0.5 makes the later truncation round to nearest: 8 tests with 4 queued give 3 done,
  // 37.5 percent, pushed as 38.
  const float percent = static_cast<float>(done) / static_cast<float>(tests) * 100.0f + 0.5f;
  state.PushInt(TruncateProgress(percent));
  return ScriptStatus::Continue;
}

ScriptStatus GetScenePreparePercent(ScriptContext&, ScriptState& state) {
  uint32_t done = 0;
  uint32_t entries = 0;
  Progress().ScenePreparation(done, entries);
  // The product is formed in 64 bits because in 32 it would wrap once done passes 42949672. The
  // division drops the fraction, so 2 of 3 gives 66.
  state.PushInt(entries == 0 ? 0 : static_cast<int32_t>(uint64_t{done} * 100 / entries));
  return ScriptStatus::Continue;
}

ScriptStatus SetSceneRendererFlag(ScriptContext&, ScriptState& state) {
  Progress().SetSceneRendererFlag(state.PopInt() == 1);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldLoadFlag(ScriptContext&, ScriptState& state) {
  state.PushInt(Progress().WorldLoadFlag() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetWorldLoadValues(ScriptContext&, ScriptState& state) {
  const int32_t s2 = state.PopInt();
  const int32_t s1 = state.PopInt();
  ProgressSource& progress = Progress();
  // The new flag is worked out from the old flag and percentage before the setter runs. This
  // operation can keep the flag or clear it but never turn it on: it stays set only while the
  // percentage is below s2.
  progress.SetWorldLoadValues(s1, s2, progress.WorldLoadFlag() && progress.WorldLoadPercent() < s2);
  return ScriptStatus::Continue;
}

ScriptStatus GetWorldLoadPercent(ScriptContext&, ScriptState& state) {
  ProgressSource& progress = Progress();
  // The script never sees more than the cap: 55 percent under a cap of 40 reads as 40.
  state.PushInt(std::min(progress.WorldLoadPercent(), progress.WorldLoadCap()));
  return ScriptStatus::Continue;
}

ScriptStatus GetInstructionCount(ScriptContext&, ScriptState& state) {
  const ScriptRunner* runner = BoundClientStateHosts().runner;
  state.PushInt(runner != nullptr ? static_cast<int32_t>(runner->InstructionCount()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus ResetItemSearchCursor(ScriptContext&, ScriptState&) {
  // Only the position goes back to the start; the found items are kept.
  if (ScriptSearchResults* results = BoundClientStateHosts().searchResults) results->itemCursor = 0;
  return ScriptStatus::Continue;
}

ScriptStatus GetNextItemSearchResult(ScriptContext&, ScriptState& state) {
  ScriptSearchResults* results = BoundClientStateHosts().searchResults;
  if (results == nullptr || results->itemCursor < 0 ||
      static_cast<size_t>(results->itemCursor) >= results->items.size()) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // The cursor moves on before the item is examined, so each call uses up one entry.
  const int32_t item = results->items[static_cast<size_t>(results->itemCursor++)];
  if (item < 0) {
    // A result whose definition went away ends the whole walk.
    results->items.clear();
    results->itemCursor = 0;
  }
  state.PushInt(item < 0 ? -1 : item);
  return ScriptStatus::Continue;
}

ScriptStatus GetTableRowSearchResult(ScriptContext&, ScriptState& state) {
  // As an unsigned number a negative index becomes very large, -1 turning into 4294967295, so the
  // single upper bound rejects it too.
  const uint32_t index = static_cast<uint32_t>(state.PopInt());
  ScriptSearchResults* results = BoundClientStateHosts().searchResults;
  state.PushInt(results != nullptr && index < results->rows.size() ? results->rows[index] : -1);
  return ScriptStatus::Continue;
}

ScriptStatus GetNextTableRowSearchResult(ScriptContext&, ScriptState& state) {
  ScriptSearchResults* results = BoundClientStateHosts().searchResults;
  if (results == nullptr || results->rowCursor < 0 ||
      static_cast<size_t>(results->rowCursor) >= results->rows.size()) {
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  // Unlike the item walk, a row is pushed as it stands, and a negative one does not clear the
  // list.
  state.PushInt(results->rows[static_cast<size_t>(results->rowCursor++)]);
  return ScriptStatus::Continue;
}

// What the operations read while no table rows are bound (before the
// definitions exist): every row and table is missing.
class UnboundTableRows final : public TableRowSource {
 public:
  int32_t RowHeaderValue(int32_t) override { return 0; }
  uint32_t ColumnTypeCount(int32_t, int32_t) override { return 0; }
  uint32_t RowValueCount(int32_t, int32_t) override { return 0; }
  uint32_t DefaultValueCount(int32_t, int32_t) override { return 0; }
};

TableRowSource& TableRows() {
  static UnboundTableRows unbound;
  TableRowSource* source = BoundClientStateHosts().tableRows;
  return source != nullptr ? *source : unbound;
}

ScriptStatus GetTableRowHeaderValue(ScriptContext&, ScriptState& state) {
  state.PushInt(TableRows().RowHeaderValue(state.PopInt()));
  return ScriptStatus::Continue;
}

ScriptStatus GetTableRowTupleCount(ScriptContext&, ScriptState& state) {
  const uint32_t column = static_cast<uint32_t>(state.PopInt());
  const int32_t row = state.PopInt();
  // The operand packs the table id from bit 12 upwards and the column in bits 4 to 11; the low 4
  // bits are not used here. 0x5032 means table 5, column 3.
  const int32_t tableId = static_cast<int32_t>(column >> 12);
  const int32_t k = static_cast<int32_t>((column >> 4) & 0xFFu);
  TableRowSource& rows = TableRows();
  const uint32_t types = rows.ColumnTypeCount(tableId, k);
  // This also keeps the division below from dividing by zero.
  if (types == 0) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  uint32_t length = rows.RowValueCount(row, k);
  // A row without values of its own in this column is counted by the table's default values.
  if (length == 0) length = rows.DefaultValueCount(tableId, k);
  // Values are stored flat, so 6 values in a column of 2 types make 3 tuples.
  state.PushInt(static_cast<int32_t>(length / types));
  return ScriptStatus::Continue;
}

ScriptStatus GetWeightedChoiceValue(ScriptContext&, ScriptState& state) {
  // It starts at 0, which is what the script gets if the source leaves both the default and the
  // values untouched.
  int32_t defaultValue = 0;
  std::vector<int32_t> values;
  std::vector<uint32_t> weights;
  TableRows().WeightedValues(state.PopInt(), defaultValue, values, weights);
  // The row's values and weights are copied and walked once.
  state.ChargeElements(values.size() + weights.size());
  if (values.empty()) {
    state.PushInt(defaultValue);
    return ScriptStatus::Continue;
  }
  // Nothing is drawn at random: the value with the greatest weight wins. Starting at the first
  // entry is valid because values is not empty here, and without any weights the first value is
  // the answer.
  size_t chosen = 0;
  uint32_t greatest = weights.empty() ? 0 : weights[0];
  // The lists may differ in length, and only positions present in both are compared.
  const size_t count = std::min(values.size(), weights.size());
  for (size_t i = 1; i < count; ++i) {
    // The strict comparison keeps the earliest of equal weights: 3, 7, 7 picks index 1.
    if (weights[i] > greatest) {
      greatest = weights[i];
      chosen = i;
    }
  }
  state.PushInt(values[chosen]);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterProgressOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::SetCacheProgressFlag, SetCacheProgressFlag);
  table.Register(ScriptOp::GetCacheProgressRate, GetCacheProgressRate);
  table.Register(ScriptOp::GetCacheRequestTotalMiB, GetCacheRequestTotalMiB);
  table.Register(ScriptOp::GetCacheRequestRemainingMiB, GetCacheRequestRemainingMiB);
  table.Register(ScriptOp::GetCacheRequestProgressMiB, GetCacheRequestProgressMiB);
  table.Register(ScriptOp::IsCacheUpdatePreparing, IsCacheUpdatePreparing);
  table.Register(ScriptOp::GetCacheUpdateLoadPercent, GetCacheUpdateLoadPercent);
  table.Register(ScriptOp::GetGpuBenchmarkProgress, GetGpuBenchmarkProgress);
  table.Register(ScriptOp::GetScenePreparePercent, GetScenePreparePercent);
  table.Register(ScriptOp::SetSceneRendererFlag, SetSceneRendererFlag);
  table.Register(ScriptOp::GetWorldLoadFlag, GetWorldLoadFlag);
  table.Register(ScriptOp::SetWorldLoadValues, SetWorldLoadValues);
  table.Register(ScriptOp::GetWorldLoadPercent, GetWorldLoadPercent);
  table.Register(ScriptOp::GetInstructionCount, GetInstructionCount);
  table.Register(ScriptOp::ResetItemSearchCursor, ResetItemSearchCursor);
  table.Register(ScriptOp::GetNextItemSearchResult, GetNextItemSearchResult);
  table.Register(ScriptOp::GetTableRowSearchResult, GetTableRowSearchResult);
  table.Register(ScriptOp::GetNextTableRowSearchResult, GetNextTableRowSearchResult);
  table.Register(ScriptOp::GetTableRowHeaderValue, GetTableRowHeaderValue);
  table.Register(ScriptOp::GetTableRowTupleCount, GetTableRowTupleCount);
  table.Register(ScriptOp::GetWeightedChoiceValue, GetWeightedChoiceValue);
}

}  // namespace hlx
