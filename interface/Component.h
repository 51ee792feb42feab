// Component: the base of every interface component class, and ChildEntry,
// the (hidden flag, reference) pair that every child list holds.
//
// A component carries its identity (interface id, index, child index, parent
// index, type byte, engine kind), the common fields decoded from its record
// (layout base values and modes, flags, options, drag and target fields,
// parameters), the layout the interface manager computes (x, y, width,
// height), the two pointer-state bytes the tree pass keeps, and the optional
// hook set and key-binding record, which it owns. Concrete classes (see
// ComponentClasses.h) read their type-specific fields in DecodeExtra, draw
// themselves through an InterfaceCanvas and may have a per-tick update.
//
// Components are always held through SharedRef (made by CreateComponent, from
// a pool or the heap); lists and tables share them, gestures and drags hold
// WeakRefs. The owner pointer (the interface set) is not owned. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/ComponentHooks.h"
#include "interface/KeyBindingRecord.h"

namespace hlx {

class ByteBuffer;
class Component;
class InterfaceCanvas;
class InterfaceSet;

struct ChildEntry {
  uint8_t hidden = 0;  // a set flag hides the child from every walk
  SharedRef<Component> component;
};
using ChildList = std::vector<ChildEntry>;

// One parameter of a component: an integer or a text under a 24-bit key.
struct ComponentParam {
  int32_t key = 0;
  bool isString = false;
  int32_t intValue = 0;
  std::string text;
};

class Component {
 public:
  static constexpr uint16_t kNone16 = 0xFFFF;

  Component(InterfaceSet* owner, uint8_t type, uint16_t kind);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Per-tick update at the absolute position with the pointer state; every
  // class says what its update does (most do nothing).
  virtual void Update(int32_t x, int32_t y, bool pressedNow, bool held, bool over, bool tickFlag) = 0;
  virtual void Draw(InterfaceCanvas& canvas, int32_t x, int32_t y) = 0;
  // Called instead of Draw for a child not drawn this frame. Nothing to do
  // for any class but the sprite's.
  virtual void Prepare() {}
  // Only the engine-driven classes have an update the tree pass must run.
  virtual bool HasUpdate() const { return false; }
  // Only containers scroll; everything else has no scroll offset or size.
  virtual int32_t GetScrollX() const { return 0; }
  virtual int32_t GetScrollY() const { return 0; }
  virtual int32_t GetScrollWidth() const { return 0; }
  virtual int32_t GetScrollHeight() const { return 0; }
  virtual int32_t GetBoundsWidth() const { return width; }
  virtual int32_t GetBoundsHeight() const { return height; }
  // Only text, sprite and model classes show an object; the others show
  // none (-1, count 0) and ignore a new one.
  virtual int32_t GetObject() const { return -1; }
  virtual void SetObject(int32_t id) {}
  virtual int32_t GetObjectCount() const { return 0; }
  virtual void SetObjectCount(int32_t count) {}
  // Reads the type-specific fields; false when the record ends early or
  // holds a value this class cannot take (the record then fails).
  virtual bool DecodeExtra(ByteBuffer& buffer, int32_t version) = 0;

  bool IsContainer() const { return type == 0; }
  // interface id << 16 | component index; -1 for a component without index.
  int32_t Uid() const {
    return componentIndex == kNone16 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(interfaceId) << 16 | componentIndex);
  }
  // uid in the low half, child index + 1 in the high half (0 for none).
  uint64_t TargetKey() const {
    const uint64_t low = static_cast<uint32_t>(Uid());
    return childIndex == kNone16 ? low : low | (static_cast<uint64_t>(childIndex) + 1) << 32;
  }
  // The 2-D renderer's colour: 24-bit RGB << 8 | alpha.
  uint32_t Rgba() const { return static_cast<uint32_t>(colour) << 8 | alpha; }
  void SetParam(const ComponentParam& param);
  const ComponentParam* FindParam(int32_t key) const;

  // Identity.
  InterfaceSet* owner;
  uint16_t interfaceId = kNone16;
  uint8_t type;
  uint16_t componentIndex = kNone16;
  uint16_t childIndex = kNone16;
  uint16_t parentIndex = kNone16;
  uint16_t kind;
  std::string name;

  // Common decoded fields.
  int32_t baseX = 0, baseY = 0, baseWidth = 0, baseHeight = 0;
  uint8_t widthMode = 0, heightMode = 0, xMode = 0, yMode = 0;
  int32_t aspectWidth = 1, aspectHeight = 1;
  uint8_t hidden = 0;
  uint8_t mouseOpaque = 0;
  int32_t eventMask = 0;
  int32_t eventParam = -1;
  std::unique_ptr<KeyBindingRecord> keyBindings;
  std::string opBase;
  std::vector<std::string> ops;
  std::vector<int32_t> opCursors;
  std::string eventOpText;
  uint8_t dragDeadZone = 0, dragDeadTime = 0, dragMode = 0;
  std::string targetVerb;
  uint16_t targetValue = kNone16, targetCursor = kNone16;
  uint16_t mouseOverCursor = kNone16;
  std::vector<ComponentParam> params;  // sorted by key, one per key
  std::unique_ptr<ComponentHooks> hooks;
  std::string runtimeText;        // the target name option packets carry (empty: none)
  uint8_t targetKind = 255;       // what the target name names; 255 none
  WeakRef<Component> dragParent;  // the target reference scripts may set

  // Appearance read by the classes.
  int32_t colour = 0;
  uint8_t alpha = 255;

  // Layout left by the interface manager.
  int32_t x = 0, y = 0, width = 0, height = 0;

  // Pointer-gesture parameters (set by scripts).
  uint8_t axisThresholdY = 0, axisThresholdX = 0, pressDirections = 0, friction = 0, precision = 8;
  uint8_t twoPointerDirections = 0, twoPointerThreshold = 0;

  // Set by scripts only.
  uint8_t extendToWindowEdges = 0;    // lay out against the whole window
  uint16_t focusValueFirst = kNone16;  // the second focus value is targetValue
  uint8_t inputSettings[4] = {};       // stored, read by nothing else
  int32_t serverValue = 0;             // 24 bits from the server

  // State the tree pass keeps between ticks.
  uint8_t hovered = 0;
  uint8_t pressed = 0;
};

}  // namespace hlx
