/*
 * Checks GraphicsSettings against a test renderer host and feature set, with its rows kept in a
 * store under a temporary home folder. A test sets device capabilities or seeds rows first, then
 * creates the settings, changes values and looks at the resulting values, the state of the host
 * and features, the stored rows or the login block. Loading finishes only while the test pumps, so
 * tests that depend on loaded values wait for it, and tests of ranges alone do not. Tests that
 * read stored rows directly let the settings object go out of scope first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string_view>
#include <memory>

#include "settings/GraphicsSettings.h"
#include "tests/support/StoreTestSupport.h"
#include "tests/support/TestGraphicsHost.h"

namespace hlx {
namespace {

using Id = GraphicsSettingId;
// Stored spells the same name out in its path, so the two must change together.
constexpr const char* kGameFolder = "Tamberlot";

// googletest builds a new fixture for each test, so capability changes and recorded renderer state
// do not carry over. The settings are locals of the tests and therefore end before the host and
// features they were given.
class GraphicsSettingsTest : public ::testing::Test {
 protected:
  std::unique_ptr<GraphicsSettings> Make(bool reset = false, bool holdS = false) {
    // The key callback answers true for key 115 alone, and only with holdS; every other key counts
    // as released. The settings come back without waiting for their store.
    auto settings = std::make_unique<GraphicsSettings>(kGameFolder, host, features, reset,
                                                       [holdS](int key) { return holdS && key == 115; });
    return settings;
  }
  std::unique_ptr<GraphicsSettings> MakeLoaded(bool reset = false, bool holdS = false) {
    auto settings = Make(reset, holdS);
    // This function returns a value, so it cannot use ASSERT_TRUE; a load that does not finish is
    // recorded as a failure and the test goes on with unloaded settings.
    EXPECT_TRUE(test::PumpUntil([&] { return settings->Loaded(); }));
    return settings;
  }
  // Call this before Make or MakeLoaded, so that the rows are there when the settings load. The
  // seeding store ends with this function.
  void Seed(const std::vector<std::pair<const char*, int>>& rows) {
    SettingsStore seed;
    seed.Init(kGameFolder, SettingsStore::kUserKind, "Config");
    for (const auto& [name, value] : rows) seed.SetInt(name, value);
  }
  std::string Stored(const char* key) {
    // Reads the database file itself, so the answer does not depend on SettingsStore. A key
    // without a row gives an empty text, which SettingsNeverLoadedAreNeverSaved relies on.
    return test::RawQueryText(home.Base() + "/Tamberlot/Settings.vcache",
                              std::string("SELECT DATA FROM Config WHERE KEY='") + key + "'");
  }

  test::TempHome home;
  test::TestGraphicsHost host;
  test::TestFeatureSet features;
};

TEST_F(GraphicsSettingsTest, FeatureLevelTwoFixesItsSettingsAtZero) {
  // The capabilities must be in place before Make, because the maximums are checked on the new
  // object without any load.
  host.caps.featureLevel = 2;
  auto settings = Make();
  for (Id id : {Id::AntialiasingMode, Id::LightingQuality, Id::Reflections, Id::Texturing, Id::SmoothClipFade,
                Id::CanopyCutout}) {
    const Setting& s = settings->Get(id);
    EXPECT_EQ(s.Maximum(), 0) << s.Name();
    EXPECT_FALSE(s.IsAdjustable(&host)) << s.Name();
  }
}

TEST_F(GraphicsSettingsTest, SwapControlDecidesTheVSyncRange) {
  struct Case {
    bool control, tear;
    int low, high;
  } cases[] = {{false, false, 0, 0}, {true, false, 0, 3}, {true, true, -1, 3}};
  // Each case needs new settings for its capabilities. Without swap control the range is 0..0,
  // with it 0..3, and tear control moves only the low end, to -1.
  for (const Case& c : cases) {
    host.caps.hasSwapControl = c.control;
    host.caps.hasSwapControlTear = c.tear;
    auto settings = Make();
    EXPECT_EQ(settings->Get(Id::VSync).Minimum(), c.low);
    EXPECT_EQ(settings->Get(Id::VSync).Maximum(), c.high);
  }
}

TEST_F(GraphicsSettingsTest, TexturingAndGroundBlendingFollowEachOther) {
  auto settings = MakeLoaded();
  // Both start at 0, so the 1 that GroundBlending shows later can only come from setting
  // Texturing. The link works in both directions, and feature 25 goes on and off with the pair.
  settings->Set(Id::Texturing, 0);
  settings->Set(Id::GroundBlending, 0);
  EXPECT_EQ(settings->Value(Id::Texturing), 0);
  settings->Set(Id::Texturing, 1);
  EXPECT_EQ(settings->Value(Id::GroundBlending), 1);
  EXPECT_TRUE(features.IsEnabled(25));
  settings->Set(Id::GroundBlending, 0);
  EXPECT_EQ(settings->Value(Id::Texturing), 0);
  EXPECT_FALSE(features.IsEnabled(25));
  // Both go back to 1 before the guard is set, so a refused 0 can be told from an accepted one. A
  // guard that answers false must stop the change before it reaches Texturing as well.
  settings->Set(Id::GroundBlending, 1);
  settings->Set(Id::Texturing, 1);
  settings->SetGroundBlendingGuard([](int) { return false; });
  settings->Set(Id::GroundBlending, 0);
  EXPECT_EQ(settings->Value(Id::GroundBlending), 1);
  EXPECT_EQ(settings->Value(Id::Texturing), 1);
}

TEST_F(GraphicsSettingsTest, MultisamplingFollowsModeQualityAndDeviceLimit) {
  host.caps.maxColorTextureSamples = 4;
  host.caps.maxDepthTextureSamples = 8;
  auto settings = MakeLoaded();
  // In mode 2 the sample count stops at the smaller device limit: of 4 for colour and 8 for depth,
  // 4 is expected. Mode 1 brings multisampling back to 1 and hands the same quality, 3, to the
  // post-processing pass.
  settings->Set(Id::AntialiasingQuality, 3);
  settings->Set(Id::AntialiasingMode, 2);
  EXPECT_EQ(host.multisample, 4);
  EXPECT_FALSE(host.postAntialiasing);
  settings->Set(Id::AntialiasingMode, 1);
  EXPECT_EQ(host.multisample, 1);
  EXPECT_TRUE(host.postAntialiasing);
  EXPECT_EQ(host.postQuality, 3);
}

TEST_F(GraphicsSettingsTest, DiskCacheSizeAcceptsOnlyItsThreeValues) {
  auto settings = MakeLoaded();
  // Values outside the range move to its nearest end: -5 becomes -3, while 0 and 7 become -1.
  struct Case {
    int assign, want;
  } cases[] = {{-5, -3}, {-3, -3}, {-2, -2}, {-1, -1}, {0, -1}, {7, -1}};
  for (const Case& c : cases) {
    settings->Set(Id::DiskCacheSize, c.assign);
    EXPECT_EQ(settings->Value(Id::DiskCacheSize), c.want) << c.assign;
  }
}

TEST_F(GraphicsSettingsTest, FirstStartLoadsDefaultsAndSavesEveryKey) {
  {
    // The inner scope ends the settings before the rows are read below.
    auto settings = MakeLoaded();
    struct Case {
      Id id;
      int want;
    } cases[] = {{Id::Brightness, 2}, {Id::Reflections, 1}, {Id::ConsoleKeyPress, 0}, {Id::GroundBlending, 1},
                 {Id::GroundDecor, 1}, {Id::MaxForegroundFps, 70}, {Id::VolumeMainMusic, 127},
                 {Id::DiskCacheSize, -2}, {Id::DOF, 1}, {Id::Texturing, 1}, {Id::WindowMode, 2}};
    for (const Case& c : cases) EXPECT_EQ(settings->Value(c.id), c.want) << settings->Get(c.id).Name();
  }
  EXPECT_EQ(Stored("Version"), "8");
  EXPECT_EQ(Stored("Diagnostics"), "0");
  EXPECT_EQ(Stored("VolumeLoginMusic"), "127");
  // A full-screen size that was never set is still saved, as 0.
  EXPECT_EQ(Stored("FullScreenWidth"), "0");
}

// Each seeded value differs from its default, so a reset can be seen. Version 4, for example,
// stores 0 for both GroundBlending and GroundDecor and both come out as 1, while its two console
// key values stay 1. The older the version, the more rows go back to their defaults.
TEST_F(GraphicsSettingsTest, OlderVersionsMigrate) {
  struct Case {
    int version;  // 0: no "Version" row
    int groundBlending, groundDecor, consoleKeyPress, javaStyle, brightness, reflections;
  } cases[] = {
      {8, 0, 0, 1, 1, 4, 3},
      {5, 1, 0, 1, 1, 4, 3},  // stored "GroundBlending" ignored, "GroundDecor" kept
      {4, 1, 1, 1, 1, 4, 3},  // both ignored
      {3, 1, 1, 1, 0, 4, 3},  // "ConsoleKeyPress" kept, "ConsoleKeyJavaStyle" reset
      {0, 1, 1, 0, 0, 2, 1},  // no version counts as 1
  };
  for (const Case& c : cases) {
    // The cases share one home folder, so every checked key is seeded again over what the previous
    // case left. Texturing is 0 to agree with GroundBlending, since setting one of them can change
    // the other.
    std::vector<std::pair<const char*, int>> rows = {{"GroundBlending", 0}, {"GroundDecor", 0},
                                                     {"ConsoleKeyPress", 1}, {"ConsoleKeyJavaStyle", 1},
                                                     {"Brightness", 4}, {"Reflections", 3}, {"Texturing", 0}};
    rows.push_back({"Version", c.version == 0 ? 1 : c.version});
    Seed(rows);
    if (c.version == 0) {
      SettingsStore cleanup;
      cleanup.Init(kGameFolder, SettingsStore::kUserKind, "Config");
      cleanup.WaitLoaded();
      // Drop the row: Flush of a name no longer in the map deletes it.
      auto file = FileSystemSqlStore::Acquire("Settings", FolderKind::User, kGameFolder, true);
      // Removes only the version row, leaving the other seeded rows in place; the case must then
      // give what version 1 would.
      file->SubmitDelete("Config/Version", nullptr, nullptr);
    }
    auto settings = Make();
    // The test body returns nothing, so ASSERT can stop here instead of comparing values that were
    // never loaded.
    ASSERT_TRUE(test::PumpUntil([&] { return settings->Loaded(); }));
    EXPECT_EQ(settings->Value(Id::GroundBlending), c.groundBlending) << c.version;
    EXPECT_EQ(settings->Value(Id::GroundDecor), c.groundDecor) << c.version;
    EXPECT_EQ(settings->Value(Id::ConsoleKeyPress), c.consoleKeyPress) << c.version;
    EXPECT_EQ(settings->Value(Id::ConsoleKeyJavaStyle), c.javaStyle) << c.version;
    EXPECT_EQ(settings->Value(Id::Brightness), c.brightness) << c.version;
    EXPECT_EQ(settings->Value(Id::Reflections), c.reflections) << c.version;
  }
}

TEST_F(GraphicsSettingsTest, HoldingSResetsRenderingButKeepsThePlayersChoices) {
  Seed({{"Version", 8}, {"Bloom", 3}, {"DrawDistance", 3}, {"VolumeSpeech", 10}, {"DiskCacheSize", -3},
        {"RemoveRoof", 0}, {"CustomCursors", 0}, {"EntityHighlights", 0}, {"RichPresence", 0}});
  // The reset argument stays false, so the held key alone has to cause the reset. Bloom and
  // DrawDistance drop from 3 to 1, while the other seeded values stay.
  auto settings = MakeLoaded(false, true);
  EXPECT_EQ(settings->Value(Id::Bloom), 1);
  EXPECT_EQ(settings->Value(Id::DrawDistance), 1);
  EXPECT_EQ(settings->Value(Id::VolumeSpeech), 10);
  EXPECT_EQ(settings->Value(Id::DiskCacheSize), -3);
  EXPECT_EQ(settings->Value(Id::RemoveRoof), 0);
  // This one has no seeded row; its 0 follows from RemoveRoof.
  EXPECT_EQ(settings->Value(Id::RemoveRoofMirror), 0);
  EXPECT_EQ(settings->Value(Id::CustomCursors), 0);
  EXPECT_EQ(settings->Value(Id::EntityHighlights), 0);
  EXPECT_EQ(settings->Value(Id::RichPresence), 0);
}

TEST_F(GraphicsSettingsTest, AutoSetupFromBenchmarkScores) {
  auto settings = MakeLoaded();
  // In these cases a 256 score of 140 gives mode 1 with quality 3, 151 gives mode 2 with quality
  // 0, and 49 gives mode 0. Without a 256 score, a 261 score of 240 also leads to mode 1. Entity
  // highlights come on only where both scores are present.
  struct Case {
    BenchmarkResults results;
    int mode, quality, entityHighlights;
  } cases[] = {
      {{{256, 140}, {261, 100}}, 1, 3, 1},
      {{{256, 151}, {261, 100}}, 2, 0, 1},
      {{{261, 240}}, 1, 3, 0},
      {{{256, 49}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A non-zero start shows that RunAutoSetup itself puts AutoSetup back to 0. The settings
    // object is shared, so each case also has to overwrite what the one before it chose.
    settings->Set(Id::AutoSetup, 4);
    settings->RunAutoSetup(c.results, &host, &features);
    EXPECT_EQ(settings->Value(Id::AntialiasingMode), c.mode);
    EXPECT_EQ(settings->Value(Id::AntialiasingQuality), c.quality);
    EXPECT_EQ(settings->Value(Id::EntityHighlights), c.entityHighlights);
    EXPECT_EQ(settings->Value(Id::AutoSetup), 0);
    EXPECT_EQ(settings->Value(Id::MaxForegroundFps), 70);
    EXPECT_EQ(settings->Value(Id::GroundBlending), 1);
  }
}

TEST_F(GraphicsSettingsTest, StoredValuesSurviveARestart) {
  {
    auto settings = MakeLoaded();
    settings->Set(Id::DrawDistance, 3);
    settings->Set(Id::VolumeMainMusic, 40);
    settings->Set(Id::RemoveRoof, 1);
    settings->SetFullScreenSize(1920, 1080);
  }
  auto settings = MakeLoaded();
  EXPECT_EQ(settings->Value(Id::DrawDistance), 3);
  EXPECT_EQ(settings->Value(Id::VolumeMainMusic), 40);
  // Reading the mirror instead of RemoveRoof also shows that loading passes the stored value on to
  // it.
  EXPECT_EQ(settings->Value(Id::RemoveRoofMirror), 1);
  EXPECT_EQ(settings->FullScreenWidth(), 1920);
  EXPECT_EQ(settings->FullScreenHeight(), 1080);
}

// Every setting the list declares as saved comes back after a restart with
// a value other than its default; a setting the save or the load left out
// would come back at its default.
TEST_F(GraphicsSettingsTest, EverySavedSettingSurvivesARestartWithAChangedValue) {
  struct Declared {
    Id id;
    bool saved;
  };
  // The list is expanded into one row per setting, so a new entry there is tested without a change
  // here. The keeping word is turned into text, and string_view makes the comparison go by
  // characters rather than by pointer.
  const Declared declared[] = {
#define HLX_GRAPHICS_SETTING(id, name, index, low, high, def, kind, keeping, ...) \
  {Id::id, std::string_view(#keeping) != "Mirror"},
#include "settings/GraphicsSettingList.inc"
#undef HLX_GRAPHICS_SETTING
  };
  // Catches a list and a setting count that no longer agree.
  ASSERT_EQ(std::size(declared), static_cast<size_t>(GraphicsSettings::kSettingCount));
  std::map<Id, int> wanted;
  {
    auto settings = MakeLoaded();
    for (const Declared& d : declared) {
      if (!d.saved) continue;
      Setting& s = settings->Get(d.id);
      // With a single possible value there would be nothing but the default to store, and the
      // check after the restart would prove nothing.
      ASSERT_NE(s.Minimum(), s.Maximum()) << s.Name() << ": a capable device leaves it one value";
      // Takes an end of the range that is not the default: a default at the maximum gives the
      // minimum, any other gives the maximum. DiskCacheSize, with -3..-1 and default -2, becomes
      // -1.
      settings->SetForced(d.id, s.GetDefault() == s.Maximum() ? s.Minimum() : s.Maximum());
    }
    // The values are read in a second pass because setting one can change another; wanted must
    // hold what each ended at, not what was asked for.
    for (const Declared& d : declared) {
      if (!d.saved) continue;
      const Setting& s = settings->Get(d.id);
      EXPECT_NE(s.GetValue(), s.GetDefault()) << s.Name();
      wanted[d.id] = s.GetValue();
    }
  }
  auto settings = MakeLoaded();
  for (const auto& [id, value] : wanted) EXPECT_EQ(settings->Value(id), value) << settings->Get(id).Name();
  // The mirror was left out of the table as not saved, so it is compared with its source instead.
  EXPECT_EQ(settings->Value(Id::RemoveRoofMirror), settings->Value(Id::RemoveRoof));
}

TEST_F(GraphicsSettingsTest, SettingsNeverLoadedAreNeverSaved) {
  Seed({{"Version", 8}, {"DrawDistance", 3}});
  { auto settings = Make(); }  // gone before its store answered
  EXPECT_EQ(Stored("DrawDistance"), "3");
  // Bloom was not seeded, so a row here would mean that values from before the load had been
  // written.
  EXPECT_EQ(Stored("Bloom"), "");
}

TEST_F(GraphicsSettingsTest, IndexTableAndAdjustability) {
  auto settings = MakeLoaded();
  EXPECT_STREQ(settings->GetSetting(0)->Name(), "AmbientOcclusion");
  EXPECT_STREQ(settings->GetSetting(28)->Name(), "VSync");
  EXPECT_STREQ(settings->GetSetting(33)->Name(), "RichPresence");
  // Index 33 is the last entry; one past it gives null, and IsAdjustable answers false for it
  // instead of failing.
  EXPECT_EQ(settings->GetSetting(34), nullptr);
  EXPECT_FALSE(settings->IsAdjustable(34, &host));
  // Whether a setting can be adjusted depends on the current value of another: index 3 needs
  // antialiasing switched on, and index 7 needs DrawDistance at 2 rather than 1.
  settings->Set(Id::AntialiasingMode, 0);
  EXPECT_FALSE(settings->IsAdjustable(3, &host));
  settings->Set(Id::AntialiasingMode, 1);
  EXPECT_TRUE(settings->IsAdjustable(3, &host));
  settings->Set(Id::DrawDistance, 1);
  EXPECT_FALSE(settings->IsAdjustable(7, &host));
  settings->Set(Id::DrawDistance, 2);
  EXPECT_TRUE(settings->IsAdjustable(7, &host));
  EXPECT_TRUE(settings->IsAdjustable(30, &host));
}

TEST_F(GraphicsSettingsTest, EachApplyReachesTheRenderer) {
  auto settings = MakeLoaded();
  test::TestGraphicsHost& h = host;
  test::TestFeatureSet& f = features;
  struct Case {
    Id id;
    int value;
    // Called after the value is set; the lambdas hold references to the host and features, so they
    // see the state at that moment.
    std::function<bool()> holds;
    const char* what;
  } cases[] = {
      {Id::AnisotropicFiltering, 3, [&] { return h.anisotropy == 8; }, "anisotropy 8"},
      {Id::LightingQuality, 0, [&] { return f.IsEnabled(48) && !f.IsEnabled(22) && !f.IsEnabled(89); }, "lighting 0"},
      {Id::LightingQuality, 2, [&] { return f.IsEnabled(22) && f.IsEnabled(52) && f.IsEnabled(89); }, "lighting 2"},
      {Id::ShadowQuality, 2,
       [&] { return h.shadowLevel == 2 && f.IsEnabled(32) && !f.IsEnabled(31) && f.IsEnabled(34); }, "shadows 2"},
      {Id::Reflections, 3,
       [&] { return f.IsEnabled(87) && f.IsEnabled(38) && f.IsEnabled(83) && h.passLevels[87] == 1 && h.passLevels[38] == 1; },
       "reflections 3"},
      {Id::Reflections, 0,
       [&] { return !f.IsEnabled(87) && !f.IsEnabled(88) && f.IsEnabled(81) && !f.IsEnabled(83) && h.passLevels[87] == -1; },
       "reflections 0"},
      {Id::VolumetricLighting, 3,
       [&] { return f.IsEnabled(44) && h.volumetricSamples == 32 && h.volumetricLevel == 2; }, "volumetric 3"},
      {Id::Bloom, 2, [&] { return h.bloom && h.bloomFirst == 4; }, "bloom 2"},
      {Id::Bloom, 0, [&] { return !h.bloom && h.bloomFirst == 4; }, "bloom 0 keeps parameters"},
      {Id::GameRenderScale, 150, [&] { return h.renderScale == 1.5f; }, "render scale"},
      {Id::WindowMode, 1, [&] { return h.leftFullScreen > 0; }, "window leaves full screen"},
      {Id::Diagnostics, 1, [&] { return h.diagnostics; }, "diagnostics"},
      {Id::AmbientOcclusion, 2, [&] { return f.IsEnabled(90) && h.aoLevel == 2; }, "ambient occlusion"},
      {Id::Texturing, 0, [&] { return !f.IsEnabled(25) && h.materialMode == 1 && h.materialFormat == 130; },
       "texturing 0"},
      {Id::FlickeringEffects, 0, [&] { return f.IsEnabled(36); }, "flickering off"},
  };
  // All cases run on one settings object, so their order matters: Bloom 0 follows Bloom 2 and must
  // find bloomFirst still at 4.
  for (const Case& c : cases) {
    settings->Set(c.id, c.value);
    EXPECT_TRUE(c.holds()) << c.what;
  }
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST_F(GraphicsSettingsTest, SettingsBlockCarriesTheCurrentValues) {
  auto settings = MakeLoaded();
  // The range is widened so that 300 is accepted. A value above 255 is needed to show both bytes:
  // 300 is 0x012C, expected as 0x01 at offset 37 and 0x2C at offset 38, high byte first.
  settings->Get(Id::MaxForegroundFps).SetRange(0, 1000);
  settings->Set(Id::MaxForegroundFps, 300);
  settings->Set(Id::Bloom, 2);
  settings->Set(Id::Shadows, 1);
  settings->Set(Id::VolumeLoginMusic, 77);
  ByteBuffer block;
  settings->WriteLoginBlock(block);
  // ASSERT stops the test on a block of another size, before the offsets below, up to 58, are read
  // from it.
  ASSERT_EQ(block.Capacity(), 58u);
  EXPECT_EQ(block.Position(), 58u);
  EXPECT_FALSE(block.Failed());
  const uint8_t* b = block.Data();
  // Fixed bytes, one-based offsets as the block is laid out.
  struct Fixed {
    int offset;
    uint8_t value;
  } fixed[] = {{1, 38}, {2, 1}, {3, 0}, {7, 5}, {10, 1}, {13, 2}, {14, 1}, {15, 2}, {17, 3}, {18, 0},
               {19, 2}, {21, 1}, {22, 1}, {23, 0}, {25, 1}, {26, 0}, {27, 1}, {47, 4}, {48, 0}, {58, 1}};
  for (const Fixed& f : fixed) EXPECT_EQ(b[f.offset - 1], f.value) << f.offset;
  EXPECT_EQ(b[5 - 1], 2);    // Bloom
  EXPECT_EQ(b[29 - 1], 1);   // Shadows
  EXPECT_EQ(b[37 - 1], 0x01);
  EXPECT_EQ(b[38 - 1], 0x2C);
  EXPECT_EQ(b[57 - 1], 77);  // VolumeLoginMusic
  // The test does not set this value or the next, so both are compared with what the settings hold
  // now.
  EXPECT_EQ(b[6 - 1], settings->Value(Id::Brightness));
  EXPECT_EQ(b[46 - 1], settings->Value(Id::AutoSetup));
}

}  // namespace
}  // namespace hlx
