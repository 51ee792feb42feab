// The definition and renderer hosts of the running client: the stat table and
// the skills come from the progression records of the settings archive, the
// variable types from the variable definitions, the ambient-occlusion pass
// from the scene renderer. The server's skill update that uses the skills is
// checked with the start-up.
#include "app/boot/FrameRenderer.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "app/tick/TickRecords.h"
#include "app/tick/TickSubsystems.h"
#include "definitions/DefinitionManager.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// The test cache's progression group holds one record: stat 0, maximum
// level 9, the threshold table {10, 20}, first level 1.
TEST_F(HostCensus, TheStatTableAndTheSkillsAreTheSettingsProgressionRecords) {
  const DefinitionManager* manager = App().DefinitionManagerOrNull();
  ASSERT_NE(manager, nullptr);
  const SettingsGroup9* progressions = manager->GetSettingsGroup9();
  ASSERT_NE(progressions, nullptr);
  ASSERT_EQ(progressions->records.size(), 1u);

  // One stat record per progression record, pointing at it.
  ASSERT_NE(Inside(App()).tickState.statTable, nullptr);
  ASSERT_EQ(Inside(App()).tickState.statTable->size(), 1u);
  EXPECT_EQ((*Inside(App()).tickState.statTable)[0].definition, &progressions->records[0]);

  ApplicationGameDefinitions& skills = *Members().gameDefinitions;
  EXPECT_EQ(skills.SkillCount(), 1);
  const SkillDefinition* skill = skills.FindSkill(0);
  ASSERT_NE(skill, nullptr);
  EXPECT_EQ(skill->maxLevel, 9);
  EXPECT_EQ(skill->firstLevel, 1);
  EXPECT_EQ(skill->thresholds, (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(skills.FindSkill(1), nullptr);
  EXPECT_EQ(skills.FindSkill(-1), nullptr);
}

// The game tick reads a server variable's type from its definition in the
// server domain's kind: the test cache declares variable 3 of value type 5.
TEST_F(HostCensus, TheTicksVariableTypesAreTheServerDomainsDefinitions) {
  TickDefinitions* definitions = Inside(App()).subsystems.definitions.get();
  ASSERT_NE(definitions, nullptr);
  EXPECT_EQ(definitions->VariableType(3), 5);
  EXPECT_EQ(definitions->VariableType(4), -1);  // not declared
}

// The "AmbientOcclusion" setting can be changed because the client's scene
// renderer has its ambient-occlusion pass.
TEST_F(HostCensus, TheAmbientOcclusionSettingFollowsTheSceneRenderersPass) {
  ASSERT_NE(Inside(App()).rendering.frameRenderer, nullptr);
  ASSERT_NE(Inside(App()).clientSettings.graphicsSettings, nullptr);
  EXPECT_TRUE(Inside(App()).rendering.frameRenderer->HasAmbientOcclusionPass());
  EXPECT_TRUE(Inside(App())
                  .clientSettings.graphicsSettings->Get(GraphicsSettingId::AmbientOcclusion)
                  .IsAdjustable(Inside(App()).rendering.frameRenderer.get()));
}

}  // namespace
}  // namespace hlx
