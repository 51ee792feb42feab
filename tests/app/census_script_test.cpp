// The script machine of the running client: every host its context points
// at is the client's own class, and scripts run on the client's own runner
// read the client's real values -- text measured in the test world's fonts,
// the local player's position, look and login values, today's day number
// by the server's clock, and the cache update's progress.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/ClientErrorReports.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/world/LocalPlayerWiring.h"
#include "app/init/interfaces/MenuRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/client/ClientObject.h"
#include "app/input/ClientMouseState.h"
#include "app/tick/Interface2D.h"
#include "renderer/core/SceneRenderer.h"
#include "text/Renderer2D.h"
#include "render/gl/RenderContext.h"
#include "app/init/scripts/ScriptClientHosts.h"
#include "app/init/scripts/ScriptClientStateHosts.h"
#include "app/init/scripts/ScriptContextHosts.h"
#include "app/init/scripts/ScriptVariableStores.h"
#include "app/login/ClientSignIn.h"
#include "app/login/LoginController.h"
#include "cache/BackgroundDownload.h"
#include "definitions/DefinitionManager.h"
#include "interface/ComponentPropertyRegistry.h"
#include "interface/InterfaceManager.h"
#include "ops/ClientStateOperations.h"
#include "ops/DefinitionOperations.h"
#include "ops/DefinitionQueryOperations.h"
#include "interface/ComponentClasses.h"
#include "ops/EventTargetOperations.h"
#include "ops/GameStateOperations.h"
#include "app/FrameClock.h"
#include "app/init/renderer/MapViewWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "interface/ComponentOperationAdapter.h"
#include "app/init/interfaces/ComponentClientLookups.h"
#include "app/init/InitObservers.h"
#include "scene/actors/HighlightStyleTable.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderDevice.h"
#include "scene/actors/Actor.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "definitions/types/CharacterDefinition.h"
#include "net/Connection.h"
#include "scene/actors/EntityTables.h"
#include "script/vm/ScriptCache.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"
#include "text/Font.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// The first font of the test world that has glyphs to measure with.
const FontLoader::FontList::value_type* MeasurableFont(ClientApplication& app) {
  const DefinitionManager* definitions = app.DefinitionManagerOrNull();
  // Without definitions there is no font to offer, and the callers turn the null into a failed
  // assertion.
  if (definitions == nullptr) return nullptr;
  for (const auto& entry : definitions->Fonts()) {
    // The emptiness test has to come first, since the other two look inside the font. Requiring an
    // advance for a common letter keeps the measured widths above zero. The address returned is
    // that of the list's own entry, so it must not be kept across a reload of the definitions.
    if (entry.second && entry.second->rows['L'] != 0 && entry.second->advance['a'] != 0) return &entry;
  }
  return nullptr;
}

// Looks the actor up afresh by the protocol's player index on each call. It answers null until the
// protocol has both a local player and a player table, which is why the tests poll it with
// RunUntil first. The pointer owns nothing, so callers fetch it again where they need it.
const PlayerActor* LocalActor(ClientApplication& app) {
  const ProtocolClient& protocol = *Inside(app).gameProtocol.protocolClient;
  if (!protocol.localPlayer || protocol.entities.players == nullptr) return nullptr;
  return protocol.entities.players->Find(protocol.localPlayer->playerIndex).get();
}

// The millisecond offset is cut to whole seconds and added to the Unix time, then divided into
// days of 86400 seconds, and day 11745 of that count becomes 0. A server time of 1014768000
// seconds gives 11745 - 11745 = 0, and one day later gives 1. An offset of 1500 ms counts as 1
// second.
int32_t DayNumber(int64_t offsetMs) {
  return static_cast<int32_t>((offsetMs / 1000 + static_cast<int64_t>(std::time(nullptr))) / 86400 - 11745);
}

// Two kinds of check are mixed here. Where the owner of the object can be reached, the pointers
// are compared; elsewhere a dynamic_cast proves the class. The cast also answers null for an unset
// host, so those lines catch a missing host as well as a foreign one.
TEST_F(HostCensus, ScriptContextHostsAreTheClientsOwn) {
  ScriptContext& context = Members().scriptContext;
  EXPECT_EQ(context.scriptCache, Members().scriptCache.get());
  EXPECT_NE(dynamic_cast<ClientScriptReports*>(context.reports), nullptr);
  EXPECT_EQ(context.playerVariables, Inside(App()).variableDomains.Store(0));
  EXPECT_EQ(context.clientVariables, Inside(App()).variableDomains.Store(2));
  EXPECT_EQ(context.serverVariables, Inside(App()).variableDomains.Store(6));
  // The three comparisons above would also pass if both sides were null, so the stores are checked
  // to exist separately.
  EXPECT_NE(context.playerVariables, nullptr);
  EXPECT_NE(context.clientVariables, nullptr);
  EXPECT_NE(context.serverVariables, nullptr);
  EXPECT_NE(dynamic_cast<PlayerGroupVariables*>(context.memberGroup), nullptr);
  EXPECT_NE(dynamic_cast<ClientScriptFonts*>(context.fonts), nullptr);
  EXPECT_NE(dynamic_cast<ClientLocalPlayerHost*>(context.localPlayer), nullptr);
  EXPECT_NE(dynamic_cast<ClientScriptProperties*>(context.componentProperties), nullptr);
  // The object must exist before it is compared, because two null pointers would count as equal.
  // The same guard stands before the interface runtime's comparison below.
  ASSERT_NE(Inside(App()).signInSession.signIn, nullptr);
  EXPECT_EQ(context.signIn, Inside(App()).signInSession.signIn.get());
  EXPECT_NE(dynamic_cast<ScriptItemContainerReader*>(context.itemContainers), nullptr);
  EXPECT_NE(dynamic_cast<ApplicationScriptRequests*>(context.requests), nullptr);
  EXPECT_NE(dynamic_cast<ApplicationScriptLogin*>(context.login), nullptr);
  EXPECT_NE(dynamic_cast<MiniMenuScriptHost*>(context.miniMenu), nullptr);
  ASSERT_NE(Inside(App()).subsystems.interfaces, nullptr);
  EXPECT_EQ(context.interfaces, Inside(App()).subsystems.interfaces.get());
  EXPECT_NE(dynamic_cast<ApplicationMemberGroupQueries*>(context.memberGroupQueries), nullptr);
  EXPECT_NE(dynamic_cast<ApplicationClientValues*>(context.clientValues), nullptr);

  // These hosts are not fields of the script context: the client-state operations take them from
  // this bound set, so it has to be checked on its own.
  const ClientStateHosts& hosts = BoundClientStateHosts();
  EXPECT_NE(dynamic_cast<ClientScriptClock*>(hosts.clock), nullptr);
  EXPECT_NE(dynamic_cast<ClientGoalPoints*>(hosts.goals), nullptr);
  EXPECT_NE(dynamic_cast<ClientUpdateProgress*>(hosts.progress), nullptr);
  EXPECT_NE(hosts.input, nullptr);
  EXPECT_EQ(hosts.runner, Members().scriptRunner.get());
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  EXPECT_NE(hosts.interfaceSupport, nullptr);
  EXPECT_NE(hosts.textureReferences, nullptr);
  EXPECT_EQ(hosts.worldMap, &runtime->MapView().Scripts());
  EXPECT_NE(hosts.graphicsHost, nullptr);
  // This host is a callable that looks its object up when asked, so it has to be set before the
  // next line can call it. The mini-menu and the local player's key are handed over in the same
  // way.
  ASSERT_TRUE(hosts.graphics);
  EXPECT_EQ(hosts.graphics(), Inside(App()).clientSettings.graphicsSettings.get());
  EXPECT_NE(dynamic_cast<DefinitionTableRows*>(hosts.tableRows), nullptr);
  EXPECT_NE(hosts.searchResults, nullptr);
  EXPECT_EQ(hosts.highlightStyles, &ProcessHighlightStyles());
  ASSERT_TRUE(hosts.miniMenu);
  EXPECT_EQ(hosts.miniMenu(), &runtime->Menu().Menu());
  // The local player's entity key: its index under the player class.
  ASSERT_TRUE(Client().RunUntil([] { return LocalActor(App()) != nullptr; }, 60));
  ASSERT_TRUE(hosts.localPlayerKey);
  uint32_t key = 0;
  ASSERT_TRUE(hosts.localPlayerKey(key));
  // The index fills the low 16 bits and the class number sits above them. The mask keeps an index
  // from spilling into the class: index 5 gives the class times 65536, plus 5.
  EXPECT_EQ(key, (static_cast<uint32_t>(LocalActor(App())->index) & 0xFFFFu) | (PlayerActor::kPlayerClass << 16));

  // The component instructions' services: the runtime's registry and the frame's clock.
  const ComponentOperationServices& services = ComponentServices();
  // Addresses are compared, not contents: a copy of the registry would pass a comparison of values
  // and still miss later changes.
  EXPECT_EQ(services.properties, &runtime->Properties());
  EXPECT_EQ(services.source, &ComponentLookups());
  EXPECT_NE(dynamic_cast<ComponentClientLookups*>(services.source), nullptr);
  ASSERT_TRUE(services.nowMs);
  // The service has to answer the time of the current frame, not a fresh clock reading. No frame
  // runs between the two calls, so exact equality can be expected.
  EXPECT_EQ(services.nowMs(), static_cast<uint64_t>(GetFrameClock().frameTimeMs));

  // The game-state hosts: the protocol's state and the lobby connection's session.
  const GameStateHosts& game = BoundGameStateHosts();
  // The scripts must look at the very state the protocol writes into, so its address is compared.
  EXPECT_EQ(game.game, &Inside(App()).gameProtocol.protocolClient->gameState);
  EXPECT_EQ(game.lobbySession, &Inside(App()).signInSession.lobbyConnect->Session());
  EXPECT_NE(game.spriteKeywords, nullptr);

  // The event-target hosts: the entity scene's destination marker and the
  // mini-menu's mouse-over records.
  const EventTargetHosts& targets = BoundEventTargetHosts();
  // The cast to the interface type makes both sides the same kind of pointer, which matters where
  // a class has several bases and the base's address differs from the object's.
  EXPECT_EQ(targets.destinationMarker, static_cast<DestinationMarkerAppearance*>(Members().destinationMarker.get()));
  EXPECT_EQ(targets.mouseOver, static_cast<MouseOverTargets*>(&runtime->Menu()));
}

// Plays the server's part by creating a record and beginning it, then ends it through the script
// context's host, the path a script's variable write is meant to take. No script is run here.
TEST_F(HostCensus, AScriptWriteOfAClientVariableEndsTheServersRecordOfIt) {
  ComponentPropertyRegistry& registry = Inside(App()).gameProtocol.protocolClient->gameState.properties;
  constexpr int32_t kVariable = 4091;
  ComponentPropertyEntry& entry = registry.GetOrCreate(ComponentPropertyRegistry::kVariableKind, kVariable);
  entry.values[0] = ComponentPropertyValue::Int(5);
  registry.Begin(entry);
  // The count is taken after Begin, so that the difference checked at the end comes from
  // EndProperty alone.
  const size_t timedBefore = registry.TimedCount();
  Members().scriptContext.componentProperties->EndProperty(ComponentPropertyRegistry::kVariableKind, kVariable);
  // The record is looked up again to show that ending it does not remove it from the registry: it
  // stays there and is marked as a member of the timed set.
  const ComponentPropertyEntry* ended = registry.Find(ComponentPropertyRegistry::kVariableKind, kVariable);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->inTimedSet, 1);
  // Exactly one more member: the ended record joins the set once and brings no other record with
  // it.
  EXPECT_EQ(registry.TimedCount(), timedBefore + 1);
}

// One row of the table in the next test. An empty function means that the kind of answer is not
// compared for this row.
struct ScriptCase {
  const char* what;
  std::string source;                       // the ops that push the answers
  // The expected answers are functions so that they are worked out after the row's script has run,
  // from the client's state at that moment.
  std::function<std::vector<int32_t>()> ints;
  std::function<std::vector<std::string>()> strings;
};

// Works out the expected values from the client's own objects first, then runs one small script
// per row and compares what it leaves behind. The rows share one client, so a row that changes
// something, such as the shown sprite, changes it for the rows after it too.
TEST_F(HostCensus, ScriptsReadTheRunningClientsValues) {
  const auto* font = MeasurableFont(App());
  ASSERT_NE(font, nullptr) << "the test world has a font with glyphs";
  const int32_t fontId = font->first;
  const ::hlx::Font& metrics = *font->second;
  const std::string line = "Hello census";
  // The expected width is measured directly with the font object, while the script names the font
  // by its id. The two agree when the script's font host finds the same font.
  const int32_t lineWidth = text::Font::MeasureTextWidth(line, metrics);
  ASSERT_GT(lineWidth, 0);
  const std::string paragraph = "one two three four five six seven";
  // The wrap limit is the width of the first two words, so the seven-word paragraph cannot fit on
  // one line whatever the font's size.
  const int32_t narrow = text::Font::MeasureTextWidth("one two", metrics);
  std::vector<TextLine> broken;
  text::Font::BreakLines(broken, paragraph.data(), paragraph.size(), metrics, &narrow, true, false);
  // More than one line is needed for the wrapped-line row as well, which reads broken[1].
  ASSERT_GT(broken.size(), 1u);

  // The player stands in the world by now.
  ASSERT_TRUE(Client().RunUntil([] { return LocalActor(App()) != nullptr; }, 60));
  const LoginController& login = *Inside(App()).signInSession.loginController;
  // The rows on login values and the world server's address read the lobby's account block, so
  // that block must have been filled before they are built.
  ASSERT_TRUE(login.lobbyAccountKnown) << "the client went through the lobby";

  // A sprite of the game frame whose image the client has loaded.
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  const SharedRef<Interface>& frame = runtime->Manager().TopLevel();
  ASSERT_TRUE(frame);
  SpriteComponent* sprite = nullptr;
  for (const ChildEntry& entry : frame->components) {
    // A dynamic_cast of a null pointer answers null, so child entries without a component are
    // passed over like those of another class.
    sprite = dynamic_cast<SpriteComponent*>(entry.component.get());
    if (sprite != nullptr) break;
  }
  ASSERT_NE(sprite, nullptr) << "the game frame has a sprite component";
  // The script shows sprite 1 of the test world in it, then reads its size.
  const int32_t shownBefore = sprite->spriteId;
  constexpr int32_t kShownSprite = 1;
  int32_t spriteWidth = 0;
  int32_t spriteHeight = 0;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        // Ready with a size of 0 by 0 is not accepted, because the comparison with the script's
        // answer would then prove little. One side above zero is enough.
        return ComponentLookups().SpriteSize(kShownSprite, spriteWidth, spriteHeight) ==
                   ComponentOperationSource::SpriteAnswer::Ready &&
               (spriteWidth != 0 || spriteHeight != 0);
      },
      60))
      << "sprite 1 loads";
  const std::string spriteUid = std::to_string(sprite->Uid());
  // Keeps the part of the name before the first colon: "frame:3" becomes "frame". Without a colon,
  // find answers npos and substr then takes the whole name.
  const std::string frameName = frame->name.substr(0, frame->name.find(':'));

  const std::string f = std::to_string(fontId);
  // The functions in the rows capture this test's locals by reference, so the table must not
  // outlive the test body. Operands are pushed in the order they are written, ahead of the op that
  // takes them.
  const std::vector<ScriptCase> cases = {
      {"sprite size of a game frame sprite",
       "  int " + std::to_string(kShownSprite) + "\n  int " + spriteUid + "\n  op @SetComponentSpriteByUid\n  int " +
           spriteUid + "\n  op @GetSpriteSizeByUid\n",
       [&] {
         // The script sets the sprite before asking for the size, so these are the dimensions of
         // the newly set sprite, not of the one the frame showed before.
         return std::vector<int32_t>{spriteWidth, spriteHeight};
       },
       nullptr},
      {"the top-level interface's name",
       "  int " + std::to_string(runtime->Manager().TopLevelId()) + "\n  op @GetInterfaceName\n", nullptr,
       [&] { return std::vector<std::string>{frameName}; }},
      {"wrapped line in the world's font",
       "  string \"" + paragraph + "\"\n  int " + std::to_string(narrow) + "\n  int " + f +
           "\n  int 1\n  op @GetWrappedLine\n",
       nullptr, [&] { return std::vector<std::string>{broken[1].text}; }},
      {"local player position",
       "  op @GetLocalPlayerPosition\n  op @GetPositionLevel\n  op @GetLocalPlayerPosition\n  op @GetPositionX\n"
       "  op @GetLocalPlayerPosition\n  op @GetPositionY\n  op @GetLocalPlayerPosition\n  op @GetPositionZ\n",
       [] {
         // The order follows the script: level, then x, y and z, each taken from a newly pushed
         // position. The coordinates are floats whose fraction is cut off, so 1023.9 is expected
         // as 1023.
         const PlayerActor& actor = *LocalActor(App());
         return std::vector<int32_t>{actor.level, static_cast<int32_t>(actor.tickPosition[0]),
                                     static_cast<int32_t>(actor.tickPosition[1]),
                                     static_cast<int32_t>(actor.tickPosition[2])};
       },
       nullptr},
      {"string chosen by the local player's appearance flag",
       "  string \"plain\"\n  string \"flagged\"\n  op @SelectStringByPlayerFlag\n", nullptr,
       [] {
         const PlayerActor& actor = *LocalActor(App());
         // The flag counts once appearance data has arrived; before that the answer is "plain",
         // whatever the look's flags hold. The script pushes "plain" first and "flagged" second,
         // so a set flag selects the second string.
         const bool flagged = !actor.updates.appearanceBytes.empty() && (actor.updates.look.flags & 1) == 1;
         return std::vector<std::string>{flagged ? "flagged" : "plain"};
       }},
      {"cache update percent of the background download", "  op @GetCacheUpdatePercent\n",
       [] {
         auto* progress = dynamic_cast<ClientUpdateProgress*>(BoundClientStateHosts().progress);
         uint32_t done = 0;
         uint32_t total = 0;
         // No progress host, no counts and a total of 0 each give 0, and the last of these also
         // keeps the division below from dividing by zero.
         if (progress == nullptr || !progress->UpdateCounts(done, total) || total == 0) return std::vector<int32_t>{0};
         // The percentage is worked out in floating point and then cut off, not rounded: 2 of 3
         // gives 66.
         return std::vector<int32_t>{static_cast<int32_t>(static_cast<float>(done) * 100.0f / static_cast<float>(total))};
       },
       nullptr},
      {"text width in the world's font", "  string \"" + line + "\"\n  int " + f + "\n  op @GetTextWidth\n",
       [&] { return std::vector<int32_t>{lineWidth}; }, nullptr},
      {"wrapped lines in the world's font",
       "  string \"" + paragraph + "\"\n  int " + std::to_string(narrow) + "\n  int " + f +
           "\n  op @CountWrappedLines\n",
       [&] { return std::vector<int32_t>{static_cast<int32_t>(broken.size())}; }, nullptr},
      {"font metrics", "  int " + f + "\n  op @GetFontMetrics\n",
       [&] {
         // The op leaves five integers and this order is part of what is checked: line height,
         // ascent and descent come before the two remaining metrics.
         return std::vector<int32_t>{metrics.lineHeight, metrics.ascent, metrics.descent, metrics.metric0,
                                     metrics.metric1};
       },
       nullptr},
      {"local player coordinate", "  op @GetLocalPlayerCoord\n",
       [] {
         const PlayerActor& actor = *LocalActor(App());
         // Packs three numbers into one: the level from bit 28 up, x divided by 512 from bit 14,
         // and z divided by 512 in the low bits. Level 1 with x 1024 and z 1536 gives 0x10000000 +
         // (2 << 14) + 3, which is 0x10008003.
         const uint32_t coord = (static_cast<uint32_t>(actor.level) << 28) |
                                (static_cast<uint32_t>(actor.tickPosition[0] / 512.0f) << 14) |
                                static_cast<uint32_t>(actor.tickPosition[2] / 512.0f);
         return std::vector<int32_t>{static_cast<int32_t>(coord)};
       },
       nullptr},
      {"local player look and level", "  op @GetLocalPlayerAppearanceFlag\n  op @GetLocalPlayerLevelValue\n",
       [] {
         const PlayerActor& actor = *LocalActor(App());
         // Here a player without appearance data answers -1, which keeps "not known yet" apart
         // from a cleared flag, 0.
         const int32_t flag = actor.updates.appearanceBytes.empty() ? -1 : (actor.updates.look.flags & 1);
         return std::vector<int32_t>{flag, actor.updates.look.valueP};
       },
       nullptr},
      {"login values of both login blocks",
       "  op @GetLoginReplyByte0\n  op @GetLoginReplyWordA\n  string \"world text\"\n  op @IsLoginReplyName\n"
       "  op @GetCurrentWorldId\n  op @GetGpuVendorCode\n",
       [&login] {
         const auto& world = Inside(App()).gameProtocol.protocolClient->worldList.currentWorld;
         // The first two values come from different account blocks, so a host that read both from
         // the same one would be noticed when they differ. With no current world the id is 0, and
         // without a render device the vendor code is -1.
         return std::vector<int32_t>{login.account.info1, login.lobbyAccount.info8, 1, world ? world->worldId : 0,
                                     RenderDevice::Get() ? RenderDevice::Get()->capabilities.vendor : -1};
       },
       nullptr},
      {"world server address of the lobby login", "  op @GetWorldServerAddress\n", nullptr,
       [&login] {
         // The address is stored as one integer with its first part in the highest byte:
         // 0x01020304 reads 1, 2, 3, 4. Made unsigned first, a value whose top bit is set does not
         // shift down as a negative number.
         const auto a = static_cast<uint32_t>(login.lobbyAccount.info19);
         return std::vector<std::string>{std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." +
                                         std::to_string((a >> 8) & 0xff) + "." + std::to_string(a & 0xff)};
       }},
      {"map cell grid flag and mode the scripts set",
       "  int 3\n  op @SetMapCellGridFlag\n  op @GetMapCellGridFlag\n  int 0\n  op @SetMapCellGridMode\n"
       "  op @IsMapCellGridModeOne\n  int 7\n  op @SetMapCellGridMode\n  op @IsMapCellGridModeOne\n"
       "  int 0\n  op @SetMapCellGridFlag\n  op @GetMapCellGridFlag\n  op @IsCurrentGridReady\n",
       [] {
         // In script order: setting the flag to 3 reads back as 1, mode 0 is not mode one, mode 7
         // does count as mode one, a flag of 0 reads back as 0, and no current grid is ready. So
         // nonzero settings are reduced to 1. The row leaves the flag cleared.
         return std::vector<int32_t>{1, 0, 1, 0, 0};
       },
       nullptr},
      {"cache update progress", "  op @IsCacheUpdatePreparing\n",
       [] {
         const CacheDownloader* downloader = Inside(App()).cacheUpdate.cacheDownloader.get();
         // The client counts as still preparing when it has no downloader at all, or while the
         // downloader's state is below 2.
         return std::vector<int32_t>{downloader == nullptr || downloader->CurrentState() < 2 ? 1 : 0};
       },
       nullptr},
  };
  for (const ScriptCase& c : cases) {
    // Each row runs as a script of its own, so the integers and strings it returns hold nothing
    // from the row before.
    const test::ClientScriptRun run =
        test::RunClientScript(App(), "script 1 \"census\"\n" + c.source + "  op @ReturnFromScript\nend\n");
    ASSERT_EQ(run.status, ScriptStatus::Continue) << c.what;
    if (c.ints) { EXPECT_EQ(run.ints, c.ints()) << c.what; }
    if (c.strings) { EXPECT_EQ(run.strings, c.strings()) << c.what; }
  }
  // The first row's script set this sprite, so the check shows that the script's write reached the
  // frame's own component and that the later rows left it alone.
  EXPECT_EQ(sprite->spriteId, kShownSprite);
  // The frame belongs to the client the other tests use too, so it gets its former sprite back.
  sprite->spriteId = shownBefore;
  EXPECT_NE(LocalActor(App())->level, -1);
}

// What the two mouse-over records of a script answer for one menu entry:
// its action's target kind (5 for none or a tile), its verb and target,
// and one sprite tag per icon.
void ExpectRecord(const SharedRef<MiniMenuEntry>& entry, int32_t kind, const std::string* texts, const char* which) {
  // An empty entry must give kind 0 and three empty strings, and returning here keeps the lines
  // below from looking inside it. The caller passes a pointer to the first of three consecutive
  // strings, so three must exist behind it.
  if (!entry) {
    EXPECT_EQ(kind, 0) << which;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[i], "") << which;
    return;
  }
  // An entry without an action is treated like one whose action kind is 0. Both are expected as 5,
  // because 0 is already taken by "no entry".
  const int32_t actionKind = entry->action != nullptr ? entry->action->Kind : 0;
  EXPECT_EQ(kind, actionKind == 0 ? 5 : actionKind) << which;
  EXPECT_EQ(texts[0], entry->verb) << which;
  EXPECT_EQ(texts[1], entry->target) << which;
  std::string tags;
  // The tags follow the order of the ids with nothing between them, and an entry without icons
  // expects an empty string.
  for (int32_t id : entry->spriteIds) tags += "<sprite=" + std::to_string(id) + ">";
  EXPECT_EQ(texts[2], tags) << which;
}

// The pointer rests on the game view where the player stands: the scripts'
// record A is the entry a select click there performs (the menu's default),
// record B the one a secondary click performs; while the menu is open both
// are hidden.
TEST_F(HostCensus, ScriptsReadWhatThePointerIsOver) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  auto* game = dynamic_cast<ClientGameView*>(runtime->GameView());
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return LocalActor(App()) != nullptr; }, 60));
  ClientGameSceneView& view = game->Scene();
  // The view's size and position are usable once RefreshView succeeds and both sides are above
  // zero. The pointer position is worked out from them next.
  ASSERT_TRUE(Client().RunUntil([&] { return view.RefreshView() && view.viewWidth > 0 && view.viewHeight > 0; }, 60))
      << "a game view drew the world";
  MiniMenu& menu = runtime->Menu().Menu();
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  // The pointer goes an eighth of the view right of and below its centre: in an 800 by 600 view at
  // 0, 0 that is 400 + 100 = 500 and 300 + 75 = 375.
  motion.motion.x = view.viewX + view.viewWidth / 2 + view.viewWidth / 8;
  motion.motion.y = view.viewY + view.viewHeight / 2 + view.viewHeight / 8;
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  // The menu's list is rebuilt as the client runs, so the lambda searches it anew on each call.
  // Entry code 23 is the one taken to be the walk.
  const auto offersWalk = [&] {
    for (const SharedRef<MiniMenuEntry>& e : menu.MainList()) {
      if (e && e->Code() == 23) return true;
    }
    return false;
  };
  ASSERT_TRUE(Client().RunUntil(offersWalk, 30)) << "the ground under the pointer offers the walk";
  ASSERT_GE(menu.MainList().size(), 2u);

  const std::string source =
      "script 1 \"pointer\"\n  op @PushMouseOverTargetA\n  op @PushMouseOverTargetB\n  op @ReturnFromScript\nend\n";
  test::ClientScriptRun run = test::RunClientScript(App(), source);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // Each record leaves one integer and three strings. The sizes are checked before indexing:
  // strings 0 to 2 belong to record A and 3 to 5 to record B, hence the pointer to string 3 below.
  ASSERT_EQ(run.ints.size(), 2u);
  ASSERT_EQ(run.strings.size(), 6u);
  ASSERT_TRUE(menu.DefaultEntry()) << "a select click there performs an entry";
  // ExpectRecord would also accept a blank answer if the default entry were empty, so this line
  // and the next demand a real kind and verb.
  EXPECT_NE(run.ints[0], 0);
  EXPECT_FALSE(run.strings[0].empty()) << "record A names the default entry's verb";
  ExpectRecord(menu.DefaultEntry(), run.ints[0], &run.strings[0], "record A");
  ExpectRecord(menu.SecondEntry(), run.ints[1], &run.strings[3], "record B");

  // The native menu opens at the pointer: both records answer 0 and nothing.
  menu.Open(static_cast<float>(motion.motion.x), static_cast<float>(motion.motion.y));
  ASSERT_TRUE(menu.IsOpen());
  run = test::RunClientScript(App(), source);
  // The menu is closed before the results are judged, so a failing comparison does not leave it
  // open for the other tests.
  menu.Close(0);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{0, 0}));
  // The number of strings does not shrink while the menu is open: a hidden record still leaves its
  // three strings, but they are empty.
  EXPECT_EQ(run.strings, std::vector<std::string>(6));
}

// Starts targeting from the client's side with the frame's first component, then lets one script
// see the mode, read its texts and end it.
TEST_F(HostCensus, ScriptsSeeAndEndTheInterfacesTargetingMode) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(manager.TopLevel());
  SharedRef<Component> chosen;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    if (entry.component) {
      chosen = entry.component;
      break;
    }
  }
  ASSERT_TRUE(chosen) << "the game's top-level interface has components";
  const std::string target = "Census target";
  manager.SelectComponent(chosen, &target);
  ASSERT_TRUE(manager.SelectionActive());
  // The verb is copied while the selection is active, because the script ends the mode before the
  // comparison is made.
  const std::string verb = manager.TargetVerb();
  test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"targeting\"\n  op @IsTargetingActive\n  op @GetTargetingState\n  op @EndTargetingMode\n"
             "  op @IsTargetingActive\n  op @ReturnFromScript\nend\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The closing 0 is the second IsTargetingActive, asked after EndTargetingMode in the same
  // script, so the mode must end at once and not on a later frame.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(run.strings, (std::vector<std::string>{verb, target}));
  EXPECT_FALSE(manager.SelectionActive()) << "ending the mode ran the focused component's hook";
}

// A script closes the sub-interface it opened at a component of the game
// frame (unloading its interface); a sub-interface the server opened stays.
TEST_F(HostCensus, AScriptClosesTheSubInterfaceItOpenedAndNoOther) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(manager.TopLevel());
  std::vector<int32_t> hosts;
  for (const ChildEntry& entry : manager.TopLevel()->components) {
    // Components that already hold a sub-interface are passed over: opening another there would
    // disturb the frame, and the first HasSubInterface would prove nothing. The search stops at
    // two, one for the script and one for the server's part.
    if (entry.component && !manager.FindSubInterface(entry.component->Uid())) hosts.push_back(entry.component->Uid());
    if (hosts.size() == 2) break;
  }
  ASSERT_EQ(hosts.size(), 2u) << "the game frame has two free components";
  const std::string scriptHost = std::to_string(hosts[0]);
  const std::string serverHost = std::to_string(hosts[1]);
  const std::string shown = std::to_string(kLobbyInterface);
  // The server's sub-interface is opened straight through the manager as a modal one, while the
  // script attaches its own through an op. The difference in kind is what RefreshSubInterface has
  // to go by.
  SharedRef<SubInterface> server = MakeShared<SubInterface>();
  server->interfaceId = kLoginInterface;
  server->parentUid = hosts[1];
  server->kind = SubInterface::kModal;
  manager.OpenSubInterface(server, true);

  // The script asks about its own host before and after the refresh, then refreshes the server's
  // host and asks there. That gives 1, 0 and 1. RefreshSubInterface thus closes the first and
  // leaves the second.
  const test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"sub\"\n  int " + shown + "\n  int " + scriptHost + "\n  op @AttachSubInterfaceKind3\n"
             "  int " + scriptHost + "\n  op @HasSubInterface\n"
             "  int " + scriptHost + "\n  op @RefreshSubInterface\n"
             "  int " + scriptHost + "\n  op @HasSubInterface\n"
             "  int " + serverHost + "\n  op @RefreshSubInterface\n"
             "  int " + serverHost + "\n  op @HasSubInterface\n  op @ReturnFromScript\nend\n");
  // This has to be read before the next line removes the server's sub-interface as clean-up;
  // afterwards the lookup would find nothing whatever the script had done.
  const bool serverOpen = static_cast<bool>(manager.FindSubInterface(hosts[1]));
  manager.RemoveSubInterface(server, true, true);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_FALSE(manager.FindSubInterface(hosts[0]));
  EXPECT_TRUE(serverOpen);
  EXPECT_FALSE(manager.Set().IsLoaded(kLobbyInterface)) << "the script's interface was unloaded with it";
}

// A script's event player is projected with the game view's camera of the
// last world frame onto the game view's box: the foot point and a raised one
// as the view's rows give them, and its screen box around its model.
TEST_F(HostCensus, ScriptsProjectTheirEventPlayerWithTheGameViewsCamera) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  auto* game = dynamic_cast<ClientGameView*>(runtime->GameView());
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return LocalActor(App()) != nullptr; }, 60));
  ClientGameSceneView& view = game->Scene();
  ASSERT_TRUE(Client().RunUntil([&] { return view.RefreshView() && view.viewWidth > 0 && view.viewHeight > 0; }, 60))
      << "a game view drew the world";
  ScriptMenuEntry entry;
  // Kind 7 binds a player and uses the index to say which one; the NPC test below uses kind 4 in
  // the same way.
  entry.kind = 7;
  entry.index = LocalActor(App())->index;
  // The callback binds the event player to the script's state. It returns nothing because a gtest
  // ASSERT needs a void function, and a failing one leaves this lambda, not the whole test.
  const auto bind = [&](ScriptState& state) {
    ASSERT_EQ(runtime->ScriptMenu().BindTarget(entry, state, false), ScriptBindResult::Bound);
  };
  constexpr int32_t kRaised = 300;
  const test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"project\"\n  int 0\n  op @ProjectEventEntity\n  int " + std::to_string(kRaised) +
                 "\n  op @ProjectEventEntity\n  op @GetEventEntityScreenRect\n  op @ReturnFromScript\nend\n",
      bind);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // Each projection leaves three integers and the screen box five, 3 + 3 + 5 = 11. Items 0 to 2
  // are the foot point, 3 to 5 the raised point, 6 the box's validity, and 7 to 10 its left, top,
  // right and bottom.
  ASSERT_EQ(run.ints.size(), 11u);
  // The view is refreshed again so that the expected values below use the camera of the last drawn
  // frame, as the script's projection does.
  ASSERT_TRUE(view.RefreshView());

  const Vector3 p = SceneNode::GetWorldPosition(LocalActor(App())->transform);
  // Repeats the projection by hand for a point the given height above the actor's world position
  // and answers screen x, screen y and depth as integers.
  const auto expected = [&](float height) {
    const float in[4] = {p.x, p.y + height, p.z, 1.0f};
    float clip[4];
    view.viewProjection.TransformVector4(in, clip);
    // The clip coordinates are divided by this value below. A point behind the camera would have
    // it negative and land mirrored on the screen.
    EXPECT_GT(clip[3], 0.0f) << "the player is in front of the camera";
    // Depth is the point's third coordinate in the camera's space, taken from the view matrix's
    // third column, and not the clip depth after the division.
    const float depth = in[0] * view.view.At(0, 2) + in[1] * view.view.At(1, 2) + in[2] * view.view.At(2, 2) +
                        view.view.At(3, 2);
    // The divided clip coordinates run from -1 to 1 and are stretched over the view's box. With a
    // width of 800 at x 10, 0.5 gives 400 * 1.5 + 10 = 610. The y axis is turned over because
    // screen rows count downwards: 0.5 in a height of 600 at y 0 gives 300 * 0.5 = 150.
    return std::vector<int32_t>{
        static_cast<int32_t>(static_cast<float>(view.viewWidth) * 0.5f * (clip[0] / clip[3] + 1.0f) +
                             static_cast<float>(view.viewX)),
        static_cast<int32_t>(static_cast<float>(view.viewHeight) * 0.5f * (1.0f - clip[1] / clip[3]) +
                             static_cast<float>(view.viewY)),
        static_cast<int32_t>(depth)};
  };
  const std::vector<int32_t> foot(run.ints.begin(), run.ints.begin() + 3);
  const std::vector<int32_t> raised(run.ints.begin() + 3, run.ints.begin() + 6);
  EXPECT_EQ(foot, expected(0.0f));
  EXPECT_EQ(raised, expected(static_cast<float>(kRaised)));
  // If both heights landed on the same row, the two comparisons above could pass with the height
  // operand ignored.
  EXPECT_NE(foot[1], raised[1]) << "the raised point lies elsewhere on the screen";
  // The camera follows the player: its feet are on the game view's box.
  EXPECT_GE(foot[0], view.viewX);
  // The right and bottom edges are exclusive: a view at 0 with a width of 800 holds columns 0 to
  // 799.
  EXPECT_LT(foot[0], view.viewX + view.viewWidth);
  EXPECT_GE(foot[1], view.viewY);
  EXPECT_LT(foot[1], view.viewY + view.viewHeight);
  // The screen box: valid, and around the projected feet.
  EXPECT_EQ(run.ints[6], 1);
  EXPECT_LE(run.ints[7], foot[0]);
  // Left and right enclose the feet's column. No such claim is made for the rows; the last two
  // lines just ask for a box with some width and height.
  EXPECT_GE(run.ints[9], foot[0]);
  EXPECT_LT(run.ints[7], run.ints[9]);
  EXPECT_LT(run.ints[8], run.ints[10]);
}

// An NPC of the world bound from the menu as a script's event entity: the
// script reads the fields its update blocks gave (the two values and the
// six slot pairs), whether it has a definition, its definition's byte and
// name, and reads and writes the variables the server keeps on it (domain
// 1); the local player bound the same way lends its own variables to the
// secondary domain 0.
TEST_F(HostCensus, ScriptsReadTheirEventActorsFieldsAndVariables) {
  constexpr int32_t kNpcIndex = 7311;
  constexpr int32_t kSentry = 8;  // the test world's pacing character
  constexpr int32_t kServerVariable = 77;
  constexpr int32_t kScriptVariable = 78;
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ClientEntities& entities = *Members().entities;
  ASSERT_TRUE(Client().RunUntil([] { return LocalActor(App()) != nullptr; }, 60));
  const PlayerActor& local = *LocalActor(App());
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), kNpcIndex);
  ASSERT_TRUE(npc);
  npc->definitionId = kSentry;
  npc->level = local.level;
  // The NPC is put at the player's own x and z and on the same level, so it stands in the part of
  // the world that is loaded.
  npc->MoveTo(Step{npc->level, local.tickPosition[0], 0.0f, local.tickPosition[2], &MoveKind::None}, true);
  npc->AttachToScene(entities.world->RootTransform());
  entities.npcs.Insert(kNpcIndex, npc);
  // The table and its list of local indices are separate: Insert makes the NPC findable by index,
  // AddLocal puts it among the NPCs near the player. The clean-up has to undo both.
  entities.npcs.AddLocal(kNpcIndex);
  // std::remove moves the remaining indices down over the removed one and answers the new end,
  // from which the count is set again. A list of 5, 7311, 9 with count 3 becomes 5, 9 with count
  // 2.
  const auto removeNpc = [&] {
    entities.npcs.Remove(kNpcIndex);
    int32_t* end = std::remove(entities.npcs.local, entities.npcs.local + entities.npcs.localCount, kNpcIndex);
    entities.npcs.localCount = static_cast<int32_t>(end - entities.npcs.local);
  };
  // The id set above does not take effect at once: the client has to run until it has applied the
  // definition, and the script's queries on it depend on that.
  ASSERT_TRUE(Client().RunUntil([&] { return npc->hasDefinition; }, 60)) << "the character definition applies";
  const CharacterDefinition* definition = entities.npcDefinitions->DefinitionOf(*npc);
  ASSERT_NE(definition, nullptr);
  // What the NPC's update blocks store (value V1, value V2, slot pairs, variables).
  npc->updates.valueV1 = 4321;
  npc->updates.valueV2 = 17;
  // Slot 2 is filled because the script asks for pair 2. Different numbers in the two halves would
  // show them swapped.
  npc->updates.slotPairA[2] = 90001;
  npc->updates.slotPairB[2] = 123456;
  ActorVariable given;
  // Type 0 marks a variable holding an integer. The check on the script's write below expects the
  // same type.
  given.type = 0;
  given.integer = 9;
  npc->updates.variables[kServerVariable] = given;

  // The script's variable ops name a domain and an id, and this source declares those as integers.
  // The values do not come from here but from the bound actor. It serves both scripts, so it
  // covers domain 1 for the NPC and domain 0 for the player.
  test::MemoryScriptSource variables;
  variables.DefineVariable(1, kServerVariable, ScriptValueType::Int);
  variables.DefineVariable(1, kScriptVariable, ScriptValueType::Int);
  variables.DefineVariable(0, kServerVariable, ScriptValueType::Int);
  ScriptMenuEntry entry;
  entry.kind = 4;
  entry.index = kNpcIndex;
  const auto bindNpc = [&](ScriptState& state) {
    ASSERT_EQ(runtime->ScriptMenu().BindTarget(entry, state, false), ScriptBindResult::Bound);
  };
  // Variable 78 is absent from the NPC until the script writes it, so reading 12 back shows both
  // that the write made a new entry and that it is visible within the same script.
  const test::ClientScriptRun run = test::RunClientScript(
      App(),
      "script 1 \"npc\"\n  op @GetEventNpcValue3864\n  op @GetEventNpcValue4096\n  op @HasEventNpcDefinition\n"
      "  op @GetEventNpcDefinitionByte\n  int 2\n  op @GetEventNpcPair\n  op @GetEventNpcName\n"
      "  var @GetVariable 1 77 0\n  int 12\n  var @SetVariable 1 78 0\n  var @GetVariable 1 78 0\n"
      "  op @ReturnFromScript\nend\n",
      bindNpc, &variables);
  // The outcome of the write is collected before the NPC is removed, and the removal comes before
  // the first assertion, so a failure does not leave the extra NPC in the shared world.
  const auto written = npc->updates.variables.find(kScriptVariable);
  const bool kept = written != npc->updates.variables.end() && written->second.type == 0 &&
                    written->second.integer == 12;
  removeNpc();
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // In script order: the two values, 1 for having a definition, the definition's byte, both halves
  // of slot pair 2, the variable planted as 9 and the one written as 12.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{4321, 17, 1, definition->value140, 90001, 123456, 9, 12}));
  // The name comes from the variant of the definition that applies to this NPC, or from the base
  // definition when there is none.
  const CharacterDefinition* shown = entities.npcDefinitions->VariantOf(*npc);
  EXPECT_EQ(run.strings, (std::vector<std::string>{std::string((shown != nullptr ? shown : definition)->name.View())}));
  EXPECT_FALSE(run.strings[0].empty()) << "the sentry's definition has a name";
  EXPECT_TRUE(kept) << "the script's write stays on the NPC";

  // The local player: its server-kept variable through the secondary domain 0.
  PlayerActor& player = const_cast<PlayerActor&>(local);
  ActorVariable playerValue;
  playerValue.type = 0;
  playerValue.integer = 31;
  player.updates.variables[kServerVariable] = playerValue;
  ScriptMenuEntry self;
  self.kind = 7;
  self.index = player.index;
  // The variable op's last operand is 1 here where the NPC script had 0, and that is what sends
  // the read to the secondary target. Variable 77 held 9 on the NPC, so 31 can come from the
  // player alone.
  const test::ClientScriptRun own = test::RunClientScript(
      App(), "script 1 \"player\"\n  var @GetVariable 0 77 1\n  op @ReturnFromScript\nend\n",
      [&](ScriptState& state) {
        ASSERT_EQ(runtime->ScriptMenu().BindTarget(self, state, false), ScriptBindResult::Bound);
      },
      &variables);
  // The planted variable is taken off the real player before the checks, so it is gone even when
  // they fail.
  player.updates.variables.erase(kServerVariable);
  ASSERT_EQ(own.status, ScriptStatus::Continue);
  EXPECT_EQ(own.ints, (std::vector<int32_t>{31}));
}

// Scripts place the interface layer: the fixed rectangle reaches the scene
// renderer's interface scale, the 2-D layer's fit and the pointer's mapping;
// fitting the window to a size asks the interface scale for it; resetting
// gives the whole window back.
TEST_F(HostCensus, ScriptsPlaceTheInterfaceLayerInTheWindow) {
  SceneRenderer* scene = ClientRenderer(App());
  RenderContext* context = App().MainContext();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(context, nullptr);
  // Both the 2-D layer and its renderer must exist, because the fit is read through them a few
  // lines below.
  ASSERT_TRUE(Inside(App()).rendering.interface2D && Inside(App()).rendering.interface2D->Renderer());
  const int32_t width = context->Width();
  const int32_t height = context->Height();
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  InterfaceScaleController& scale = scene->interfaceScale;
  // This and the pointer's transform are references to live state, so the same names show the new
  // values after each of the two scripts.
  const ViewportRect& fit = Inside(App()).rendering.interface2D->Renderer()->Owner().viewport;
  const InterfaceTransform& pointer = Inside(App()).clientMembers->clientObject->interfaceTransform;

  test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"place\"\n  int 100\n  int 50\n  int 640\n  int 360\n  op @SetViewRect\n"
             "  op @GetWindowSize\n  op @GetViewMargins\n  op @ReturnFromScript\nend\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  // The world's view keeps the whole window: no margins.
  EXPECT_EQ(run.ints, (std::vector<int32_t>{width, height, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>({scale.referenceX, scale.referenceY, scale.referenceWidth, scale.referenceHeight}),
            (std::vector<int32_t>{100, 50, 640, 360}));
  // A separate controller given the same rectangle and window works out the expected layout scale,
  // so the test holds for whatever window size the client was started with.
  InterfaceScaleController expected(nullptr);
  expected.referenceWidth = 640;
  expected.referenceHeight = 360;
  expected.RecomputeFor(static_cast<float>(width), static_cast<float>(height));
  EXPECT_FLOAT_EQ(scale.layoutScale, expected.layoutScale);
  EXPECT_EQ(std::vector<int32_t>({fit.fitX, fit.fitY, fit.fitWidth, fit.fitHeight}),
            (std::vector<int32_t>{100, 50, 640, 360}));
  // The window's centre points at the centre of the fitted rectangle.
  float x = static_cast<float>(width) / 2.0f;
  float y = static_cast<float>(height) / 2.0f;
  // WindowToInterface changes x and y in place. The rectangle's centre is 100 + 640 / 2 = 420
  // across and 50 + 360 / 2 = 230 down; half a unit is allowed for rounding.
  WindowToInterface(pointer, x, y);
  EXPECT_NEAR(x, 100.0f + 320.0f, 0.5f);
  EXPECT_NEAR(y, 50.0f + 180.0f, 0.5f);

  run = test::RunClientScript(App(), "script 1 \"fit\"\n  int 640\n  int 360\n  op @FitViewScale\n"
                                     "  op @ResetViewRect\n  op @GetViewMargins\n  op @ReturnFromScript\nend\n");
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{0, 0, 0, 0}));
  // The smaller of the two ratios is asked for, so that both sides fit: a window of 1024 by 768
  // gives 360 / 768 = 0.46875 against 640 / 1024 = 0.625, and 0.46875 is taken.
  const float asked = std::min(360.0f / static_cast<float>(height), 640.0f / static_cast<float>(width));
  EXPECT_FLOAT_EQ(scale.requestedScale, asked);
  InterfaceScaleController fitted(nullptr);
  fitted.requestedScale = asked;
  fitted.RecomputeFor(static_cast<float>(width), static_cast<float>(height));
  // The scale in use need not equal the one asked for, so it is compared with what a fresh
  // controller makes of the same request and window.
  EXPECT_FLOAT_EQ(scale.scale, fitted.scale);
  // After the reset a reference width of 0 stands for no fixed rectangle, the layout scale is back
  // at 1, the fit is marked unset with -1, and the pointer's mapping has no fixed width.
  EXPECT_EQ(scale.referenceWidth, 0);
  EXPECT_FLOAT_EQ(scale.layoutScale, 1.0f);
  EXPECT_EQ(std::vector<int32_t>({fit.fitX, fit.fitY, fit.fitWidth, fit.fitHeight}),
            (std::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_EQ(pointer.fixedWidth, 0);

  // The later tests see the window as the client started with it.
  scale.requestedScale = 0.0f;
  // Writing the requested scale does not by itself change the scale in use; the recomputation is
  // what makes the restored value count.
  scale.Recompute();
}

TEST_F(HostCensus, TodayIsTheServersDayNumber) {
  const int64_t offset = Inside(App()).signInSession.loginController->account.serverClockOffset;
  // The day is taken before and after the script, and either is accepted, so the test still passes
  // when midnight goes by between the two readings.
  const int32_t before = DayNumber(offset);
  const test::ClientScriptRun run =
      test::RunClientScript(App(), "script 1 \"today\"\n  op @GetCurrentDayNumber\n  op @ReturnFromScript\nend\n");
  const int32_t after = DayNumber(offset);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  ASSERT_EQ(run.ints.size(), 1u);
  EXPECT_TRUE(run.ints[0] == before || run.ints[0] == after) << run.ints[0];
  // The goal and task queries count their days from the same clock.
  const int32_t queried = QueryToday();
  // DayNumber is asked again here because the day may also have changed since the script's own
  // check.
  EXPECT_TRUE(queried == before || queried == DayNumber(offset)) << queried;
  // The local servers keep this computer's time: today is today here too.
  EXPECT_GE(run.ints[0], DayNumber(0) - 1);
  // One day either way is allowed, since the server's offset can put the two clocks on different
  // sides of midnight.
  EXPECT_LE(run.ints[0], DayNumber(0) + 1);
  EXPECT_GT(run.ints[0], 0);
}

// Fonts still loading: a script that measures text waits for them.
class LoadingFonts final : public ScriptFontSource {
 public:
  // Answers Pending for whatever font is asked for and clears the caller's pointer, so a script op
  // that needs a font can never go on while this source is installed.
  FontLookup GetFont(int32_t, const ScriptFont*& font) override {
    font = nullptr;
    return FontLookup::Pending;
  }
};

// While the client's runner keeps a script suspended, the server's packets
// stay unread (they would change what the script reads when it resumes);
// once it has ended they are read.
TEST_F(HostCensus, ASuspendedScriptHoldsTheServersPacketsBack) {
  ScriptRunner& runner = *Members().scriptRunner;
  ScriptContext& context = runner.Context();
  // The client's own font source is kept so that it can be put back. The replacement lives on this
  // test's stack and must be out of the context before the test ends.
  ScriptFontSource* fonts = context.fonts;
  LoadingFonts loading;
  context.fonts = &loading;
  const test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"wait\"\n  int 0\n  op @GetFontMetrics\n  op @ReturnFromScript\nend\n");
  // GetFontMetrics cannot finish while its font is pending, so the run ends suspended and the
  // runner keeps the script for a later try.
  EXPECT_EQ(run.status, ScriptStatus::Suspend);
  EXPECT_TRUE(Inside(App()).protocolHost.ScriptsWaiting());
  // Skill update of skill 1 (id byte 255): level byte 5, experience 0x4321.
  const GameState& state = Inside(App()).gameProtocol.protocolClient->gameState;
  ASSERT_TRUE(Client().ServerSends("41:85000043" "21ff"));
  Connection& game = *Inside(App()).signInSession.gameConnection;
  // The wait is for the bytes to be available in the connection. This shows that the packet has
  // arrived and was left there, as opposed to not having come yet.
  const bool arrived = Client().RunUntil([&] { return game.Available() >= 7; }, 60);
  // The size is tested first because entry 1 may not exist yet, and a missing entry counts as
  // unread too.
  const bool unread = state.skills.entries.size() < 2 || state.skills.entries[1].experience != 0x4321u;
  // The real fonts go back before the first assertion that could leave the test. They are also
  // what lets the suspended script finish in the wait that follows.
  context.fonts = fonts;
  ASSERT_TRUE(arrived) << "the packet waits in the connection";
  EXPECT_TRUE(unread);
  ASSERT_TRUE(Client().RunUntil([&] { return !Inside(App()).protocolHost.ScriptsWaiting(); }, 30))
      << "the script ended";
  // With no script waiting, the held packet is read on a later run of the client, and the new
  // experience shows that it was delayed, not dropped.
  EXPECT_TRUE(Client().RunUntil(
      [&] { return state.skills.entries.size() >= 2 && state.skills.entries[1].experience == 0x4321u; }, 60));
}

}  // namespace
}  // namespace hlx
