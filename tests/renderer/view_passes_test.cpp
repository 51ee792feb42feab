// Running a view's passes: the mask selects passes by (id & 31), every
// Prepare runs before any Begin, and each pass runs Begin, Execute and End
// in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/draw/DrawQueueTable.h"
#include "render/passes/RenderPassBase.h"
#include "renderer/views/ViewPasses.h"

namespace hlx {
namespace {

// Logs each call as the phase name and the pass id, so passes sharing one list leave a single
// sequence that shows how their phases interleave.
class TracePass : public RenderPassBase {
 public:
  TracePass(int32_t id, std::vector<std::string>& trace) : RenderPassBase(id), trace_(trace) {}
  void Prepare(SceneRenderer*, EffectDefineSet*, RenderView&, DrawQueueTable&) override { Log("prepare"); }
  void Begin(PipelineState&, RenderContext*, EffectDefineSet*, RenderView&, DrawQueueTable&) override { Log("begin"); }
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawQueueTable&) override {
    Log("execute");
  }
  void End(PipelineState&, RenderContext*, EffectDefineSet*, DrawQueueTable&) override { Log("end"); }

 private:
  void Log(const char* what) { trace_.push_back(std::string(what) + " " + std::to_string(passId)); }
  // A reference, so every pass writes into the test's own vector, which has to outlive the passes.
  std::vector<std::string>& trace_;
};

TEST(ViewPasses, MaskSelectsPassesAndPhasesKeepTheirOrder) {
  std::vector<std::string> trace;
  // Ids 3 and 35 share a mask bit, since 35 & 31 = 3.
  TracePass geometry(2, trace), forward(3, trace), occlusion(8, trace), high(35, trace);
  RenderView view;
  RenderView::Reset(view);
  for (RenderPassBase* pass : std::initializer_list<RenderPassBase*>{&geometry, &forward, &occlusion, &high}) {
    RenderView::AddPass(view, pass);
  }
  DrawQueueTable lists;
  struct Case {
    uint32_t mask;
    std::vector<int> ids;
  };
  // Mask 0 selects all four passes. 0x100 is bit 8 and picks id 8, 4 is bit 2 and picks id 2, and
  // bit 3 picks both 3 and 35. 0x80 is bit 7, which no id maps to, so nothing runs.
  const Case cases[] = {{0, {2, 3, 8, 35}}, {0x100, {8}}, {4, {2}}, {1u << 3, {3, 35}}, {0x80, {}}};
  for (const Case& c : cases) {
    trace.clear();
    SetUpViewPasses(view, nullptr, lists, nullptr, &c.mask);
    RunViewPasses(view, nullptr, nullptr, lists, nullptr, &c.mask);
    std::vector<std::string> expected;
    // For ids 3 and 35 this gives prepare 3, prepare 35, then begin, execute and end for 3, and
    // the same three for 35.
    for (int id : c.ids) expected.push_back("prepare " + std::to_string(id));
    for (int id : c.ids) {
      for (const char* phase : {"begin ", "execute ", "end "}) expected.push_back(phase + std::to_string(id));
    }
    EXPECT_EQ(trace, expected) << "mask " << c.mask;
    // The view's run log names the passes that ran, in the same order.
    std::vector<int32_t> runs;
    view.passRunLog = &runs;
    RunViewPasses(view, nullptr, nullptr, lists, nullptr, &c.mask);
    // The log vector ends with this iteration, so the view must not keep its address.
    view.passRunLog = nullptr;
    EXPECT_EQ(runs, std::vector<int32_t>(c.ids.begin(), c.ids.end())) << "mask " << c.mask;
  }
  RenderView::Release(view);
}

}  // namespace
}  // namespace hlx
