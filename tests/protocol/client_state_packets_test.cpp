// The client-state and game-control packets: each decoded from its wire
// form, dropped whole when one byte short, and reaching the client values,
// the protocol's own state or the application's services.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraEffect.h"
#include "camera/CameraSystem.h"
#include "cache/CacheContainer.h"
#include "net/IsaacRandom.h"
#include "protocol/ClientStatePackets.h"
#include "protocol/ServerRequests.h"
#include "scene/camera/CameraAngles.h"
#include "world/update/EnvironmentOverride.h"
#include "tests/protocol/GameStateTestSupport.h"

namespace hlx {
namespace {

using test::GameStateFixture;
using test::kFailed;
using test::kHandled;

// The application's side as the packets see it: what they asked, recorded.
struct RecordingServices final : ClientServiceHost {
  void SetMinimapMode(int32_t m, bool flag) override {
    mode = m;
    interfaceFlag = flag;
  }
  void SetCountdown(int32_t ticks) override { countdown = ticks; }
  CameraSystem* Cameras() override { return cameras; }
  void LeaveWorld(int32_t reason, bool forget) override { left.push_back({reason, forget}); }
  void ResetClient() override { ++resets; }
  int32_t AverageFrameRate() override { return frameRate; }
  float CurrentFrameRate() override { return static_cast<float>(frameRate); }
  // Answers false with the position zeroed, so these tests run without a sound listener.
  bool SoundListener(int32_t& x, int32_t& height, int32_t& y, int32_t& level) override {
    x = height = y = level = 0;
    return false;
  }
  // Only the hex text is kept. An empty hex therefore means that no id was handed over.
  void StoreMachineId(const uint8_t*, const std::string& h) override { hex = h; }
  void Diagnostic(int32_t command) override { diagnostics.push_back(command); }
  int32_t DisplayLanguage() override { return language; }
  void SetWalkOption(const String& text, int32_t value) override {
    walkText = std::string(text.View());
    walkValue = value;
  }
  // Takes ownership of the record, and the one held before is destroyed. Because the last record
  // stays here, the separate count is what shows whether a later packet handed over another.
  bool SetEnvironmentOverride(std::unique_ptr<EnvironmentOverride> record) override {
    environment = std::move(record);
    ++environments;
    return true;
  }
  void FadeAreaObjects(int32_t group, bool valueFade, uint32_t value, float scale, int32_t ticks) override {
    fades.push_back({group, valueFade, value, scale, ticks});
  }

  struct Fade {
    int32_t group;
    bool valueFade;
    uint32_t value;
    float scale;
    int32_t ticks;
    bool operator==(const Fade&) const = default;
  };
  // The -1 here and in countdown is a value none of the decoded cases produces, so the
  // short-packet test can tell "not called" from a call with 0.
  int32_t mode = -1;
  bool interfaceFlag = false;
  int32_t countdown = -1;
  // Null unless a test supplies a camera system. The oscillation packet in the fixed-size table
  // runs with it null and must still answer handled.
  CameraSystem* cameras = nullptr;
  std::vector<std::pair<int32_t, bool>> left;
  int32_t resets = 0;
  int32_t frameRate = 60;
  std::string hex;
  std::vector<int32_t> diagnostics;
  int32_t language = 0;
  std::string walkText;
  // Starts at -2 because -1 is a real outcome of the walk option packet, the one for a missing
  // value or for 0xFFFF.
  int32_t walkValue = -2;
  std::vector<Fade> fades;
  std::unique_ptr<EnvironmentOverride> environment;
  int32_t environments = 0;
};

struct RecordedUrls final : ServerUrlTarget {
  void OpenServerUrl(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

struct ClientStateFixture : GameStateFixture {
  // Runs after the services member is built, so the packets find a complete host. Tests make a new
  // fixture for each case to start from untouched records.
  ClientStateFixture() { State().services = &services; }
  RecordingServices services;
};

// Every fixed-size packet of this family: valid, then one byte short.
TEST(ClientStatePackets, EveryFixedPacketDecodesAndAShortOneIsDroppedWhole) {
  struct Case {
    int32_t opcode;
    std::vector<uint8_t> payload;
  };
  // Each payload has exactly the length its opcode needs, since the loop cuts one byte from it to
  // get the failing form. The slot grid entry, for example, is three single bytes, a two-byte id
  // and four four-byte values: 21 bytes.
  const Case cases[] = {
      {0, {1}},
      {14, {1, 2, 0x0B, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
      {38, {0, 10}},
      {123, {1, 2, 3, 4, 5, 6}},
      {145, {255}},
      {155, {1}},
      {188, {3}},
      {8, {5}},
      {43, {5}},
      {132, {1, 2, 3, 4, 5, 6, 7, 8}},
      {90, std::vector<uint8_t>(28, 0)},
      {180, {0, 7}},
      {157, {0, 0x80, 0x81, 0x80, 0}},
      {153, {0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    ClientStateFixture f;
    EXPECT_EQ(f.Run(c.opcode, c.payload), kHandled) << c.opcode;
    // The short form gets its own fixture. On the first one, the valid packet's changes could hide
    // what a half-read packet left behind.
    ClientStateFixture g;
    std::vector<uint8_t> shorter(c.payload.begin(), c.payload.end() - 1);
    // The dump taken before the call is compared with one taken after it, so a handler that stores
    // fields before it has read the whole payload is caught. The services' records are compared
    // with their initial values below.
    const std::string before = test::Dump(g);
    EXPECT_EQ(g.Run(c.opcode, shorter), kFailed) << c.opcode;
    EXPECT_EQ(test::Dump(g), before) << c.opcode;
    EXPECT_EQ(g.services.mode, -1) << c.opcode;
    EXPECT_EQ(g.services.countdown, -1) << c.opcode;
    EXPECT_TRUE(g.services.left.empty()) << c.opcode;
    EXPECT_TRUE(g.services.fades.empty()) << c.opcode;
    EXPECT_TRUE(g.services.diagnostics.empty()) << c.opcode;
  }
}

TEST(ClientStatePackets, MinimapModeCountdownAndFlags) {
  // The mode is not the byte itself: 4 selects mode 1 while 2 selects mode 2. The flag is separate
  // from the mode, as 0 and 255 both give mode 0 but differ in the flag.
  struct ModeCase {
    uint8_t byte;
    int32_t mode;
    bool flag;
  } modes[] = {{4, 1, false}, {2, 2, true}, {0, 0, true}, {255, 0, false}};
  for (const ModeCase& m : modes) {
    ClientStateFixture f;
    ASSERT_EQ(f.Run(0, {m.byte}), kHandled);
    EXPECT_EQ(f.services.mode, m.mode) << int(m.byte);
    EXPECT_EQ(f.services.interfaceFlag, m.flag) << int(m.byte);
  }
  // The sent number is scaled by the client state. In state 30, 10 becomes 10 * 30 = 300 ticks; in
  // state 20 it is multiplied by two and a half and rounded down, so 10 gives 25 and 1 gives 2.
  struct CountCase {
    int32_t state;
    uint8_t hi, lo;
    int32_t ticks;
  } counts[] = {{20, 0, 10, 25}, {30, 0, 10, 300}, {20, 0, 1, 2}};
  for (const CountCase& c : counts) {
    ClientStateFixture f;
    // Must be set before the packet runs, because the scale depends on the state at decoding.
    f.host.state = c.state;
    ASSERT_EQ(f.Run(38, {c.hi, c.lo}), kHandled);
    EXPECT_EQ(f.services.countdown, c.ticks);
  }
  ClientStateFixture f;
  // Compared as a difference, since only the growth matters: the two packets below add one change
  // each.
  const int32_t changes = f.State().properties.changeCount;
  ASSERT_EQ(f.Run(145, {255}), kHandled);
  EXPECT_TRUE(f.State().clientValues.miniMenuFlag);
  ASSERT_EQ(f.Run(155, {1}), kHandled);
  // The byte arrives negated: 1 is read as 256 - 1 = 255.
  EXPECT_EQ(f.State().clientValues.cameraControlValue, 255);
  EXPECT_EQ(f.State().properties.changeCount, changes + 2);
  // A byte of 254 clears the flag that 255 set, so being non-zero is not enough to set it.
  ASSERT_EQ(f.Run(145, {254}), kHandled);
  EXPECT_FALSE(f.State().clientValues.miniMenuFlag);
}

TEST(ClientStatePackets, SlotGridEntriesAndTheirBounds) {
  ClientStateFixture f;
  f.State().marks.sequence = 9;
  ASSERT_EQ(f.Run(14, {1, 2, 0x0B, 0, 7, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 3, 0, 0, 0, 4}), kHandled);
  const SlotGridEntry& e = f.State().clientValues.slotGrid[1][2];
  // One byte carries two fields: 0x0B is binary 1011, whose low three bits give kind 3 and whose
  // remaining bits give extra 1.
  EXPECT_EQ(e.kind, 3);
  EXPECT_EQ(e.extra, 1);
  EXPECT_EQ(e.id, 7);
  EXPECT_EQ(e.value2, -2);
  EXPECT_EQ(e.value4, 4);
  // An applied entry copies the current change sequence into stamp 6.
  EXPECT_EQ(f.State().marks.stamps[6], 9u);
  // A negative kind byte: extra is the sign-extended byte shifted as unsigned.
  ASSERT_EQ(f.Run(14, {0, 0, 0xF9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kHandled);
  EXPECT_EQ(f.State().clientValues.slotGrid[0][0].kind, 1);
  // The result is 0x1FFFFFFF. A signed shift would give -1 instead.
  EXPECT_EQ(f.State().clientValues.slotGrid[0][0].extra, static_cast<int32_t>(0xFFFFFFF9u >> 3));
  // k = 0 empties the slot from three bytes and still marks the stamp.
  f.State().marks.sequence = 10;
  ASSERT_EQ(f.Run(14, {1, 2, 0}), kHandled);
  EXPECT_EQ(f.State().clientValues.slotGrid[1][2].kind, 0);
  // The slot held id 7 from the first packet, so -1 shows that it was really reset and that an
  // empty slot is not marked by id 0.
  EXPECT_EQ(f.State().clientValues.slotGrid[1][2].id, -1);
  EXPECT_EQ(f.State().marks.stamps[6], 10u);
  // Outside the three-by-eight grid: dropped.
  EXPECT_EQ(f.Run(14, {3, 0, 0}), kFailed);
  // Three bytes with kind 0 are a complete packet, so in these two calls only the index can be the
  // cause of the failure. Valid rows are 0 to 2 and valid columns 0 to 7.
  EXPECT_EQ(f.Run(14, {0, 8, 0}), kFailed);
}

TEST(ClientStatePackets, DeferredActionsRunOnceAllAreAcknowledged) {
  ClientStateFixture f;
  int32_t runs = 0;
  ClientValues& v = f.State().clientValues;
  for (int i = 0; i < 3; ++i) v.deferredActions.push_back([&runs] { ++runs; });
  // An empty function counts towards the four that need acknowledging but must be skipped when
  // they run, because calling an empty std::function throws.
  v.deferredActions.push_back({});
  // Two of four acknowledged: nothing runs, not even the first two, and the queue stays whole.
  v.deferredAcknowledged = 2;
  ASSERT_EQ(f.Run(178, {}), kHandled);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(v.deferredActions.size(), 4u);
  v.deferredAcknowledged = 4;
  ASSERT_EQ(f.Run(178, {}), kHandled);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(v.deferredActions.empty());
  // The count starts again with the emptied queue; otherwise old acknowledgements would count for
  // actions queued later.
  EXPECT_EQ(v.deferredAcknowledged, 0);
}

TEST(ClientStatePackets, DomainDropAndPreviewDrop) {
  ClientStateFixture f;
  ASSERT_EQ(f.Run(69, {}), kHandled) << "no domain: nothing happens";
  f.State().domain4 = std::make_unique<VariableDomain>();
  ASSERT_EQ(f.Run(69, {}), kHandled);
  EXPECT_EQ(f.State().domain4, nullptr);
  // Indexing creates the record. The packet's byte b names key -b - 2, so 3 drops this one and 4
  // looks for -6.
  f.client.entities.previews[-5];
  ASSERT_EQ(f.Run(188, {4}), kHandled) << "no record for -6";
  EXPECT_EQ(f.client.entities.previews.size(), 1u);
  ASSERT_EQ(f.Run(188, {3}), kHandled);
  EXPECT_TRUE(f.client.entities.previews.empty());
}

TEST(ClientStatePackets, CameraOscillationJoinsTheActiveCamera) {
  ClientStateFixture f;
  CameraSystem cameras{[](int32_t, int32_t) { return std::shared_ptr<CameraEntity>(); }, [] { return uint64_t{0}; }};
  f.services.cameras = &cameras;
  // b0 frequency (128 minus), b1 kind (negated), b2 jitter (128 minus),
  // b3 amplitude (negated), b4 b5 phase (low byte minus 128).
  ASSERT_EQ(f.Run(123, {120, 254, 126, 246, 1, 0x82}), kHandled);
  // Traced from the bytes: speed 128 - 120 = 8, kind 256 - 254 = 2, jitter 128 - 126 = 2,
  // amplitude 256 - 246 = 10, phase 1 * 256 + (0x82 - 128) = 258. The kind also serves as the
  // effect's id in the list.
  auto& effects = cameras.Active().effects;
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].id, 2);
  auto* jitter = dynamic_cast<JitterCameraEffect*>(effects[0].effect.get());
  ASSERT_NE(jitter, nullptr);
  EXPECT_EQ(jitter->amplitude, 10.0f);
  EXPECT_EQ(jitter->speed, 8.0f);
  EXPECT_EQ(jitter->phase, 258.0f);
  EXPECT_EQ(jitter->jitter, 2.0f);
  // The same kind again replaces the effect.
  ASSERT_EQ(f.Run(123, {120, 254, 126, 245, 1, 0x82}), kHandled);
  ASSERT_EQ(effects.size(), 1u);
  // Looked up again because the first effect has been replaced, so the earlier jitter pointer must
  // not be used here. The list reference still holds.
  EXPECT_EQ(dynamic_cast<JitterCameraEffect*>(effects[0].effect.get())->amplitude, 11.0f);
}

TEST(ClientStatePackets, LeavingResettingAndLobbyText) {
  ClientStateFixture f;
  ASSERT_EQ(f.Run(8, {20}), kHandled);
  ASSERT_EQ(f.Run(43, {7}), kHandled);
  ASSERT_EQ(f.Run(183, {}), kHandled);
  // Opcode 43 leaves its byte here as the disconnect reason and asks for the world to be
  // forgotten; opcode 8 passes its byte on without forgetting.
  EXPECT_EQ(f.decoders.disconnectReason, 7);
  ASSERT_EQ(f.services.left.size(), 2u);
  EXPECT_EQ(f.services.left[0], std::make_pair(20, false));
  EXPECT_EQ(f.services.left[1].second, true);
  EXPECT_EQ(f.services.resets, 1);
  ASSERT_EQ(f.Run(135, {'B', 'u', 's', 'y', 0}), kHandled);
  EXPECT_EQ(test::Text(f.client.lobbyStatus.statusText), "Busy");
  EXPECT_EQ(f.client.lobbyStatus.values[3], 2);
  EXPECT_EQ(f.Run(135, {'B', 'u'}), kFailed) << "no terminator";
}

// The echo reply goes out on the game connection byte for byte.
TEST(ClientStatePackets, EchoRequestQueuesItsReply) {
  // The reply's last byte is 128 minus the frame rate, modulo 256, with the rate capped at 255. So
  // 60 gives 68, 255 gives -127, sent as 129, and 400 gives the same 129.
  struct Case {
    int32_t frameRate;
    uint8_t last;
  } cases[] = {{60, 68}, {255, 129}, {400, 129}};
  for (const Case& c : cases) {
    ClientStateFixture f;
    test::LoopbackServer server;
    ASSERT_TRUE(server.Connect(f.game));
    f.services.frameRate = c.frameRate;
    ASSERT_EQ(f.Run(132, {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0xC3, 0xD4}), kHandled);
    // The handler only queues the reply; nothing reaches the server until the connection is
    // flushed.
    ASSERT_TRUE(f.game.Flush());
    std::vector<uint8_t> got;
    // The ten bytes may arrive in several pieces, so they are gathered until complete. The limit
    // of 2000 rounds with a 1 ms sleep makes a missing reply fail the comparison instead of
    // hanging the test.
    for (int i = 0; i < 2000 && got.size() < 10; ++i) {
      const std::vector<uint8_t> more = server.Received();
      got.insert(got.end(), more.begin(), more.end());
      if (got.size() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After opcode 12 comes the request's second word with its bytes reversed, then the first word
    // with the bytes swapped within each half (11 22 33 44 becomes 22 11 44 33), then the frame
    // rate byte.
    EXPECT_EQ(got, (std::vector<uint8_t>{12, 0xD4, 0xC3, 0xB2, 0xA1, 0x22, 0x11, 0x44, 0x33, c.last})) << c.frameRate;
  }
}

TEST(ClientStatePackets, UidUpdateNeedsItsCheckValue) {
  std::vector<uint8_t> id(24);
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0xA0 + i);
  const uint32_t crc = static_cast<uint32_t>(ContainerCrc32(id.data(), id.size()));
  std::vector<uint8_t> good = id;
  // The check value follows the 24 id bytes most significant byte first, 28 bytes in all.
  for (int shift : {24, 16, 8, 0}) good.push_back(static_cast<uint8_t>(crc >> shift));
  std::vector<uint8_t> bad = good;
  bad.back() ^= 1;
  ClientStateFixture f;
  // A wrong check value still answers handled, since the payload was read in full; the id is just
  // not stored. It runs before the good packet so that an empty hex proves this.
  ASSERT_EQ(f.Run(90, bad), kHandled);
  EXPECT_EQ(f.services.hex, "");
  ASSERT_EQ(f.Run(90, good), kHandled);
  EXPECT_EQ(f.services.hex, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7");
}

TEST(ClientStatePackets, TileTextsExpireAfterTheirTick) {
  WorldObjects objects;
  // The expiries are out of order on purpose: removal has to look at each text, not just at the
  // front of the list. At 5 only the 3 goes, at 6 the 5 goes too.
  for (uint32_t expiry : {5u, 7u, 3u}) {
    TileText t;
    t.expiry = expiry;
    objects.tileTexts.push_back(t);
  }
  ExpireTileTexts(objects, 5);
  ASSERT_EQ(objects.tileTexts.size(), 2u) << "kept while the counter is at most its tick";
  ExpireTileTexts(objects, 6);
  ASSERT_EQ(objects.tileTexts.size(), 1u);
  EXPECT_EQ(objects.tileTexts[0].expiry, 7u);
}

TEST(ClientStatePackets, DiagnosticsAndWalkOption) {
  ClientStateFixture f;
  f.client.entities.objects.tileTexts.emplace_back();
  ASSERT_EQ(f.Run(180, {0, 8}), kHandled);
  EXPECT_TRUE(f.client.entities.objects.tileTexts.empty());
  ASSERT_EQ(f.Run(180, {0, 28}), kHandled);
  // Command 8 is absent from the list: it was carried out on the client's own tile texts and not
  // passed to the services, unlike 28.
  EXPECT_EQ(f.services.diagnostics, std::vector<int32_t>{28});

  // The last two bytes are the value, and text comes before it only when there is more. Two bytes
  // alone therefore keep the built-in text of the display language, and an empty payload gives
  // that text with value -1.
  struct WalkCase {
    int32_t language;
    std::vector<uint8_t> payload;
    std::string text;
    int32_t value;
  } walks[] = {
      {0, {'G', 'o', 0, 0, 9}, "Go", 9},
      {1, {0, 5}, "Hierhin gehen", 5},
      {6, {}, "Venir acá", -1},
      {0, {'G', 'o', 0, 0xFF, 0xFF}, "Go", -1},
  };
  for (const WalkCase& w : walks) {
    ClientStateFixture g;
    g.services.language = w.language;
    ASSERT_EQ(g.Run(47, w.payload), kHandled);
    EXPECT_EQ(g.services.walkText, w.text);
    EXPECT_EQ(g.services.walkValue, w.value);
    // The text must reach both places: the service call and the client values.
    EXPECT_EQ(test::Text(g.State().clientValues.walkOptionText), w.text);
  }
}

TEST(ClientStatePackets, AreaObjectFades) {
  using Fade = RecordingServices::Fade;
  // For opcode 157 the scale byte is 128 minus a percentage, capped at 100: 0x1C gives 100 and so
  // 1.0, 0x7E gives 2 and so 0.02, and 255 is cut to 1.0. The group is a signed 16-bit number, so
  // 0x8000 is -32768. Durations become 20 ms ticks with a started tick counted whole: 30 ms and 40
  // ms both give 2.
  struct Case {
    int32_t opcode;
    std::vector<uint8_t> payload;
    Fade fade;
  } cases[] = {
      // Duration 30 ms (low byte + 128), scale byte 0x81 -> 255 -> 1.0, group 5.
      {157, {0, 30 + 128, 0x81, 5 + 128, 0}, {5, false, 0, 1.0f, 2}},
      {157, {0, 40 + 128, 0x80, 5 + 128, 0}, {5, false, 0, 0.0f, 2}},
      {157, {0, 128, 0x1C, 128, 0x80}, {-32768, false, 0, 1.0f, 0}},
      {157, {0, 128, 0x7E, 128, 0}, {0, false, 0, 0.02f, 0}},
      // Value bytes in order 2, 3, 0, 1; group little-endian; duration 20.
      {153, {0x56, 0x78, 0x12, 0x34, 0xFE, 0xFF, 0, 20 + 128}, {-2, true, 0x12345678, 0.0f, 1}},
      {153, {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 128}, {3, true, 0xFFFFFFFF, 0.0f, 0}},
  };
  for (const Case& c : cases) {
    ClientStateFixture f;
    ASSERT_EQ(f.Run(c.opcode, c.payload), kHandled);
    ASSERT_EQ(f.services.fades.size(), 1u);
    const Fade& got = f.services.fades[0];
    EXPECT_EQ(got.group, c.fade.group);
    EXPECT_EQ(got.valueFade, c.fade.valueFade);
    EXPECT_EQ(got.value, c.fade.value);
    EXPECT_FLOAT_EQ(got.scale, c.fade.scale);
    EXPECT_EQ(got.ticks, c.fade.ticks);
  }
}

// Lays out the flags as eight bytes, then the fields, then the duration, the numbers big-endian.
// Nothing checks the fields against the flags: the caller must supply exactly the flagged ones, in
// rising bit order.
std::vector<uint8_t> EnvironmentPayload(uint64_t flags, const std::vector<uint8_t>& fields, uint16_t duration) {
  std::vector<uint8_t> out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(flags >> shift));
  out.insert(out.end(), fields.begin(), fields.end());
  out.push_back(static_cast<uint8_t>(duration >> 8));
  out.push_back(static_cast<uint8_t>(duration));
  return out;
}

void AppendFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  // Copies the bit pattern, not the number, so 1.0 goes out as 3F 80 00 00.
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(bits >> shift));
}

TEST(ClientStatePackets, EnvironmentOverrideFieldsAndHandOver) {
  ClientStateFixture f;
  // No flags: an empty record with its duration.
  ASSERT_EQ(f.Run(138, EnvironmentPayload(0, {}, 2000)), kHandled);
  ASSERT_NE(f.services.environment, nullptr);
  EXPECT_EQ(f.services.environment->nonEmpty, 0);
  EXPECT_EQ(f.services.environment->transitionDuration, 2000);
  // Colour A, direction A, reference D2 with its eight skipped bytes, switch
  // F from a 2, colour H1.
  std::vector<uint8_t> fields = {0x00, 0xFF, 0x80, 0x00};
  AppendFloat(fields, 1.0f);
  AppendFloat(fields, -2.0f);
  AppendFloat(fields, 0.5f);
  fields.insert(fields.end(), {0x12, 0x34, 9, 9, 9, 9, 9, 9, 9, 9});
  fields.insert(fields.end(), {0, 0, 0, 2});
  fields.insert(fields.end(), {0x00, 0xFF, 0x00, 0x80});
  // Bits 0, 4, 16, 20 and 43 match, in order, the five fields appended above. A bit without its
  // bytes would shift the reading of what follows.
  const uint64_t flags = (1ull << 0) | (1ull << 4) | (1ull << 16) | (1ull << 20) | (1ull << 43);
  ASSERT_EQ(f.Run(138, EnvironmentPayload(flags, fields, 7)), kHandled);
  // This refers into the record the services own, so it holds only until another override is
  // handed over. The short packet at the end hands over none.
  const EnvironmentOverride& e = *f.services.environment;
  EXPECT_EQ(e.nonEmpty, 1);
  // The first wire byte is dropped and the other three move up, with 0xFF filled in below: 00 FF
  // 80 00 becomes FF 80 00 FF. The direction after it is stored with its signs turned.
  EXPECT_EQ(e.colourA, 0xFF8000FFu);
  EXPECT_EQ(e.directionA, (std::array<float, 3>{-1.0f, 2.0f, -0.5f}));
  EXPECT_EQ(e.referenceD2, 0x1234);
  // The presence entry is needed because the switch itself is 0 here: a sent 2 reads as off, which
  // the value alone could not tell from a field that was not sent.
  EXPECT_EQ(e.present[20], 1);
  EXPECT_EQ(e.switchF, 0);
  EXPECT_FLOAT_EQ(e.colourH1[0], 1.0f);
  EXPECT_FLOAT_EQ(e.colourH1[1], 0.0f);
  EXPECT_FLOAT_EQ(e.colourH1[2], 128.0f / 255.0f);
  // Five flags mark four groups, A, D, F and H at places 0, 3, 5 and 7, because colour A and
  // direction A share a group.
  EXPECT_EQ(e.groupPresent, (std::array<uint8_t, 8>{1, 0, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(e.present[1], 0);
  EXPECT_EQ(e.transitionDuration, 7);
  // One byte short: dropped, nothing handed over.
  std::vector<uint8_t> shorter = EnvironmentPayload(flags, fields, 7);
  // Removes the last byte of the duration, which is read after the fields, so the packet fails
  // only once the whole record has been filled.
  shorter.pop_back();
  EXPECT_EQ(f.Run(138, shorter), kFailed);
  EXPECT_EQ(f.services.environments, 2);
}

// The plain open-URL packet: every byte enciphered with the stream, the
// terminator too; the opener gets the text, a refused or empty one nothing.
TEST(ClientStatePackets, PlainOpenUrlDeciphersWithTheStream) {
  const std::string address = "https://www.tamberlot.com/a\x80";
  IsaacRandom sender;
  sender.Seed(1, 2, 3, 4);
  std::vector<uint8_t> payload;
  // Each character takes one number from the stream and adds its low byte modulo 256. The inner
  // cast keeps 0x80 from being treated as a negative char.
  for (char ch : address) payload.push_back(static_cast<uint8_t>(static_cast<uint8_t>(ch) + (sender.Next() & 0xFF)));
  // The terminator is enciphered like the text, so the reader has to decipher each byte before it
  // can test for the end.
  payload.push_back(static_cast<uint8_t>(sender.Next() & 0xFF));
  payload.push_back(0x55);  // after the terminator: not read

  ClientStateFixture f;
  RecordedUrls urls;
  f.State().urls = &urls;
  IsaacRandom receiver;
  // The same seeds as the sender's, so both streams give the same numbers as long as they advance
  // equally often.
  receiver.Seed(1, 2, 3, 4);
  ByteBuffer buffer;
  buffer.Resize(payload.size());
  std::memcpy(buffer.Data(), payload.data(), payload.size());
  buffer.SetPosition(0);
  // The handler is called directly so that the test can pass its own cipher and inspect it
  // afterwards.
  const PacketStatus& status = f.decoders.Handler(181)(buffer, static_cast<int32_t>(payload.size()), &receiver);
  EXPECT_EQ(status.code, kHandled);
  ASSERT_EQ(urls.urls.size(), 1u);
  EXPECT_EQ(urls.urls[0], "https://www.tamberlot.com/a\xE2\x82\xAC") << "0x80 is the euro sign";
  // The cipher moved by exactly the text and its terminator.
  EXPECT_EQ(receiver.Next(), sender.Next());
  // Without the connection's cipher nothing opens.
  buffer.SetPosition(0);
  EXPECT_EQ(f.decoders.Handler(181)(buffer, static_cast<int32_t>(payload.size()), nullptr).code, kHandled);
  // The count is still the one from the enciphered run: without a cipher the packet answers
  // handled but the opener is not called.
  EXPECT_EQ(urls.urls.size(), 1u);
  EXPECT_EQ(f.Run(65, {1, 2, 3}), kHandled) << "the ignored packet";
}

}  // namespace
}  // namespace hlx
