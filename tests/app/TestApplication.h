// TestApplication: an Application level of its own for the frame-loop tests
// - a client without input records, workers or idle preparation: ticks and
// frames do nothing, no answer is ever waited for. Tests override what they
// count.
#pragma once

#include "app/Application.h"

namespace hlx::test {

class TestApplication : public Application {
 public:
  using Application::Application;
  void Tick(bool) override {}
  void Draw(float) override {}
  void TakeInput() override {}
  void OnAnswersArrived() override {}
  bool TickAnswerWaiting() override { return false; }
  bool IdlePreparationAllowed() override { return true; }
  bool StepIdlePreparation() override { return false; }
};

}  // namespace hlx::test
