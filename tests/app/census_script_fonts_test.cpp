// The fonts the scripts measure with go with the definitions they were made
// from: after a definition reset the client's script fonts answer Pending
// until the definitions are loaded again, and then the newly loaded font;
// the message templates' value formatter is installed on the new set too.
#include "app/init/scripts/ScriptContextHosts.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "tests/app/InWorldClient.h"
#include "text/Font.h"

namespace hlx {
namespace {

TEST_F(HostCensus, TheScriptFontsFollowTheDefinitionsThroughAReset) {
  auto* fonts = dynamic_cast<ClientScriptFonts*>(Members().scriptContext.fonts);
  ASSERT_NE(fonts, nullptr);
  DefinitionManager* definitions = App().DefinitionManagerOrNull();
  ASSERT_NE(definitions, nullptr);
  ASSERT_TRUE(definitions->Ready());
  int32_t fontId = -1;
  for (const auto& [id, metrics] : definitions->Fonts()) {
    if (metrics) {
      fontId = id;
      break;
    }
  }
  ASSERT_NE(fontId, -1) << "the test world has a font";
  // Held across the reset, so the reloaded font cannot take its address.
  const SharedRef<::hlx::Font> old = definitions->FindFont(fontId);
  const ScriptFont* font = nullptr;
  ASSERT_EQ(fonts->GetFont(fontId, font), FontLookup::Ready);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(static_cast<const ClientScriptFont*>(font)->Source(), old.get());

  definitions->Reset();
  EXPECT_EQ(fonts->GetFont(fontId, font), FontLookup::Pending) << "the definitions are loading again";
  EXPECT_EQ(font, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return definitions->Ready(); }, 120)) << "the definitions never came back";
  const SharedRef<::hlx::Font> now = definitions->FindFont(fontId);
  ASSERT_TRUE(now);
  ASSERT_NE(now.get(), old.get()) << "the reload made new font objects";
  ASSERT_EQ(fonts->GetFont(fontId, font), FontLookup::Ready);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(static_cast<const ClientScriptFont*>(font)->Source(), now.get());
  EXPECT_EQ(font->Metrics().metric, now->lineHeight);

  // The message templates' value formatter goes on the new providers too.
  MessageTemplateDefinitionProvider* templates = definitions->MessageTemplates();
  ASSERT_NE(templates, nullptr);
  EXPECT_TRUE(Client().RunUntil([&] { return static_cast<bool>(templates->valueFormatter); }, 10))
      << "the reloaded definitions format no values";
}

}  // namespace
}  // namespace hlx
