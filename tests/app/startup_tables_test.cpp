/*
 * Checks the start-up tables and the three texts that select from them: the locale name, the
 * launcher's argument list and the downloaded launcher configuration. Locale and arguments end in
 * pointers or references to rows of constant tables, which are compared by address. The
 * configuration parser sorts its lines into messages, parameters and others, and the tests read
 * these maps back through a small helper. Parameter and configuration objects are read into more
 * than once, to show what a second read clears and what it keeps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/boot/LanguageTables.h"
#include "app/boot/LauncherConfig.h"
#include "app/boot/LauncherParameters.h"

namespace hlx {
namespace {

// The part before the dot has to match an offered name exactly, including case. "pt.UTF-8" leaves
// "pt" and finds row 3, while "de_DE.UTF-8" leaves "de_DE", which matches nothing and falls back
// to row 0.
TEST(StartupLanguageTable, LocaleChoosesOfferedLanguage) {
  struct Case {
    const char* lang;  // null: unset
    int32_t id;
  } cases[] = {{nullptr, 0},  {"C", 0},         {"POSIX", 0}, {"en_US.UTF-8", 0}, {"de_DE", 0},
               {"de_DE.UTF-8", 0}, {"de", 1},   {"fr", 2},    {"pt", 3},          {"pt.UTF-8", 3},
               {"nl", 0},     {"es", 0},        {"es-mx", 0}, {".de", 0},         {"DE", 0}};
  for (const Case& c : cases) {
    const DisplayLanguage& row = LanguageFromLocale(c.lang);
    EXPECT_EQ(row.Id, c.id) << (c.lang ? c.lang : "(unset)");
    EXPECT_EQ(&row, &kDisplayLanguages[c.id]) << "rows are compared by identity";
  }
}

TEST(StartupLanguageTable, RowsByLauncherValue) {
  EXPECT_EQ(LanguageByValue(6), &kDisplayLanguages[6]);
  EXPECT_EQ(LanguageByValue(7), nullptr);
  EXPECT_EQ(LanguageByValue(-1), nullptr);
  EXPECT_EQ(EnvironmentByValue(10)->value, 10);
  // A found row need not carry the value asked for: 8 answers a row whose own value is -1, whereas
  // 11 answers no row.
  EXPECT_EQ(EnvironmentByValue(8)->value, -1);
  EXPECT_EQ(EnvironmentByValue(11), nullptr);
  EXPECT_EQ(GameByValue(4)->Key, std::string("sketchpad"));
  EXPECT_EQ(GameByValue(5), nullptr);
  EXPECT_STREQ(kGames[0].Title, "Tamberlot");
  EXPECT_EQ(kDisplayLanguages[4].Environment, &kServerEnvironments[3]);
}

ArgumentList Args(std::vector<std::string> texts) { return ArgumentList{std::move(texts)}; }

// After the program name the arguments are key and value pairs. Keys 27 and 35 are required; 6, 25
// and 5 may be absent, but when present must select an existing language, environment or game. The
// cases take the last accepted value and the one after it, such as 6 and 7 for the language.
TEST(StartupLauncherParameters, CompletenessAndRowReferences) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool complete;
  } cases[] = {
      {"minimal", {"exe", "27", "1", "35", "host"}, true},
      {"no endpoint", {"exe", "35", "host"}, false},
      {"no address", {"exe", "27", "1"}, false},
      {"language 7", {"exe", "27", "1", "35", "host", "6", "7"}, false},
      {"language -1", {"exe", "27", "1", "35", "host", "6", "-1"}, false},
      {"language 6", {"exe", "27", "1", "35", "host", "6", "6"}, true},
      {"environment 11", {"exe", "27", "1", "35", "host", "25", "11"}, false},
      {"environment 10", {"exe", "27", "1", "35", "host", "25", "10"}, true},
      {"game 5", {"exe", "27", "1", "35", "host", "5", "5"}, false},
      {"game 4", {"exe", "27", "1", "35", "host", "5", "4"}, true},
      {"too short", {"exe", "27"}, false},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the complete flag cannot come from the case before.
    LauncherParameters parameters;
    EXPECT_EQ(ReadLauncherParameters(parameters, Args(c.texts)), c.complete) << c.name;
    EXPECT_EQ(parameters.complete, c.complete) << c.name;
  }
  LauncherParameters parameters;
  ASSERT_TRUE(ReadLauncherParameters(parameters, Args({"exe", "27", "1", "35", "host"})));
  // The optional keys are absent here, and each reference falls back to row 0 of its table.
  EXPECT_EQ(parameters.Language(), &kDisplayLanguages[0]);
  EXPECT_EQ(parameters.Environment(), &kServerEnvironments[0]);
  EXPECT_EQ(parameters.Game(), &kGames[0]);
}

TEST(StartupLauncherParameters, ValuesAndKeys) {
  LauncherParameters parameters;
  // The last argument, 57, is a key without a value. The launcher's value is read as hexadecimal,
  // so "ff" becomes 255, and the https flag comes from the start of the address under key 35.
  ReadLauncherParameters(parameters, Args({"exe", "27", "12x", "27", "99", "8", "true", "12", "True", "35",
                                           "https://h", "launcher", "ff", "xxx", "1", "3", "b-host", "57"}));
  EXPECT_EQ(parameters.Int(27), 12) << "first duplicate wins, leading digits";
  EXPECT_TRUE(parameters.Bool(8));
  EXPECT_FALSE(parameters.Bool(12)) << "only lower-case true";
  EXPECT_EQ(parameters.Text(3), "b-host");
  EXPECT_EQ(parameters.Int(57), 0) << "a key in the last position has no value";
  EXPECT_EQ(parameters.launcherId, 255u);
  EXPECT_TRUE(parameters.xxx);
  EXPECT_TRUE(parameters.https);
  // A second read overwrites every member; absent keys give the empty values.
  ReadLauncherParameters(parameters, Args({"exe", "35", "http://h", "xxx", "0"}));
  EXPECT_EQ(parameters.Int(27), 0);
  EXPECT_EQ(parameters.Text(3), "");
  EXPECT_FALSE(parameters.https);
  EXPECT_FALSE(parameters.xxx);
  EXPECT_EQ(parameters.launcherId, 255u) << "kept when the key is absent";
  // A launcher may append its pair after the address argument.
  ReadLauncherParameters(parameters, Args({"exe", "tb-launch://h/p", "launcher", "1a"}));
  // The address argument takes one place instead of two, so the pair starts at index 2.
  // Hexadecimal 1a is 26.
  EXPECT_EQ(parameters.launcherId, 0x1au);
}

// Gives absent keys a text of their own, so that a missing entry cannot be mistaken for an empty
// value.
std::string Value(StringHashMap& map, const char* key) {
  const String* value = FindConfigValue(map, key);
  return value ? std::string(value->View()) : std::string("<absent>");
}

// Hands over the size explicitly, so a zero byte inside the text does not end it early.
void Parse(LauncherConfig& config, const std::string& text) {
  ParseLauncherConfig(config, reinterpret_cast<const uint8_t*>(text.data()), text.size(), std::string());
}

TEST(StartupLauncherConfig, LineForms) {
  LauncherConfig config;
  // The text mixes all the line ends: carriage return with line feed, either one alone, and the
  // end of the text. Only the first equals sign after the key splits, so the codebase value keeps
  // its own "=c".
  Parse(config,
        "msg=hello=a\\nb\r\n"
        "param=19=x\\ny\n"
        "# param=1=comment\n"
        "// param=2=comment\n"
        "codebase=http://a/b=c\n"
        "msg==empty key\r"
        "noequals\n"
        "param=27=1\n"
        "param=27=2\n"
        "server_version=917abc");
  // A backslash followed by n becomes a line feed in messages, but stays two characters in
  // parameters, as key 19 shows.
  EXPECT_EQ(Value(config.messages, "hello"), "a\nb");
  EXPECT_EQ(Value(config.messages, ""), "empty key");
  EXPECT_EQ(Value(config.parameters, "19"), "x\\ny");
  EXPECT_EQ(Value(config.parameters, "27"), "2") << "a repeated key replaces the value";
  EXPECT_EQ(Value(config.parameters, "1"), "<absent>");
  EXPECT_EQ(Value(config.parameters, "2"), "<absent>");
  EXPECT_EQ(Value(config.others, "codebase"), "http://a/b=c");
  EXPECT_EQ(Value(config.others, "noequals"), "<absent>");
  // The two entries are codebase and server_version; a line without an equals sign adds none.
  EXPECT_EQ(config.others.Size(), 2u);
  EXPECT_EQ(config.GetServerVersion(), 917);
  EXPECT_FALSE(config.IsOutOfDate());
}

TEST(StartupLauncherConfig, ExtraFileFollowsTheDownload) {
  const std::string path = ::testing::TempDir() + "startup_extra.cfg";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the parser opens it.
  std::ofstream(path) << "param=3=extra\nserver_version=5";
  LauncherConfig config;
  // Has no line end of its own. Without a separator the value of key 2 would run on into the extra
  // file as "xparam=3=extra".
  const std::string text = "param=2=x";
  ParseLauncherConfig(config, reinterpret_cast<const uint8_t*>(text.data()), text.size(), path);
  EXPECT_EQ(Value(config.parameters, "2"), "x") << "a line feed separates the two texts";
  EXPECT_EQ(Value(config.parameters, "3"), "extra");
  EXPECT_EQ(config.GetServerVersion(), 5);
  ParseLauncherConfig(config, reinterpret_cast<const uint8_t*>(text.data()), text.size(), path + ".missing");
  EXPECT_EQ(Value(config.parameters, "3"), "<absent>") << "the maps start empty; a missing file adds nothing";
  std::remove(path.c_str());
}

// Only a version above 917 counts as out of date. A missing version reads as 0 and does not.
TEST(StartupLauncherConfig, ServerVersionAndCharacterSet) {
  struct Case {
    const char* text;
    int32_t version;
    bool outOfDate;
  } cases[] = {{"server_version=918", 918, true}, {"server_version=917", 917, false},
               {"server_version=0", 0, false},    {"x=1", 0, false}};
  for (const Case& c : cases) {
    LauncherConfig config;
    Parse(config, c.text);
    EXPECT_EQ(config.GetServerVersion(), c.version) << c.text;
    EXPECT_EQ(config.IsOutOfDate(), c.outOfDate) << c.text;
  }
  LauncherConfig config;
  // The count of 9 covers "msg=k=" and three bytes above 0x7F. The zero byte is added separately
  // and is dropped from the result, and the rest is converted from Windows-1252 to UTF-8: 0x80
  // becomes the euro sign, while 0x81, which has no character there, becomes U+0081.
  const std::string bytes = std::string("msg=k=\x80\xE9\x81", 9) + std::string(1, '\0') + "!";
  Parse(config, bytes);
  EXPECT_EQ(Value(config.messages, "k"), "\xE2\x82\xAC\xC3\xA9\xC2\x81!");
}

}  // namespace
}  // namespace hlx
