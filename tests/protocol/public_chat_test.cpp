// Public chat: the speaker's text over the player and one history line, the
// server's names and free text escaped so they never become markup, the
// ignore list and the public-chat rule applied, and a packet whose speaker
// or phrase is not there yet offered again with nothing changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/LocalPlayer.h"
#include "protocol/PublicChatPacket.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/PayloadBuilder.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

using test::PayloadBuilder;

struct PublicChatFixture : test::GameStateFixture {
  PublicChatFixture() {
    client.entities.players = &players;
    client.localPlayer = std::make_unique<LocalPlayer>(client.players);
    speaker = PlayerActor::Create(SharedRef<SceneOwner>(scene), 3);
    speaker->name = "Bob";
    speaker->updates.look.nameFormat = "Sir <name>";
    players.EnsureRecord(3)->actor = speaker;
  }
  ~PublicChatFixture() {
    players.records.clear();
    speaker.Reset();
    client.entities.players = nullptr;
  }
  const ChatMessage* Last(int32_t type) {
    const std::vector<int32_t> numbers = State().chat.MessagesOfType(type);
    return numbers.empty() ? nullptr : State().chat.Find(numbers.front());
  }

  SharedRef<test::FlatScene> scene = MakeShared<test::FlatScene>();
  PlayerActorTable players;
  SharedRef<PlayerActor> speaker;
};

std::vector<uint8_t> FreeText(uint32_t index, uint32_t effects, uint32_t kind, const std::string& text) {
  return PayloadBuilder().U16(index).U16(effects).U8(kind).Huff(text);
}

TEST(PublicChat, FreeTextIsEscapedShownOverThePlayerAndLogged) {
  PublicChatFixture f;
  std::vector<uint8_t> payload = FreeText(3, 0x0203, 1, "  hi <col=ff0000>red</col>\t");
  std::vector<uint8_t> cut = payload;
  cut.pop_back();
  EXPECT_EQ(f.Run(kPublicChatOpcode, cut), test::kFailed);
  EXPECT_EQ(f.State().chat.Size(), 0u);
  ASSERT_EQ(f.Run(kPublicChatOpcode, payload), test::kHandled);
  const std::string escaped = "hi <lt>col=ff0000<gt>red<lt>/col<gt>";
  EXPECT_EQ(f.speaker->updates.overheadText, escaped);
  const ChatMessage* line = f.Last(1);  // kind 1 uses type 1
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(test::Text(line->text), escaped);
  EXPECT_EQ(test::Text(line->nameA), "<img=0>Sir Bob");
  EXPECT_EQ(test::Text(line->nameB), "<img=0>Bob");
  EXPECT_EQ(test::Text(line->nameC), "Bob");
  EXPECT_EQ(line->phraseId, -1);
}

TEST(PublicChat, IgnoreListAndRuleApplyOnlyToIgnorableKinds) {
  PublicChatFixture f;
  IgnoreEntry bob;
  bob.name = String(std::string_view("Bob"));
  f.State().social.ignores.push_back(bob);
  ASSERT_EQ(f.Run(kPublicChatOpcode, FreeText(3, 0, 0, "ignored")), test::kHandled);
  EXPECT_EQ(f.State().chat.Size(), 0u);
  // Kind 2 cannot be ignored.
  ASSERT_EQ(f.Run(kPublicChatOpcode, FreeText(3, 0, 2, "staff")), test::kHandled);
  ASSERT_NE(f.Last(1), nullptr);
  EXPECT_EQ(test::Text(f.Last(1)->text), "staff");
  f.State().social.ignores.clear();
  // The chat filter hides free text of ignorable kinds, but not phrases.
  f.State().chatFilter = true;
  ASSERT_EQ(f.Run(kPublicChatOpcode, FreeText(3, 0, 0, "filtered")), test::kHandled);
  EXPECT_EQ(f.Last(2), nullptr);
  ASSERT_EQ(f.Run(kPublicChatOpcode, PayloadBuilder().U16(3).U16(0x8203).U8(0).U16(7).U16(11).U16(12)),
            test::kHandled);
  const ChatMessage* phrase = f.Last(17);
  ASSERT_NE(phrase, nullptr);
  EXPECT_EQ(test::Text(phrase->text), "phrase 7 11 12");
  EXPECT_EQ(phrase->phraseId, 7);
  EXPECT_EQ(f.speaker->updates.overheadText, "phrase 7 11 12");
}

TEST(PublicChat, MissingSpeakerOrPhraseIsOfferedAgainUnchanged) {
  PublicChatFixture f;
  EXPECT_EQ(f.Run(kPublicChatOpcode, FreeText(4, 0, 0, "who")), test::kRetry);
  EXPECT_EQ(f.Run(kPublicChatOpcode, PayloadBuilder().U16(3).U16(0x8000).U8(0).U16(9)), test::kRetry);
  EXPECT_EQ(f.State().chat.Size(), 0u);
  EXPECT_TRUE(f.speaker->updates.overheadText.empty());
  // A sender kind beyond the table and an index beyond the player slots are dropped.
  EXPECT_EQ(f.Run(kPublicChatOpcode, FreeText(3, 0, 9, "x")), test::kFailed);
  EXPECT_EQ(f.Run(kPublicChatOpcode, FreeText(4000, 0, 0, "x")), test::kFailed);
  // A speaker without a name consumes the packet unshown.
  f.speaker->name.clear();
  EXPECT_EQ(f.Run(kPublicChatOpcode, FreeText(3, 0, 0, "x")), test::kHandled);
  EXPECT_EQ(f.State().chat.Size(), 0u);
}

}  // namespace
}  // namespace hlx
