// NeutralEventEntity: a script event entity for tests that answers "nothing
// there" to every question a test does not override (no index, no
// character fields, no bounds, key or flag, no name, screen box, projection
// or chat text). The client's own event entities answer each one.
#pragma once

#include "script/vm/ScriptState.h"

namespace hlx::test {

class NeutralEventEntity : public ScriptEventEntity {
 public:
  int32_t Index() const override { return -1; }
  bool NpcFields(ScriptNpcFields&) override { return false; }
  int32_t BoundsValue() const override { return 0; }
  uint32_t Key() const override { return 0; }
  bool ScriptFlag() const override { return false; }
  void SetScriptFlag(bool) override {}
  String DisplayName() override { return String(); }
  bool ScreenRect(int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
  bool ProjectToScreen(int32_t, int32_t, int32_t&, int32_t&, int32_t&) override { return false; }
  bool OverheadChatText(int32_t, String&) override { return false; }
};

}  // namespace hlx::test
