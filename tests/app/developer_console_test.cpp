// The developer console in the booted client: made at its boot stage, opened
// by the console key through the input sink, fed typed keys, its command
// tables following the client state, a line run by the game tick, Tab
// completion, and its history kept in the settings store across runs.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ClientApplication.h"
#include "app/ClientConsole.h"
#include "app/boot/StartupRecord.h"
#include "app/input/InputSink.h"
#include "core/threads/WorkerRegistry.h"
#include "settings/ConsoleHistory.h"
#include "settings/SettingsStore.h"
#include "tests/app/ManualClock.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

std::vector<std::string> Pairs() {
  return {"27", "1", "35", "http://127.0.0.1:1/", "25", "4", "29", "abcde", "41", "9", "42", "9"};
}

LauncherParameters Parameters(std::vector<std::string> pairs) {
  ArgumentList list;
  list.texts.push_back("exe");
  for (std::string& text : pairs) list.texts.push_back(std::move(text));
  LauncherParameters parameters;
  ReadLauncherParameters(parameters, list);
  return parameters;
}

class DeveloperConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override {
    WorkerRegistry::Get().StopAll();
    app.reset();
    SDL_Quit();
  }
  void Boot() {
    app = std::make_unique<ClientApplication>(clock);
    app->bootDriver->parameters = Parameters(Pairs());
    ASSERT_TRUE(app->StagedBoot());
    ASSERT_TRUE(app->developerConsole);
  }
  void Type(const std::string& text) {
    for (char c : text) app->inputSink.OnTextInput(static_cast<unsigned char>(c));
  }
  void Key(int32_t key) {
    app->inputSink.OnKeyDown(key);
    app->inputSink.OnKeyUp(key);
  }
  // Alt and the console key, as the event loop hands them over.
  void ConsoleKey() {
    GlobalList::Set(SDLK_LALT, true);
    app->inputSink.OnKeyDown(kConsoleKeyCode);
    app->inputSink.OnKeyUp(kConsoleKeyCode);
    GlobalList::Set(SDLK_LALT, false);
    app->DrainMainThreadQueue();
  }

  test::TempHome home;
  ManualClock clock;
  std::unique_ptr<ClientApplication> app;
};

TEST_F(DeveloperConsoleTest, OpensWithItsKeyRunsACommandCompletesAndKeepsItsHistory) {
  Boot();
  GameDeveloperConsole& console = app->developerConsole->console;
  EXPECT_EQ(console.title.rfind("Build: 917:1/", 0), 0u);
  const auto& observers = app->clientState.Observers();
  EXPECT_EQ(std::count(observers.begin(), observers.end(), app->developerConsole.get()), 1);
  if (app->protocolClient) EXPECT_EQ(app->protocolClient->gameState.console, app->developerConsole.get());

  // The login screen's command tables.
  app->SetClientState(10);
  EXPECT_NE(console.registry.Find("displayfps"), nullptr);
  EXPECT_NE(console.registry.Find("setlobby"), nullptr) << "a local deployment has the login commands";

  // Closed, typed keys pass by; the console key opens it.
  Type("x");
  EXPECT_FALSE(console.IsOpen());
  ConsoleKey();
  ASSERT_TRUE(console.IsOpen());
  EXPECT_EQ(console.Output().front().text.rfind("This is the developer console.", 0), 0u);
  Type("cls");
  EXPECT_EQ(console.input.text, "cls");
  Key(SDLK_RETURN);
  EXPECT_TRUE(console.input.text.empty());
  app->developerConsole->Tick();
  EXPECT_TRUE(console.Output().empty()) << "cls ran";

  Type("displayf");
  Key(SDLK_TAB);
  app->developerConsole->Tick();
  EXPECT_EQ(console.input.text, "displayfps");
  ASSERT_TRUE(console.matches);
  Key(SDLK_ESCAPE);
  EXPECT_FALSE(console.matches);

  // Closing saves the history into the console's settings node.
  ConsoleKey();
  EXPECT_FALSE(console.IsOpen());
  EXPECT_FALSE(console.historyChanged);
  const std::string game = app->startupRecord->game->Title;
  WorkerRegistry::Get().StopAll();
  app.reset();

  SettingsStore node;
  node.Init(game, SettingsStore::kUserKind, kConsoleHistoryTable);
  EXPECT_EQ(ReadConsoleHistory(node), std::vector<std::string>{"cls"});

  // The next run reads it when the console first opens.
  Boot();
  ConsoleKey();
  EXPECT_EQ(app->developerConsole->console.history.entries, std::vector<std::string>{"cls"});
}

TEST_F(DeveloperConsoleTest, ServerCommandsRunOnlyFromTheAllowList) {
  Boot();
  app->SetClientState(10);
  ClientConsole& client = *app->developerConsole;
  client.ExecuteCommand(String(std::string_view("env-getvar HOME")));
  client.ExecuteCommand(String(std::string_view("include /etc/passwd")));
  EXPECT_EQ(client.console.refusedServerLines, 2u);
  EXPECT_TRUE(client.console.Output().empty());
  client.ExecuteCommand(String(std::string_view("displayfps")));
  EXPECT_EQ(client.overlays->visible, 1);
}

}  // namespace
}  // namespace hlx
