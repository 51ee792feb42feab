// Test support for the interface runtime: component records written from
// the record format as its table gives it (not from the decoder), an
// in-memory interface data source and a manager host.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"

namespace hlx::test {

// A byte writer whose calls chain by returning the object itself. Numbers are written high byte
// first, and bits beyond the requested width are dropped.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  // Wider values are split and passed down: 0x112233 writes 0x11, then u16 writes 0x22 and 0x33,
  // its own cast cutting off the rest.
  Bytes& u24(uint32_t v) { return u8(v >> 16).u16(v); }
  Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    // Text ends with a zero byte and has no length, so it must not contain a zero itself.
    return u8(0);
  }
  Bytes& raw(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

struct HookSpec {
  int32_t kind = 0;
  int32_t script = 0;
  std::vector<uint8_t> arguments;  // already encoded items (type byte + value)
  // Kept apart from arguments because that is a flat byte string, from which the number of items
  // cannot be read directly.
  int32_t argumentCount = 0;
};

// The fields of one component record; `extra` holds the type-specific bytes.
struct RecordSpec {
  uint8_t version = 1;  // 255: none
  uint8_t type = 0;
  std::string name;
  bool named = false;
  uint16_t kind = 0;
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
  uint8_t modes[4] = {};  // width, height, x, y
  uint16_t aspect[2] = {1, 1};
  uint16_t parent = 0xFFFF;
  uint8_t flags = 0;
  std::vector<uint8_t> extra;
  uint32_t eventMask = 0;
  std::vector<uint8_t> keyRecords;  // S, T, key, modifier groups (the ending 0 is added)
  std::string opBase;
  uint8_t optionCounts = 0;
  std::vector<std::string> options;
  std::vector<uint8_t> cursorBytes;
  std::string opText;
  uint8_t drag[3] = {};
  std::string verb;
  // Written only when eventMask has a bit from 11 to 17 set (0x3F800): a mask of 0x800 includes
  // the three values, 0x400 leaves them out.
  uint16_t target[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  uint16_t mouseOverCursor = 0xFFFF;
  std::vector<std::pair<uint32_t, int32_t>> intParams;
  std::vector<std::pair<uint32_t, std::string>> stringParams;  // "\x01" stands for marker 1
  std::vector<HookSpec> hooks;
  std::vector<std::vector<int32_t>> triggerLists = {{}, {}, {}, {}, {}};

  // Fields go out in a fixed order without tags, so one missing or extra byte shifts everything
  // after it. Optional parts depend on values in the record itself.
  std::vector<uint8_t> Encode() const {
    Bytes r;
    r.u8(version).u8(type | (named ? 0x80 : 0));
    if (named) r.str(name);
    r.u16(kind).u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)).u16(width).u16(height);
    for (uint8_t m : modes) r.u8(m);
    // The aspect pair is present only if the width or height mode is 4; the x and y modes do not
    // matter.
    if (modes[0] == 4 || modes[1] == 4) r.u16(aspect[0]).u16(aspect[1]);
    r.u16(parent).u8(flags).raw(extra).u24(eventMask).raw(keyRecords).u8(0);
    // optionCounts is written as given, not derived from options or cursorBytes, so the caller
    // must keep them in step.
    r.str(opBase).u8(optionCounts);
    for (const std::string& o : options) r.str(o);
    r.raw(cursorBytes).str(opText).u8(drag[0]).u8(drag[1]).u8(drag[2]).str(verb);
    if ((eventMask & 0x3F800) != 0) r.u16(target[0]).u16(target[1]).u16(target[2]);
    // Version 255 drops the mouse-over cursor, both parameter tables and the slot of hook kind 39.
    const bool versioned = version != 255;
    if (versioned) {
      r.u16(mouseOverCursor);
      // The count is one byte, so a table can hold at most 255 entries; 256 would be written as 0.
      r.u8(static_cast<uint32_t>(intParams.size()));
      for (const auto& [key, value] : intParams) r.u24(key).u32(static_cast<uint32_t>(value));
      r.u8(static_cast<uint32_t>(stringParams.size()));
      for (const auto& [key, value] : stringParams) {
        r.u24(key);
        // A value that is just the character 1 becomes a marker byte with no text; any other value
        // is a 0 byte followed by the text.
        if (value == "\x01") {
          r.u8(1);
        } else {
          r.u8(0).str(value);
        }
      }
    }
    // Hooks are found by position, not by a stored kind, so they follow this order whatever the
    // order in hooks. A kind missing from this list is never written.
    static const int32_t order[] = {36, 4, 6, 16, 15, 18, 19, 20, 37, 38, 39, 5, 0, 1, 2, 3, 7, 8, 9, 21, 22};
    for (int32_t kindInOrder : order) {
      if (kindInOrder == 39 && !versioned) continue;
      const HookSpec* found = nullptr;
      for (const HookSpec& h : hooks) {
        // The search does not stop at a match, so the last spec of a kind wins.
        if (h.kind == kindInOrder) found = &h;
      }
      if (found == nullptr) {
        // An absent hook still needs its zero byte to hold its place.
        r.u8(0);
      } else {
        // The script id counts as an item. Hook(5, 100, {3}) writes count 2, then type 0 with 100,
        // then type 0 with 3: 11 bytes in all.
        r.u8(1 + found->argumentCount).u8(0).u32(static_cast<uint32_t>(found->script)).raw(found->arguments);
      }
    }
    // Each list is a count byte and its values. An empty list still writes a 0, so the outer
    // vector should keep its five entries.
    for (const auto& list : triggerLists) {
      r.u8(static_cast<uint32_t>(list.size()));
      for (int32_t v : list) r.u32(static_cast<uint32_t>(v));
    }
    return r.b;
  }
};

// Type-specific parts.
inline std::vector<uint8_t> LayerExtra(uint16_t scrollWidth, uint16_t scrollHeight, int32_t oldByte = -1) {
  Bytes r;
  r.u16(scrollWidth).u16(scrollHeight);
  // The default of -1 leaves the byte out, while 0 is written as a real value.
  if (oldByte >= 0) r.u8(oldByte);
  return r.b;
}
inline std::vector<uint8_t> RectangleExtra(uint32_t rgb, bool filled, uint8_t transparency) {
  return Bytes().u32(rgb).u8(filled ? 1 : 0).u8(transparency).b;
}
inline std::vector<uint8_t> LineExtra(uint8_t width, uint32_t rgb, bool rising) {
  return Bytes().u8(width).u32(rgb).u8(rising ? 1 : 0).b;
}
inline std::vector<uint8_t> TextExtra(int32_t version, uint16_t font, const std::string& text, uint32_t rgb,
                                      uint8_t transparency, uint8_t maxLines = 0) {
  Bytes r;
  r.u16(font);
  // The version must match the record's. "hello" takes 18 bytes in version 1, 19 in version 2 with
  // this extra byte, and 17 in version 255, which also lacks the line limit.
  if (version > 1 && version != 255) r.u8(1);
  r.str(text).u8(12).u8(1).u8(1).u8(0).u32(rgb).u8(transparency);
  if (version != 255) r.u8(maxLines);
  return r.b;
}

// Encodes integer arguments only, five bytes each: a zero type byte and the value. The count grows
// along with them, as Encode relies on it.
inline HookSpec Hook(int32_t kind, int32_t script, std::vector<int32_t> ints = {}) {
  HookSpec h{kind, script, {}, 0};
  for (int32_t v : ints) {
    Bytes a;
    a.u8(0).u32(static_cast<uint32_t>(v));
    h.arguments.insert(h.arguments.end(), a.b.begin(), a.b.end());
    ++h.argumentCount;
  }
  return h;
}

class MemoryInterfaces final : public InterfaceDataSource {
 public:
  bool Ready() const override { return ready; }
  const std::vector<std::vector<uint8_t>>* InterfaceFiles(int32_t id) const override {
    auto it = files.find(id);
    // Points into the map. Adding another id leaves it valid, but adding the same id again
    // rewrites the list behind it.
    return it != files.end() ? &it->second : nullptr;
  }
  bool StartConfiguration(int32_t& first, int32_t& second) const override {
    first = firstInterface;
    second = secondInterface;
    // Both ids are written even when the answer is false; only the first decides whether a start
    // configuration exists.
    return firstInterface != -1;
  }
  void Add(int32_t id, const std::vector<RecordSpec>& records) {
    auto& list = files[id];
    list.clear();
    // Records are encoded at once, so later changes to the specs have no effect until Add is
    // called again, which replaces the whole interface.
    for (const RecordSpec& r : records) list.push_back(r.Encode());
  }

  bool ready = true;
  int32_t firstInterface = -1;
  int32_t secondInterface = -1;
  std::map<int32_t, std::vector<std::vector<uint8_t>>> files;
};

class TestHost final : public InterfaceManagerHost {
 public:
  int32_t ClientState() const override { return clientState; }
  int32_t TickCount() const override { return ticks; }
  int32_t ScreenWidth() const override { return width; }
  int32_t ScreenHeight() const override { return height; }
  void EntityMarkerPass() override { ++markerPasses; }
  void ShowGameWindow() override { ++shown; }
  bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) override {
    // The packet is recorded before it is forwarded, so it is kept even if forwarding fails.
    // Without a forward function the send counts as successful.
    packets.emplace_back(opcode, payload);
    return forward ? forward(opcode, payload) : true;
  }
  int32_t DisplayLanguage() const override { return language; }
  int32_t StatusMessageLevel() const override { return statusLevel; }
  int64_t NowMs() const override { return nowMs; }
  void SetStatusMessage(int32_t level, const std::string& text) override {
    // StatusMessageLevel reads this same field, so it answers with the level of the latest
    // message, or -1 before the first.
    statusLevel = level;
    status = text;
  }

  void ViewMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const override {
    left = margins[0];
    top = margins[1];
    right = margins[2];
    bottom = margins[3];
  }

  int32_t margins[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t clientState = 10;
  int32_t language = 0;
  int32_t ticks = 0;
  int32_t width = 640;
  int32_t height = 480;
  int32_t shown = 0;
  int32_t markerPasses = 0;
  int32_t statusLevel = -1;
  int64_t nowMs = 0;  // the gestures' clock, moved by the tests
  std::string status;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> packets;
  // Set: each packet also goes where this sends it (a game connection).
  std::function<bool(int32_t, const std::vector<uint8_t>&)> forward;
};

}  // namespace hlx::test
