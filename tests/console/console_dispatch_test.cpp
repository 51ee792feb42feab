/*
 * Follows lines through the console: typing, queueing, running from scripts, recording in the
 * history and completing. Queued lines wait for Tick, which handles one line per call, so the tick
 * counts in the tests are exact steps. An include puts its script's lines ahead of those already
 * waiting, and a pause holds the whole queue. ExecuteLine runs a line at once without the queue,
 * which suits tests that need no ticks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/DebugWidgets.h"
#include "console/GameDeveloperConsole.h"
#include "settings/ConsoleHistory.h"
#include "settings/SettingsStore.h"
#include "tests/console/ConsoleTestHost.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

struct DispatchTest : ::testing::Test {
  DispatchTest() {
    console.open = true;
    console.swallowNextText = false;
    // The process id keeps test processes running side by side out of each other's folder; the
    // destructor removes it with its content.
    folder = std::filesystem::temp_directory_path() / ("console_scripts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~DispatchTest() override { std::filesystem::remove_all(folder); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (folder / name).string();
    // Binary mode keeps "\r\n" and the byte counts exactly as given, which the size test relies
    // on. The unnamed stream closes at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) console.Tick();
  }
  std::string Newest() const { return console.Output().empty() ? "" : console.Output().front().text; }
  test::ConsoleTestHost host;
  GameDeveloperConsole console{host};
  std::filesystem::path folder;
  std::vector<std::string> ran;
};

TEST_F(DispatchTest, RegistryKeepsOneEntryPerNameAndMatchesCase) {
  console.Register("zeta", [&](const std::vector<std::string>&) { ran.push_back("zeta1"); });
  console.Register("alpha", [&](const std::vector<std::string>& a) { ran.push_back("alpha" + std::to_string(a.size())); });
  console.Register("zeta", [&](const std::vector<std::string>&) { ran.push_back("zeta2"); });
  ASSERT_EQ(console.registry.entries.size(), 2u);
  // Entries are kept sorted by name: alpha comes first although zeta was registered before it. The
  // second zeta replaced the handler of the first.
  EXPECT_EQ(console.registry.entries[0].name, "alpha");
  console.ExecuteLine("zeta", false, nullptr, -1);
  console.ExecuteLine("alpha 1 2", false, nullptr, -1);
  // Handlers get the arguments without the command's name, so "alpha 1 2" counts 2.
  EXPECT_EQ(ran, (std::vector<std::string>{"zeta2", "alpha2"}));
  console.ExecuteLine("Zeta", false, nullptr, -1);
  EXPECT_EQ(Newest(), "Unknown developer command: Zeta");
  EXPECT_EQ(console.Output().front().level, 4);
  host.language = 4;
  console.ExecuteLine("Zeta", false, nullptr, -1);
  EXPECT_EQ(Newest(), "Zeta");
  host.language = 0;
  // A name with a null handler is still registered, so running it reports an execution error and
  // not an unknown command.
  console.Register("empty", nullptr);
  console.ExecuteLine("empty", false, nullptr, -1);
  EXPECT_EQ(Newest(), "There was an error executing the command.empty");
  // With a fallback, unknown lines go there and nothing is printed.
  std::vector<std::string> fell;
  console.SetFallbackHandler([&](const std::string& line, bool, bool) { fell.push_back(line); });
  const size_t printed = console.Output().size();
  console.ExecuteLine("Zeta x", false, nullptr, -1);
  EXPECT_EQ(fell, (std::vector<std::string>{"Zeta x"}));
  EXPECT_EQ(console.Output().size(), printed);
}

TEST_F(DispatchTest, EnterQueuesAndTheTickRunsEchoRecordsAndExecutes) {
  console.Register("say", [&](const std::vector<std::string>& a) { ran.push_back(a.empty() ? "" : a[0]); });
  // The cast keeps a character above 127 from turning negative where char is signed.
  for (char c : std::string("say hi")) console.OnTextInput(static_cast<unsigned char>(c));
  console.OnKeyDown(kKeyEnter);
  // Enter empties the input at once, but the command has to wait for the tick.
  EXPECT_TRUE(console.input.text.empty());
  Tick();
  EXPECT_EQ(ran, (std::vector<std::string>{"hi"}));
  EXPECT_EQ(console.Output().front().text, "say hi");
  EXPECT_EQ(console.Output().front().level, 5);
  EXPECT_EQ(console.history.entries.back(), "say hi");
  EXPECT_TRUE(console.historyChanged);
  // A line of spaces queues an empty line that does nothing.
  const size_t printed = console.Output().size();
  console.QueueLine("   ", "", -1);
  Tick();
  EXPECT_EQ(console.Output().size(), printed);
}

TEST_F(DispatchTest, PauseHoldsEveryLaterLine) {
  console.Register("A", [&](const std::vector<std::string>&) { ran.push_back("A"); });
  console.Register("B", [&](const std::vector<std::string>&) { ran.push_back("B"); });
  const std::string path = Write("pause.txt", "pause 2\nA\n\nB\n");
  console.QueueLine("include " + path, "", -1);
  Tick();  // the include
  Tick();  // the pause
  console.QueueLine("A", "", -1);  // typed meanwhile
  host.now += 1999;
  // The clock stands one millisecond before the end of the pause, so even three ticks must run
  // nothing.
  Tick(3);
  EXPECT_TRUE(ran.empty());
  host.now += 1;
  Tick();
  EXPECT_EQ(ran, (std::vector<std::string>{"A"}));
  Tick(2);
  // Two ticks are enough for B and the typed A, so the blank line in the script took none. The
  // typed A comes last because the script's lines were ahead of it.
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "A"}));
  // Whole seconds from 1 to 59 are taken, and no argument means 5. A value outside that range, a
  // word or a capital P sets no wait.
  struct Case {
    const char* line;
    uint64_t wait;
  } cases[] = {{"pause", 5000}, {"pause 0", 0}, {"pause 60", 0}, {"pause word", 0}, {"pause 59", 59000}, {"Pause 3", 0}};
  for (const Case& c : cases) {
    // Clears the wait left by the row before; otherwise the next line would be held and never
    // reach its check.
    console.resumeTime = 0;
    console.QueueLine(c.line, "", -1);
    Tick();
    EXPECT_EQ(console.resumeTime, c.wait ? host.now + c.wait : 0u) << c.line;
  }
}

TEST_F(DispatchTest, ScriptsRunFirstReportTheirLinesAndAreBounded) {
  console.Register("A", [&](const std::vector<std::string>&) { ran.push_back("A"); });
  const std::string inner = Write("inner.txt", "A\n");
  const std::string outer = Write("outer.txt", "A\r\ninclude inner.txt\r\nnosuch\r\n");
  console.QueueLine("include " + outer, "", -1);
  console.QueueLine("A", "", -1);
  // One tick for each line: include outer, A, include inner, the inner A, nosuch, and the A queued
  // from outside.
  Tick(6);
  // The include inside the script runs before the lines after it; the
  // relative name was found in the folder of the first script.
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "A", "A"}));
  // The 3 is the line's place in outer.txt itself; the lines brought in by the nested include do
  // not shift it.
  EXPECT_EQ(console.Output()[1].text, outer + "(3): Unknown developer command: nosuch");
  // Read-only files run too: scripts are never opened for writing.
  const std::string locked = Write("locked.txt", "A\n");
  ::chmod(locked.c_str(), 0444);
  ran.clear();
  console.QueueLine("include " + locked, "", -1);
  Tick(2);
  EXPECT_EQ(ran.size(), 1u);
  // Size bounds: exactly 1 MiB runs, one byte more is ignored without a word.
  std::string big(DeveloperConsole::kMaxScriptBytes, ' ');
  // Swaps two spaces for two characters, so the size stays exactly at the limit while the file
  // gains a command to run.
  big.replace(0, 2, "A\n");
  const std::string fits = Write("fits.txt", big);
  const std::string over = Write("over.txt", big + " ");
  ran.clear();
  const size_t printed = console.Output().size();
  console.QueueLine("include " + over, "", -1);
  Tick(2);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(console.Output().size(), printed);
  console.QueueLine("include " + fits, "", -1);
  Tick(3);  // the include, "A" and the line of spaces after it
  EXPECT_EQ(ran.size(), 1u);
  // A missing file is reported.
  console.QueueLine("include /nonexistent/file.txt", "", -1);
  Tick();
  EXPECT_EQ(Newest(), "Error reading /nonexistent/file.txt: No such file or directory");
  // A script that includes itself stops at the nesting bound.
  const std::string self = Write("self.txt", "include " + (folder / "self.txt").string() + "\n");
  console.QueueLine("include " + self, "", -1);
  // Each nested include takes a tick of its own, so the count must exceed the nesting bound for
  // the refusal to be reached. The empty queue then shows that the chain really ended.
  Tick(DeveloperConsole::kMaxIncludeDepth + 2);
  EXPECT_TRUE(console.Pending().empty());
  EXPECT_NE(Newest().find("includes nest deeper"), std::string::npos);
}

TEST_F(DispatchTest, HistorySavedWithoutLoginLinesAndReadBack) {
  test::TempHome home;
  {
    SettingsStore node;
    node.Init("Tamberlot", SettingsStore::kUserKind, kConsoleHistoryTable);
    for (int i = 0; i < 150; ++i) {
      console.history.Add(i % 5 < 2 ? "dl user" + std::to_string(i) + " pw" : "cmd" + std::to_string(i));
    }
    console.SaveHistory(node);
    EXPECT_FALSE(console.historyChanged);
  }
  // The first store has gone out of scope, so the lines are read back through a new one.
  SettingsStore node;
  node.Init("Tamberlot", SettingsStore::kUserKind, kConsoleHistoryTable);
  const std::vector<std::string> lines = ReadConsoleHistory(node);
  ASSERT_EQ(lines.size(), 90u);
  EXPECT_EQ(lines.back(), "cmd149");
  for (const auto& line : lines) EXPECT_EQ(line.find("dl "), std::string::npos) << line;
  // The masked lines stay recallable in this run.
  EXPECT_EQ(console.history.entries.size(), 150u);
}

TEST_F(DispatchTest, CompletionExtendsToTheCommonPrefixAndListsTheMatches) {
  host.state = 10;
  // Builds the command tables for state 10, without which there would be no names to complete.
  console.OnClientStateChange(0, 10);
  for (char c : std::string("displayf")) console.OnTextInput(static_cast<unsigned char>(c));
  console.OnKeyDown(kKeyTab);
  Tick();
  // The three matches share "displayfps", which is longer than what was typed, so the input grows
  // to that and the list stays open for the choice.
  EXPECT_EQ(console.input.text, "displayfps");
  ASSERT_TRUE(console.matchesList);
  EXPECT_EQ(console.matchesList->items,
            (std::vector<std::string>{"displayfps", "displayfpsfull", "displayfpssmall"}));
  // Enter in the list takes the selected name and a space.
  console.OnKeyDown(kKeyDown);  // nothing was selected: the first row
  // The first Down selected row 0, displayfps; this one moves to row 1, displayfpsfull, which
  // Enter then takes.
  console.OnKeyDown(kKeyDown);
  console.OnKeyDown(kKeyEnter);
  EXPECT_EQ(console.input.text, "displayfpsfull ");
  EXPECT_FALSE(console.matches);
  // One match is taken at once; a cursor in the arguments collects nothing.
  console.input.SetText("cl");
  console.input.cursor = 2;
  console.Complete();
  EXPECT_EQ(console.input.text, "cls");
  console.input.SetText("cls x");
  // Position 5 is behind the space, among the arguments, where command names are not completed.
  console.input.cursor = 5;
  console.Complete();
  EXPECT_EQ(console.input.text, "cls x");
  EXPECT_FALSE(console.matches);
}

}  // namespace
}  // namespace hlx
