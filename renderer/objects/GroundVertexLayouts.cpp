/*
 * Builds two process-wide vertex layouts on demand and hands out pointers or references to them.
 * Every accessor passes through one fill step, which tests each layout for emptiness, sets its
 * attributes and then registers it. The layout objects stay at a fixed address while their
 * contents may be emptied and filled again.
 */
#include "renderer/objects/GroundVertexLayouts.h"

namespace hlx {

namespace {

// Format ids of the layout table.
constexpr uint32_t kShort1 = 13;
constexpr uint32_t kShort3 = 15;
constexpr uint32_t kByte4 = 8;
constexpr uint32_t kUByte4 = 12;
constexpr uint32_t kUShort2 = 18;
constexpr uint32_t kUsagePosition = 0;
constexpr uint32_t kUsageOther = 1;

VertexAttribute Attribute(const char* name, uint32_t format, uint8_t normalised, uint32_t usage = kUsageOther) {
  VertexAttribute a;
  VertexAttribute::Init(a, 0, name, format, normalised, usage, 0);
  return a;
}

// The sizes add up to the stride: 6 bytes of position, 2 of padding and seven 4-byte attributes
// make 36.
void FillGroundLayout(VertexLayout* layout) {
  const VertexAttribute list[] = {
      Attribute("aVertexPosition", kShort3, 0, kUsagePosition),
      Attribute("aPositionPad", kShort1, 0, kSemanticDisabled),
      Attribute("aMaterialSettingsSlotXY_MaterialSettingsSlotXY2", kUByte4, 0),
      Attribute("aMaterialSettingsSlotXY3", kUShort2, 0),
      Attribute("aVertexNormal_FogProportion", kByte4, 1),
      Attribute("aTextureScale", kUByte4, 0),
      Attribute("aVertexColour", kUByte4, 1),
      Attribute("aTextureWeight", kUByte4, 0),
      Attribute("aMaterialProperties", kUByte4, 0),
  };
  layout->SetAttributes(list);
  VertexLayoutRegistry::Instance().Register(*layout);
}

// Three shorts take 6 bytes; the disabled pad short brings the vertex to 8.
void FillPositionLayout(VertexLayout* layout) {
  const VertexAttribute list[] = {
      Attribute("aVertexPosition", kShort3, 0, kUsagePosition),
      Attribute("aPositionPad", kShort1, 0, kSemanticDisabled),
  };
  layout->SetAttributes(list);
  VertexLayoutRegistry::Instance().Register(*layout);
}

// Kept to the end of the process; emptied when a scene renderer goes.
VertexLayout* GroundStorage() {
  static VertexLayout* layout = new VertexLayout();
  return layout;
}

VertexLayout* PositionStorage() {
  static VertexLayout* layout = new VertexLayout();
  return layout;
}

}  // namespace

// A streamCount of zero means empty. Each layout is tested separately, so emptying one does not
// register the other again.
VertexLayout* FillGroundVertexLayouts() {
  if (GroundStorage()->streamCount == 0) FillGroundLayout(GroundStorage());
  if (PositionStorage()->streamCount == 0) FillPositionLayout(PositionStorage());
  return GroundStorage();
}

// Fills before returning, so even a caller about to empty the layout gets a filled one.
VertexLayout* GroundPositionLayoutStorage() {
  FillGroundVertexLayouts();
  return PositionStorage();
}

const VertexLayout& GroundVertexLayout() { return *FillGroundVertexLayouts(); }

const VertexLayout& GroundPositionLayout() { return *GroundPositionLayoutStorage(); }

}  // namespace hlx
