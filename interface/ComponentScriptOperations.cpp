/*
 * Runs the script instructions that read or change one interface component, and enters them in the
 * opcode table. An operation receives the component already resolved in a ComponentCall, pops its
 * operands last one first, and only then checks the component's class, so a component of the wrong
 * class still leaves the stack balanced. Setters write the component's fields directly, lay it out
 * again where its geometry changed, and end the property registry's record of the same kind;
 * getters push a neutral value when the class does not fit. Work that grows with text, lists or
 * layout is charged to the script state. At the end kRows ties each operation to its active and
 * uid opcodes, and RegisterComponentScriptOperations walks that table once.
 */
#include "interface/ComponentScriptOperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/text/String.h"
#include "interface/ComponentClasses.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

namespace {

// The set registered by itself through SetScriptInterfaceSet. It is a plain pointer that owns
// nothing, and it is null until a set is registered.
InterfaceSet* gInterfaces = nullptr;  // main thread only

using Call = ComponentCall;
constexpr ScriptStatus kContinue = ScriptStatus::Continue;

// Gives null when the component is of another class. Callers test the result after popping their
// operands, so an instruction used on the wrong class changes nothing and the script goes on with
// a correct stack.
template <typename T>
T* As(Component& c) {
  return dynamic_cast<T*>(&c);
}

// Copies the characters into a string of its own, because the view must not be used once the
// popped value is gone.
std::string PopText(ScriptState& state) { return std::string(state.PopString().View()); }
void PushText(ScriptState& state, const std::string& text) { state.PushString(String(std::string_view(text))); }

// A component without an owner counts as not decoded by a look-up. The layout and container calls
// of the manager take this answer as an argument.
bool DecodedByLookup(const Call& call) { return call.owner != nullptr && call.owner->flag != 0; }

// Laying out one component (its size, its position, its size hook) costs
// about as much as this many look-ups.
constexpr uint64_t kComponentLayoutWork = 4;

// Lays the component out again at once (and a layer's children), charged by
// the components laid out: moving a layer moves its whole tree.
void Relayout(Call& call) {
  // Without a manager the new fields are stored and no layout is done.
  if (InterfaceManager* manager = ScriptInterfaceManager()) {
    const uint64_t laidOut = manager->UpdateComponentGeometry(call.component, DecodedByLookup(call));
    // The component itself is free and each further one costs four look-ups: a layer laid out with
    // four children gives 5, so (5 - 1) * 4 = 16 are charged. The test for more than 1 also keeps
    // a count of 0 from wrapping round in the unsigned subtraction.
    if (laidOut > 1) call.state.ChargeLookups((laidOut - 1) * kComponentLayoutWork);
  }
}

// --- Position, size and scrolling ----------------------------------------------

ScriptStatus SetComponentPosition(Call& call) {
  // The script pushes x, y, x mode, y mode, so they come off in the opposite order. Swapping two
  // of these lines would silently swap the operands.
  const int32_t yMode = call.state.PopInt();
  const int32_t xMode = call.state.PopInt();
  const int32_t y = call.state.PopInt();
  const int32_t x = call.state.PopInt();
  Component& c = call.component;
  c.baseX = x;
  c.baseY = y;
  // Clamped while still 32 bits wide: 7 becomes 5 and -1 becomes 0. Narrowing first would turn 256
  // into mode 0 instead of 5.
  c.xMode = static_cast<uint8_t>(std::clamp(xMode, 0, 5));
  c.yMode = static_cast<uint8_t>(std::clamp(yMode, 0, 5));
  // Comes after both coordinates and both modes are stored, so the layout never works from a
  // half-changed position.
  Relayout(call);
  // The number names the registry's kind of change: 11 is the one whose application writes baseX,
  // baseY and the two modes. The kinds passed in this file have to agree with the cases of
  // ApplyComponentChange, or the record of some other property is ended.
  EndPropertyRecord(call, 11);
  return kContinue;
}

ScriptStatus SetComponentSize(Call& call) {
  const int32_t heightMode = call.state.PopInt();
  const int32_t widthMode = call.state.PopInt();
  const int32_t height = call.state.PopInt();
  const int32_t width = call.state.PopInt();
  Component& c = call.component;
  c.baseWidth = width;
  c.baseHeight = height;
  // Size modes stop at 4, one lower than the position modes. No record is ended below, since none
  // of the registry's kinds writes a size.
  c.widthMode = static_cast<uint8_t>(std::clamp(widthMode, 0, 4));
  c.heightMode = static_cast<uint8_t>(std::clamp(heightMode, 0, 4));
  Relayout(call);
  return kContinue;
}

ScriptStatus SetComponentAspectRatio(Call& call) {
  const int32_t aspectHeight = call.state.PopInt();
  // The height lies on top of the stack and is held in a local, so that the width can be popped
  // straight into its field.
  call.component.aspectWidth = call.state.PopInt();
  call.component.aspectHeight = aspectHeight;
  Relayout(call);
  return kContinue;
}

ScriptStatus SetComponentExtendToWindowEdges(Call& call) {
  // Stores the flag without a new layout, unlike the size and position setters.
  call.component.extendToWindowEdges = call.state.PopInt() == 1 ? 1 : 0;
  return kContinue;
}

ScriptStatus SetLayerScrollSize(Call& call) {
  const int32_t height = call.state.PopInt();
  const int32_t width = call.state.PopInt();
  if (auto* layer = As<LayerComponent>(call.component)) {
    layer->scrollWidth = width;
    layer->scrollHeight = height;
    // The layer's own box is unchanged, so just its children are laid out. Nothing is free here,
    // in contrast to Relayout: a count of 3 is charged as 3 * 4 = 12 look-ups.
    if (InterfaceManager* manager = ScriptInterfaceManager()) {
      call.state.ChargeLookups(manager->LayoutChildren(*layer) * kComponentLayoutWork);
    }
  }
  return kContinue;
}

// Moves the visible part of a layer, holding each offset between 0 and the amount by which the
// content exceeds the layer. The children are not laid out again.
ScriptStatus SetLayerScrollPosition(Call& call) {
  const int32_t y = call.state.PopInt();
  const int32_t x = call.state.PopInt();
  auto* layer = As<LayerComponent>(call.component);
  if (layer == nullptr) return kContinue;
  // In 64 bits: a script may have set the sizes to any value.
  const auto clampScroll = [](int32_t value, int32_t content, int32_t size) {
    // The larger of content and size is taken first, so the limit is never negative and the
    // clamp's bounds stay in order. Content 500 in a layer of 200 gives 300, so a wanted 350
    // becomes 300; content 100 in the same layer gives 0, which means no scrolling.
    const int64_t most = std::max<int64_t>(content, size) - size;
    // The narrowing loses nothing: the result is 0, the 32-bit value itself, or a limit smaller
    // than that value.
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, most));
  };
  layer->scrollX = clampScroll(x, layer->scrollWidth, layer->width);
  layer->scrollY = clampScroll(y, layer->scrollHeight, layer->height);
  // Kind 12 is the registry's vertical scroll change; it has no counterpart for the horizontal
  // offset.
  EndPropertyRecord(call, 12);
  return kContinue;
}

// The field is a template argument, so each use in the table becomes a plain function that fits
// ComponentOperation without carrying any state.
template <int32_t Component::*Field>
ScriptStatus GetIntField(Call& call) {
  call.state.PushInt(call.component.*Field);
  return kContinue;
}

// Works like GetIntField but through a getter. A virtual getter called through a member pointer
// still runs the override of the component's real class, so no cast is needed here.
template <int32_t (Component::*Getter)() const>
ScriptStatus GetVirtual(Call& call) {
  call.state.PushInt((call.component.*Getter)());
  return kContinue;
}

ScriptStatus GetComponentContainer(Call& call) {
  SharedRef<Component> container;
  if (InterfaceManager* manager = ScriptInterfaceManager()) {
    // The container is asked of the manager, and a missing manager or an empty answer both end as
    // uid -1 below.
    container = manager->GetComponentContainer(call.component, DecodedByLookup(call));
  }
  call.state.PushInt(container ? container->Uid() : -1);
  return kContinue;
}

// --- Colour, transparency, rectangles and lines ----------------------------------

ScriptStatus SetComponentColour(Call& call) {
  // The colour is a field of the base class, so this works on a component of any class. Kind 6 is
  // its record in the registry.
  call.component.colour = call.state.PopInt();
  EndPropertyRecord(call, 6);
  return kContinue;
}

ScriptStatus SetComponentTransparency(Call& call) {
  // Scripts count transparency and the component stores opacity, so the value is turned round: 0
  // gives alpha 255 and 255 gives alpha 0. Just the low 8 bits count, so 256 acts like 0.
  call.component.alpha = static_cast<uint8_t>(255 - (call.state.PopInt() & 255));
  return kContinue;
}

ScriptStatus GetComponentTransparency(Call& call) {
  call.state.PushInt(255 - call.component.alpha);
  return kContinue;
}

// A flag setter of one class: true only for the value 1 exactly.
template <typename T, bool T::*Field>
ScriptStatus SetClassFlag(Call& call) {
  // Popped outside the class check, so the operand is gone from the stack even when the component
  // is not a T.
  const bool value = call.state.PopInt() == 1;
  if (T* typed = As<T>(call.component)) typed->*Field = value;
  return kContinue;
}

ScriptStatus SetLineWidth(Call& call) {
  const int32_t width = call.state.PopInt();
  if (auto* line = As<LineComponent>(call.component)) line->thickness = width;
  return kContinue;
}

// --- Texts -----------------------------------------------------------------------

ScriptStatus SetComponentText(Call& call) {
  // The text is taken off the stack whatever the class is, but the record of kind 3 is ended only
  // when a text component really received it.
  std::string text = PopText(call.state);
  if (auto* t = As<TextComponent>(call.component)) {
    t->text = std::move(text);
    EndPropertyRecord(call, 3);
  }
  return kContinue;
}

ScriptStatus GetComponentText(Call& call) {
  // A component that is not a text answers with an empty string, which the script cannot tell from
  // an empty text.
  auto* t = As<TextComponent>(call.component);
  PushText(call.state, t != nullptr ? t->text : std::string());
  return kContinue;
}

ScriptStatus SetTextFont(Call& call) {
  const int32_t font = call.state.PopInt();
  if (auto* t = As<TextComponent>(call.component)) {
    t->fontId = font;
    EndPropertyRecord(call, 15);
  }
  return kContinue;
}

ScriptStatus GetTextFont(Call& call) {
  auto* t = As<TextComponent>(call.component);
  // -1 stands for no font, the answer for any component that is not a text.
  call.state.PushInt(t != nullptr ? t->fontId : -1);
  return kContinue;
}

ScriptStatus SetTextLayout(Call& call) {
  const int32_t lineHeight = call.state.PopInt();
  const int32_t vertical = call.state.PopInt();
  const int32_t horizontal = call.state.PopInt();
  if (auto* t = As<TextComponent>(call.component)) {
    // The three values keep their low 8 bits. A line height that ends up as 0, such as 0 or 256,
    // makes LayOutText use the font's own metric instead.
    t->lineHeight = static_cast<uint8_t>(lineHeight);
    t->verticalAlign = static_cast<uint8_t>(vertical);
    t->horizontalAlign = static_cast<uint8_t>(horizontal);
  }
  return kContinue;
}

ScriptStatus SetTextMaxLines(Call& call) {
  const int32_t lines = call.state.PopInt();
  // Wraps rather than clamps: 300 is stored as 44.
  if (auto* t = As<TextComponent>(call.component)) t->maxLines = static_cast<uint8_t>(lines & 255);
  return kContinue;
}

// The field and the record kind must be chosen together: the registry's kind 19 writes versionFlag
// and kind 21 writes extraFlag, which are the pairs used in the table.
template <bool TextComponent::*Field, int32_t Kind>
ScriptStatus SetTextRecordFlag(Call& call) {
  const bool value = call.state.PopInt() == 1;
  if (auto* t = As<TextComponent>(call.component)) {
    t->*Field = value;
    EndPropertyRecord(call, Kind);
  }
  return kContinue;
}

// The laid-out lines of a text component, and the line height; false when
// its font is not available (the answers are then 0).
bool LayOutText(Call& call, const TextComponent& t, std::vector<String>& lines, int32_t& lineHeight,
                const ScriptFont*& font) {
  font = nullptr;
  // The font set may be absent, the look-up may not be ready, or it may yield no font. The caller
  // then gives its neutral answer and does not suspend to wait for the font.
  if (call.context.fonts == nullptr || call.context.fonts->GetFont(t.fontId, font) != FontLookup::Ready ||
      font == nullptr) {
    return false;
  }
  lineHeight = t.lineHeight != 0 ? t.lineHeight : font->Metrics().metric;
  // Callers rely on a positive height: GetTextCharacterAt divides by it.
  if (lineHeight <= 0) return false;
  // The component's text may be as long as a script may build.
  if (!call.state.ChargeLayout(t.text.size())) return false;
  // The text is broken at the component's present width, so the answers follow its last layout.
  // The charge above has to come first, as it is what bounds this work.
  font->BreakLines(String(std::string_view(t.text)), t.width, lines);
  return true;
}

// Code points of a line and the byte offset after each.
std::vector<uint64_t> CodePointEnds(const String& line) {
  // A byte of the form 10xxxxxx continues a UTF-8 code point, so any other byte starts one and
  // thereby ends the one before. An "a" followed by a two-byte letter (3 bytes in all) gives the
  // ends 1 and 3. An empty line gives an empty list, which callers must allow for.
  std::vector<uint64_t> ends;
  const std::string_view text = line.View();
  for (uint64_t i = 0; i < text.size(); ++i) {
    if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
    if (i != 0) ends.push_back(i);
  }
  if (!text.empty()) ends.push_back(text.size());
  return ends;
}

// Finds where the text stands after its first n code points: x is the width of the part of the
// line before that point and y the lower edge of the line. With line height 12 and lines of 5 and
// 4 code points, n = 7 uses up 5 on the first line and 2 on the second, giving y = 24 and x as the
// width of the second line's first two.
ScriptStatus GetTextCharacterPosition(Call& call) {
  const int32_t n = call.state.PopInt();
  int32_t x = 0;
  int32_t y = 0;
  std::vector<String> lines;
  int32_t lineHeight = 0;
  const ScriptFont* font = nullptr;
  const auto* t = As<TextComponent>(call.component);
  if (t != nullptr && LayOutText(call, *t, lines, lineHeight, font)) {
    // The answer for n of 0 or less, for which the loop does not run: x 0 and the lower edge of
    // the first line.
    y = lineHeight;
    int32_t remaining = n;
    // Stops as soon as the count is used up, so an n that ends exactly with a line stays at that
    // line's end instead of moving to the start of the next. An n beyond the text stops at the end
    // of the last line.
    for (size_t i = 0; i < lines.size() && remaining > 0; ++i) {
      // The line is walked and its start measured: at most its bytes.
      if (!call.state.ChargeLayout(lines[i].Length())) return ScriptStatus::LimitExceeded;
      const std::vector<uint64_t> ends = CodePointEnds(lines[i]);
      const int32_t take = std::min<int32_t>(remaining, static_cast<int32_t>(ends.size()));
      y = lineHeight * static_cast<int32_t>(i + 1);
      // Cuts at a byte offset taken from CodePointEnds, so a code point of several bytes is never
      // split. An empty line has no offsets, and the test of take keeps ends[-1] from being read.
      x = take > 0 ? font->MeasureTextWidth(String(lines[i].View().substr(0, ends[take - 1]))) : 0;
      remaining -= take;
    }
  }
  call.state.PushInt(x);
  call.state.PushInt(y);
  return kContinue;
}

// The reverse of GetTextCharacterPosition: it turns a point into a count of code points from the
// start of the text. It picks the line from y, adds up the lines above it, then walks along that
// line until x is reached.
ScriptStatus GetTextCharacterAt(Call& call) {
  const int32_t y = call.state.PopInt();
  const int32_t x = call.state.PopInt();
  int32_t answer = 0;
  std::vector<String> lines;
  int32_t lineHeight = 0;
  const ScriptFont* font = nullptr;
  const auto* t = As<TextComponent>(call.component);
  if (t != nullptr && LayOutText(call, *t, lines, lineHeight, font) && !lines.empty()) {
    // A point above the text falls on the first line and one below it on the last: with height 12
    // and two lines, y = 30 gives 30 / 12 = 2, which is cut to 1. The check above that there are
    // lines keeps size() - 1 from wrapping.
    const size_t line = std::min<size_t>(static_cast<size_t>(std::max(y, 0) / lineHeight), lines.size() - 1);
    for (size_t i = 0; i < line; ++i) {
      // The lines above the point are counted but not measured, so they are charged by characters
      // and not as layout.
      if (!call.state.ChargeCharacters(lines[i].Length())) return ScriptStatus::LimitExceeded;
      answer += static_cast<int32_t>(CodePointEnds(lines[i]).size());
    }
    const std::vector<uint64_t> ends = CodePointEnds(lines[line]);
    int32_t k = 0;
    // Every start of the line up to the point is measured: each measure is
    // charged before it is made, so a long line cannot make this quadratic
    // walk outlast the budget.
    while (k < static_cast<int32_t>(ends.size())) {
      if (!call.state.ChargeLayout(ends[k])) return ScriptStatus::LimitExceeded;
      // A code point counts when the text up to its end is narrower than x. With ends at 6, 12 and
      // 18, x = 13 stops at 18 and gives k = 2, while x = 6 stops at once and gives 0. An x past
      // the line's end gives all its code points.
      if (font->MeasureTextWidth(String(lines[line].View().substr(0, ends[k]))) >= x) break;
      ++k;
    }
    answer += k;
  }
  call.state.PushInt(answer);
  return kContinue;
}

// --- Sprites ---------------------------------------------------------------------

ScriptStatus SetComponentSprite(Call& call) {
  const int32_t sprite = call.state.PopInt();
  if (auto* s = As<SpriteComponent>(call.component)) {
    // The shown item is taken off (-1 is no item), so that the sprite id set next is not left
    // together with an old item.
    s->SetObject(-1);
    s->spriteId = sprite;
    s->textureKey = -1;
    EndPropertyRecord(call, 13);
  }
  return kContinue;
}

ScriptStatus GetComponentSprite(Call& call) {
  auto* s = As<SpriteComponent>(call.component);
  // Gives -1 both for a sprite component without an image and for a component of another class.
  call.state.PushInt(s != nullptr ? s->spriteId : -1);
  return kContinue;
}

ScriptStatus SetSpriteRotation(Call& call) {
  const int32_t angle = call.state.PopInt();
  // The angle wraps at 65536: 65536 becomes 0 and -1 becomes 65535.
  if (auto* s = As<SpriteComponent>(call.component)) s->rotation = static_cast<uint16_t>(angle & 65535);
  return kContinue;
}

ScriptStatus GetSpriteRotation(Call& call) {
  auto* s = As<SpriteComponent>(call.component);
  call.state.PushInt(s != nullptr ? s->rotation : 0);
  return kContinue;
}

ScriptStatus SetSpriteOutline(Call& call) {
  const int32_t outline = call.state.PopInt();
  if (auto* s = As<SpriteComponent>(call.component)) {
    // The setters of the sprite id, outline, shadow colour and variant flag set textureKey back to
    // -1; those of the rotation, the tiling and the flips leave it alone.
    s->textureKey = -1;
    s->outline = static_cast<uint8_t>(outline & 255);
  }
  return kContinue;
}

ScriptStatus SetSpriteShadowColour(Call& call) {
  const int32_t colour = call.state.PopInt();
  if (auto* s = As<SpriteComponent>(call.component)) {
    s->textureKey = -1;
    s->shadowColour = colour;
  }
  return kContinue;
}

ScriptStatus SetSpriteVariantFlag(Call& call) {
  const bool value = call.state.PopInt() == 1;
  if (auto* s = As<SpriteComponent>(call.component)) {
    s->textureKey = -1;
    s->textureVariant = value;
  }
  return kContinue;
}

ScriptStatus SetSpriteStoredFlag(Call& call) {
  const bool value = call.state.PopInt() == 1;
  if (auto* s = As<SpriteComponent>(call.component)) {
    // The same field that the registry's kind 20 writes, hence the record ended below.
    s->deferredObject = value;
    EndPropertyRecord(call, 20);
  }
  return kContinue;
}

// Pops nothing, so a suspended run sees the same stack again.
ScriptStatus GetSpriteSize(Call& call) {
  int32_t width = 0;
  int32_t height = 0;
  auto* s = As<SpriteComponent>(call.component);
  // A sprite id of -1 has nothing to wait for: the size stays 0 x 0 and is pushed at once.
  if (s != nullptr && s->spriteId != -1) {
    using Answer = ComponentOperationSource::SpriteAnswer;
    const Answer answer = ComponentLookups().SpriteSize(s->spriteId, width, height);
    // Told apart from Loading so that a client without sprite images gets an answer; suspending
    // here would leave the script waiting for images that are not there.
    if (answer == Answer::NoImages) {
      width = height = 0;
    } else if (answer == Answer::Loading || (width == 0 && height == 0)) {
      // A size of 0 x 0 reported as ready is treated like an image still loading. Nothing has been
      // pushed yet, which is what allows the instruction to run again from its start.
      return ScriptStatus::Suspend;
    }
  }
  call.state.PushInt(width);
  call.state.PushInt(height);
  return kContinue;
}

// --- Models ----------------------------------------------------------------------

// Changes the model's source and id, releasing what the next model is built
// from on every change.
void SetModelSource(ModelComponent& m, int32_t source, int32_t id) {
  // Setting the source and id the component already has releases nothing, so a script may repeat
  // the same call without the model being built anew.
  if (m.modelKind != source) {
    m.ReleaseModelHandles();
    m.modelKind = source;
  }
  if (m.modelId != id) {
    m.ReleaseModelHandles();
    m.modelId = id;
  }
}

ScriptStatus SetModelComponentModel(Call& call) {
  const int32_t model = call.state.PopInt();
  if (auto* m = As<ModelComponent>(call.component)) {
    // Source 1 marks modelId as the id of a plain model, the one source for which
    // GetModelComponentModel gives the id back.
    SetModelSource(*m, 1, model);
    EndPropertyRecord(call, 4);
  }
  return kContinue;
}

template <int32_t Source>
ScriptStatus SetModelComponentEntityModel(Call& call) {
  const int32_t definition = call.state.PopInt();
  if (auto* m = As<ModelComponent>(call.component)) {
    // The customisation was copied from the lists of the previous definition, so it is dropped
    // before the new one is set. This happens even when the definition stays the same, which makes
    // the call a way to undo the customisation.
    if (m->customisation != nullptr) {
      m->customisation.reset();
      m->ReleaseModelHandles();
    }
    SetModelSource(*m, Source, definition);
    EndPropertyRecord(call, 4);
  }
  return kContinue;
}

// Shared by the three player instructions, which differ in the source (3 or 5) and in whose index
// they pass. The index is stored in modelId.
void SetPlayerModel(Call& call, int32_t source, int32_t player) {
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr) return;
  SetModelSource(*m, source, player);
  // A server change of kind 4 can leave another parameter here, so it is put back to 0, and the
  // handles are released because the parameter belongs to what the model is built from.
  if (m->sourceParameter != 0) {
    m->ReleaseModelHandles();
    m->sourceParameter = 0;
  }
  EndPropertyRecord(call, 4);
}

ScriptStatus SetModelComponentLocalPlayer(Call& call) {
  // The local player's index is read now and stored as a number; the component does not follow a
  // later change of the index.
  SetPlayerModel(call, 3, ComponentLookups().LocalPlayerIndex());
  return kContinue;
}

ScriptStatus SetModelComponentLocalPlayerForm2(Call& call) {
  SetPlayerModel(call, 5, ComponentLookups().LocalPlayerIndex());
  return kContinue;
}

ScriptStatus SetModelComponentPlayerForm2(Call& call) {
  // The index is popped while the argument is evaluated, so it leaves the stack even if the
  // component turns out not to be a model.
  SetPlayerModel(call, 5, call.state.PopInt());
  return kContinue;
}

ScriptStatus GetModelComponentModel(Call& call) {
  auto* m = As<ModelComponent>(call.component);
  // For the other sources modelId holds a definition id or a player index, so it is not passed off
  // as a model id and -1 is pushed.
  call.state.PushInt(m != nullptr && m->modelKind == 1 ? m->modelId : -1);
  return kContinue;
}

ScriptStatus SetModelAnimation(Call& call) {
  const int32_t animation = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr) return kContinue;
  // Naming the animation already playing changes nothing, so it runs on instead of starting over.
  // The record of kind 5 is ended in both cases.
  if (animation != m->animationId) {
    m->animationId = animation;
    m->modelDirty = true;
    m->animationDirty = false;  // the new animation starts from its beginning
  }
  EndPropertyRecord(call, 5);
  return kContinue;
}

ScriptStatus SetModelView(Call& call) {
  ScriptState& s = call.state;
  // Pushed as offset x, offset y, angle x, angle y, angle z, zoom. They are popped before the
  // class check, so that another class of component leaves no operands behind.
  const int32_t zoom = s.PopInt();
  const int32_t angleZ = s.PopInt();
  const int32_t angleY = s.PopInt();
  const int32_t angleX = s.PopInt();
  const int32_t offsetY = s.PopInt();
  const int32_t offsetX = s.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr) return kContinue;
  m->offsetX = offsetX;
  m->offsetY = offsetY;
  // The instruction has no operand for the third offset. It is cleared because an item shown
  // earlier may have set it from its own view values.
  m->offsetZ = 0;
  m->rotationX = angleX;
  m->rotationY = angleY;
  m->rotationZ = angleZ;
  m->zoom = zoom;
  // The registry splits the view over two kinds: 8 holds the angles x and y and the zoom, 10 the
  // two offsets and angle z. All of these were just set, so both records end.
  EndPropertyRecord(call, 8);
  EndPropertyRecord(call, 10);
  return kContinue;
}

ScriptStatus SetModelZoom(Call& call) {
  const int32_t zoom = call.state.PopInt();
  if (auto* m = As<ModelComponent>(call.component)) {
    m->zoom = zoom;
    // There is one record of kind 8 for a component, so ending it for the zoom also ends it for
    // the two angles it carries.
    EndPropertyRecord(call, 8);
  }
  return kContinue;
}

// Answers 0 for a component that is not a model, which a script cannot tell from a stored 0.
template <int32_t ModelComponent::*Field>
ScriptStatus GetModelField(Call& call) {
  auto* m = As<ModelComponent>(call.component);
  call.state.PushInt(m != nullptr ? m->*Field : 0);
  return kContinue;
}

ScriptStatus SetModelPositionOffset(Call& call) {
  const int32_t y = call.state.PopInt();
  const int32_t x = call.state.PopInt();
  if (auto* m = As<ModelComponent>(call.component)) {
    m->positionOffsetX = x;
    m->positionOffsetY = y;
  }
  return kContinue;
}

ScriptStatus SetModelExtraValues(Call& call) {
  int32_t values[4];
  // Filled from the back, so that values[0] is the operand pushed first.
  for (int32_t i = 3; i >= 0; --i) values[i] = call.state.PopInt();
  if (auto* m = As<ModelComponent>(call.component)) std::copy(values, values + 4, m->extraValues);
  return kContinue;
}

ScriptStatus SetModelLighting(Call& call) {
  ScriptState& s = call.state;
  const int32_t extra = s.PopInt();
  const int32_t dirZ = s.PopInt();
  const int32_t dirY = s.PopInt();
  const int32_t dirX = s.PopInt();
  const int32_t blue = s.PopInt();
  const int32_t green = s.PopInt();
  const int32_t red = s.PopInt();
  const int32_t third = s.PopInt();
  const int32_t ambient = s.PopInt();
  const int32_t intensity = s.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr) return kContinue;
  // The intensities arrive in 256ths: 256 gives 1.0 and 128 gives 0.5. They are not clamped,
  // unlike the colour below.
  m->lightIntensity = static_cast<float>(intensity) / 256.0f;
  m->ambientIntensity = static_cast<float>(ambient) / 256.0f;
  m->thirdIntensity = static_cast<float>(third) / 256.0f;
  const int32_t colour[3] = {red, green, blue};
  for (int32_t i = 0; i < 3; ++i) {
    // Colour parts arrive as 0 to 255 and are held between 0 and 1: 255 gives 1.0, 300 is cut to
    // 1.0, and a negative value becomes 0.
    const float value = std::min(static_cast<float>(colour[i]) / 255.0f, 1.0f);
    m->lightColour[i] = value > 0.0f ? value : 0.0f;
  }
  // The y direction changes sign on its way in: an operand triple of 0, 100, 0 is stored as 0, -1,
  // 0. Doubles are used because the squares of large 32-bit operands would not fit an integer.
  const double vx = dirX, vy = -static_cast<double>(dirY), vz = dirZ;
  const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (length > 0.0) {  // a zero vector has no direction: the old one stays
    m->lightDirection[0] = static_cast<float>(vx / length);
    m->lightDirection[1] = static_cast<float>(vy / length);
    m->lightDirection[2] = static_cast<float>(vz / length);
  }
  m->lightExtra = extra;
  return kContinue;
}

ScriptStatus ResetModelLighting(Call& call) {
  if (auto* m = As<ModelComponent>(call.component)) {
    // A freshly made component supplies the starting values, so they are written down just once,
    // in the class, and this cannot drift away from them.
    const ModelComponent defaults(nullptr, 0);
    m->lightIntensity = defaults.lightIntensity;
    m->ambientIntensity = defaults.ambientIntensity;
    m->thirdIntensity = defaults.thirdIntensity;
    std::copy(defaults.lightColour, defaults.lightColour + 3, m->lightColour);
    std::copy(defaults.lightDirection, defaults.lightDirection + 3, m->lightDirection);
    m->lightExtra = defaults.lightExtra;
  }
  return kContinue;
}

ScriptStatus SetModelRecolour(Call& call) {
  const int32_t replace = call.state.PopInt();
  const int32_t find = call.state.PopInt();
  const int32_t slot = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  // The cast turns a negative slot into a very large number, so one comparison rejects both ends
  // of the range.
  if (m == nullptr || static_cast<uint32_t>(slot) > 15) return kContinue;
  // Both tables are made together at 16 entries on first use, which is why testing one is enough
  // before writing to either.
  if (m->recolourFind.empty()) {
    m->recolourFind.assign(16, 0);
    m->recolourReplace.assign(16, 0);
  }
  m->recolourFind[slot] = static_cast<uint16_t>(find);
  m->recolourReplace[slot] = static_cast<uint16_t>(replace);
  m->ReleaseModelHandles();
  // Recolours are recorded slot by slot, so ending this one leaves the server's changes to the
  // component's other slots alone.
  EndPropertyRecord(call, 17, slot);
  return kContinue;
}

ScriptStatus SetModelRetexture(Call& call) {
  const int32_t replace = call.state.PopInt();
  const int32_t find = call.state.PopInt();
  const int32_t slot = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr || static_cast<uint32_t>(slot) > 15) return kContinue;
  // Accepts a find value of 0 to 65534 and a replacement of -1 to 65534: adding 1 to the unsigned
  // form wraps -1 round to 0, which lets it through.
  if (static_cast<uint32_t>(find) <= 65534 && static_cast<uint32_t>(replace) + 1 <= 65535) {
    m->SetRetexture(slot, find, replace);
  } else if (m->retextureSources.empty()) {
    m->retextureSources.assign(16, 0);
    m->retextureDestinations.assign(16, 0);
  }
  EndPropertyRecord(call, 18, slot);
  return kContinue;
}

// --- Model customisation ---------------------------------------------------------

// Pairs beyond this are ignored: a script could otherwise make the record
// allocate gigabytes with one number (the parts have their own limit).
constexpr int32_t kMaxCustomParts = ModelPartList::kMaxParts;
constexpr int32_t kMaxCustomPairs = 256;

// The first use makes the copy from the definition: the full form from its
// first model list, the short form from its second, set from the last part
// down.
ModelCustomisation* Customisation(ModelComponent& m, bool firstList) {
  // An existing record is returned as it is, whichever list the caller asks for. The choice of
  // list therefore counts just for the call that creates the record, until a new definition drops
  // it.
  if (m.customisation != nullptr) return m.customisation.get();
  EntityModelValues definition;
  ComponentLookups().EntityModel(m.modelId, definition);  // none: the empty definition
  auto record = std::make_unique<ModelCustomisation>(firstList);
  const std::vector<int32_t>& models = firstList ? definition.firstModels : definition.secondModels;
  // The definition's list is cut to the number of parts a record may hold, and any further models
  // are left out.
  const size_t parts = std::min<size_t>(models.size(), kMaxCustomParts);
  // Decrementing inside the test lets an unsigned counter run down to 0: three parts visit 2, 1,
  // 0, and an empty list visits none.
  for (size_t k = parts; k-- > 0;) record->parts.SetPart(static_cast<int32_t>(k), models[k], 1.0f, {}, {});
  record->recolourReplacements = definition.recolourReplacements;
  record->retextureReplacements = definition.retextureReplacements;
  m.customisation = std::move(record);
  m.ReleaseModelHandles();
  return m.customisation.get();
}

// Follows a change to the customisation. The record must exist already, so it is called after
// Customisation.
void Renew(ModelComponent& m) {
  m.customisation->parts.Renew();
  m.ReleaseModelHandles();
}

template <bool FirstList>
ScriptStatus SetModelPartModel(Call& call) {
  const int32_t model = call.state.PopInt();
  const int32_t part = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr || part < 1 || part > kMaxCustomParts) return kContinue;
  // Scripts number the parts from 1 and the record from 0. Scale 1 and zero vectors mean that the
  // part is not transformed.
  Customisation(*m, FirstList)->parts.SetPart(part - 1, model, 1.0f, {}, {});
  Renew(*m);
  return kContinue;
}

ScriptStatus SetModelPartTransformed(Call& call) {
  int32_t v[10];
  // Ten operands, with the part number pushed first and so popped last.
  for (int32_t i = 9; i >= 0; --i) v[i] = call.state.PopInt();
  // v: part, model, dividend, divisor, first x y z, second x y z
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr || v[0] < 1 || v[0] > kMaxCustomParts) return kContinue;
  // The scale comes as a fraction, 3 over 2 giving 1.5. It is worked out before Customisation is
  // called, so a zero divisor ends the script without having created or changed a record.
  const float scale = static_cast<float>(v[2]) / static_cast<float>(v[3]);
  // A zero divisor gives no scale a model can be drawn with.
  if (!std::isfinite(scale)) return RaiseScriptError();
  std::array<float, 3> first{}, second{};
  for (int32_t i = 0; i < 3; ++i) {
    first[i] = static_cast<float>(v[4 + i]);
    second[i] = static_cast<float>(v[7 + i]);
  }
  // This instruction exists just in the full form, so a record created here starts from the
  // definition's first list.
  Customisation(*m, true)->parts.SetPart(v[0] - 1, v[1], scale, first, second);
  Renew(*m);
  return kContinue;
}

template <bool Recolour, bool FirstList>
ScriptStatus SetModelPartPair(Call& call) {
  const int32_t replace = call.state.PopInt();
  const int32_t find = call.state.PopInt();
  const int32_t pair = call.state.PopInt();
  const int32_t part = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  // Part and pair both count from 1. The upper limits bound the two resizes below, which would
  // otherwise follow whatever numbers the script gives.
  if (m == nullptr || part < 1 || part > kMaxCustomParts || pair < 1 || pair > kMaxCustomPairs) return kContinue;
  ModelCustomisation& record = *Customisation(*m, FirstList);
  auto& rows = Recolour ? record.partRecolourPairs : record.partRetexturePairs;
  // Grown before the reference to the row is taken, because growing the outer list may move its
  // rows.
  if (rows.size() < static_cast<size_t>(part)) rows.resize(part);
  std::vector<int32_t>& row = rows[part - 1];
  // A row holds find and replace values in turn, with -1 where no pair was set. Setting pair 3 in
  // an empty row makes it 6 long, writes positions 4 and 5, and leaves the first four at -1.
  if (row.size() < static_cast<size_t>(2 * pair)) row.resize(2 * pair, -1);
  row[2 * pair - 2] = find;
  row[2 * pair - 1] = replace;
  Renew(*m);
  return kContinue;
}

template <bool Recolour>
ScriptStatus SetModelReplacement(Call& call) {
  const int32_t value = call.state.PopInt();
  const int32_t slot = call.state.PopInt();
  auto* m = As<ModelComponent>(call.component);
  if (m == nullptr) return kContinue;
  // Source 6 is the entity model of the first list, so a record created here matches the way the
  // component's model was chosen.
  ModelCustomisation& record = *Customisation(*m, m->modelKind == 6);
  EntityModelValues definition;
  // The index maps are not copied into the record, so the definition is asked again on each call.
  ComponentLookups().EntityModel(m->modelId, definition);
  const std::vector<int32_t>& map = Recolour ? definition.recolourIndexMap : definition.retextureIndexMap;
  // Widened first, so that taking 1 from the lowest 32-bit slot cannot overflow.
  int64_t index = static_cast<int64_t>(slot) - 1;
  // When the definition has a map, the slot goes through it: slot 3 reads map[2], and a 7 found
  // there selects table entry 7. A slot outside the map becomes -1 and is refused below. Without a
  // map, slot 3 is simply entry 2.
  if (!map.empty()) index = index >= 0 && index < static_cast<int64_t>(map.size()) ? map[index] : -1;
  std::vector<uint16_t>& table = Recolour ? record.recolourReplacements : record.retextureReplacements;
  // A slot outside the table is ignored rather than written past it.
  if (index < 0 || index >= static_cast<int64_t>(table.size())) return kContinue;
  table[index] = static_cast<uint16_t>(value);
  Renew(*m);
  return kContinue;
}

// --- Shown items -----------------------------------------------------------------

template <int32_t Flag, int32_t Mode>
ScriptStatus ShowItemOnComponent(Call& call) {
  const int32_t amount = call.state.PopInt();
  const int32_t item = call.state.PopInt();
  // Ended before the branches, so that removing the item ends them too. Kind 9 is the shown item;
  // 8 and 10 are the view, which the item's own values replace.
  EndPropertyRecord(call, 9);
  EndPropertyRecord(call, 8);
  EndPropertyRecord(call, 10);
  Component& c = call.component;
  auto* model = As<ModelComponent>(c);
  if (item == -1) {
    // Removing the item from a model component also leaves it without a model: source 1 with id
    // -1.
    if (model != nullptr) SetModelSource(*model, 1, -1);
    c.SetObject(-1);
    return kContinue;
  }
  ItemViewValues view;
  ComponentLookups().ItemView(item, view);  // none: the empty definition
  c.SetObject(item);
  // Item and amount are stored in the base component whatever its class; the branches below add
  // what a model or a sprite needs to show them.
  c.SetObjectCount(amount);
  if (model != nullptr) {
    model->rotationX = view.angles[0];
    model->rotationY = view.angles[1];
    model->rotationZ = view.angles[2];
    model->offsetX = view.offsets[0];
    model->offsetY = view.offsets[1];
    model->offsetZ = view.offsets[2];
    model->playerItemFlag = Flag;
    if (model->designWidth >= 1) {
      // The item's zoom is meant for a view 32 units wide and shrinks as the view grows: zoom 1000
      // at width 64 gives 1000 * 32 / 64 = 500. The design width goes before the laid-out width,
      // and with neither the zoom is used as it is. Each divisor is tested to be positive first.
      model->zoom = view.zoom * 32 / model->designWidth;
    } else if (model->width > 0) {
      model->zoom = view.zoom * 32 / model->width;
    } else {
      model->zoom = view.zoom;
    }
  } else if (auto* sprite = As<SpriteComponent>(c)) {
    sprite->playerItemFlag = Flag;
    sprite->itemShown = 1;
    // As the table uses it, 0 is without a count, 1 with a count and 2 with a stack count. A model
    // component does not receive this mode.
    sprite->countMode = Mode;
    sprite->textureKey = -1;
  }
  return kContinue;
}

ScriptStatus GetComponentItem(Call& call) {
  call.state.PushInt(call.component.GetObject());
  return kContinue;
}

ScriptStatus GetComponentItemAmount(Call& call) {
  // A component without an item answers 0, even if an old count is still stored in it.
  call.state.PushInt(call.component.GetObject() != -1 ? call.component.GetObjectCount() : 0);
  return kContinue;
}

// --- Options, focus, cursors and option keys -------------------------------------

ScriptStatus SetComponentOption(Call& call) {
  const int32_t k = call.state.PopInt();
  std::string text = PopText(call.state);
  // A number outside 1 to 10 is ignored here, whereas the key instructions below end the script
  // for it.
  if (k < 1 || k > 10) return kContinue;
  std::vector<std::string>& options = call.component.ops;
  // Setting option 4 on an empty list makes four entries, the first three of them empty strings.
  // The list never shrinks here; ClearComponentOptions empties it.
  if (options.size() < static_cast<size_t>(k)) options.resize(k);
  options[k - 1] = std::move(text);
  return kContinue;
}

ScriptStatus GetComponentOption(Call& call) {
  const int32_t k = call.state.PopInt();
  const std::vector<std::string>& options = call.component.ops;
  // Unset options and numbers out of range both read as an empty string.
  PushText(call.state, k >= 1 && static_cast<size_t>(k) <= options.size() ? options[k - 1] : std::string());
  return kContinue;
}

ScriptStatus ClearComponentOptions(Call& call) {
  call.component.ops.clear();
  return kContinue;
}

ScriptStatus SetComponentOptionCursor(Call& call) {
  const int32_t cursor = call.state.PopInt();
  const int32_t k = call.state.PopInt();
  if (k < 1 || k > 10) return kContinue;
  std::vector<int32_t>& cursors = call.component.opCursors;
  // The gaps are filled with -1, not 0, because 0 could be taken for a cursor id.
  if (cursors.size() < static_cast<size_t>(k)) cursors.resize(k, -1);
  cursors[k - 1] = cursor;
  return kContinue;
}

template <std::string Component::*Field>
ScriptStatus SetStringField(Call& call) {
  call.component.*Field = PopText(call.state);
  return kContinue;
}

ScriptStatus GetComponentOptionBase(Call& call) {
  PushText(call.state, call.component.opBase);
  return kContinue;
}

template <uint16_t Component::*Field>
ScriptStatus SetShortField(Call& call) {
  // Keeps the low 16 bits, so a script's -1 is stored as 65535.
  call.component.*Field = static_cast<uint16_t>(call.state.PopInt() & 65535);
  return kContinue;
}

ScriptStatus SetComponentFocusValues(Call& call) {
  const int32_t second = call.state.PopInt();
  const int32_t first = call.state.PopInt();
  call.component.focusValueFirst = static_cast<uint16_t>(first & 65535);
  call.component.targetValue = static_cast<uint16_t>(second & 65535);
  return kContinue;
}

// The slot of option k (1 to 10), or of the focus option (k = 11); null,
// for a script error, when k is out of range or there are no bindings.
KeyBindingRecord::Slot* KeySlot(Component& c, int32_t k) {
  if (k < 1 || k > 11 || c.keyBindings == nullptr) return nullptr;
  return &c.keyBindings->slots[k - 1];
}

// Needs bindings that exist already: a script has to give the component a key code or focus keys
// before it sets their timing, or it ends with an error.
ScriptStatus SetKeyTiming(Call& call, int32_t k, int32_t interval, int32_t delay) {
  KeyBindingRecord::Slot* slot = KeySlot(call.component, k);
  if (slot == nullptr) return RaiseScriptError();
  slot->repeatInterval = interval;
  slot->initialDelay = delay;
  return kContinue;
}

ScriptStatus SetComponentOptionKeyTiming(Call& call) {
  const int32_t delay = call.state.PopInt();
  const int32_t interval = call.state.PopInt();
  const int32_t k = call.state.PopInt();
  // KeySlot would also accept 11, the focus option. It is refused here because that slot has its
  // own instruction.
  return k >= 1 && k <= 10 ? SetKeyTiming(call, k, interval, delay) : RaiseScriptError();
}

ScriptStatus SetComponentFocusKeyTiming(Call& call) {
  const int32_t delay = call.state.PopInt();
  const int32_t interval = call.state.PopInt();
  return SetKeyTiming(call, 11, interval, delay);
}

ScriptStatus StopKeyRepeat(Call& call, int32_t k) {
  KeyBindingRecord::Slot* slot = KeySlot(call.component, k);
  if (slot == nullptr) return RaiseScriptError();
  // The highest value the field can hold puts the next repeat as far off as it can be, while the
  // key itself stays bound.
  slot->nextFireTick = INT32_MAX;
  return kContinue;
}

ScriptStatus StopComponentOptionKeyRepeat(Call& call) {
  const int32_t k = call.state.PopInt();
  return k >= 1 && k <= 10 ? StopKeyRepeat(call, k) : RaiseScriptError();
}

ScriptStatus StopComponentFocusKeyRepeat(Call& call) { return StopKeyRepeat(call, 11); }

// Sets the key code of one slot, counted from 0 with 10 as the focus option, and keeps
// hasDirectKeys in step with the slots.
void SetDirectKeyCode(Component& c, int32_t slotIndex, int32_t code) {
  if (c.keyBindings == nullptr) {
    // Clearing a key on a component without bindings has nothing to undo, so no record is made for
    // it.
    if (code <= 0) return;
    c.keyBindings = std::make_unique<KeyBindingRecord>();
  }
  KeyBindingRecord& record = *c.keyBindings;
  record.slots[slotIndex].eventCode = code;
  if (code <= 0) {
    record.hasDirectKeys = false;
    bool any = false;
    // After a clear the flag is worked out again over the slots, with -1 meaning unbound. Clearing
    // one of two bound keys with -1 leaves the flag set; clearing the last one turns it off.
    for (const KeyBindingRecord::Slot& slot : record.slots) any = any || slot.eventCode != -1;
    if (!any) return;
  }
  record.hasDirectKeys = true;
}

ScriptStatus SetComponentOptionKeyCode(Call& call) {
  const int32_t code = call.state.PopInt();
  const int32_t k = call.state.PopInt();
  if (k < 1 || k > 10) return RaiseScriptError();
  SetDirectKeyCode(call.component, k - 1, code);
  return kContinue;
}

ScriptStatus SetComponentFocusKeyCode(Call& call) {
  SetDirectKeyCode(call.component, 10, call.state.PopInt());
  return kContinue;
}

ScriptStatus SetComponentFocusKeys(Call& call) {
  const int32_t modifiers = call.state.PopInt();
  const int32_t key = call.state.PopInt();
  Component& c = call.component;
  if (c.keyBindings == nullptr) c.keyBindings = std::make_unique<KeyBindingRecord>();
  // Index 10 is the focus option. Its lists are replaced by this single key and modifier pair, not
  // added to, and hasKeyLists is a separate flag from the one for direct key codes.
  KeyBindingRecord::Slot& slot = c.keyBindings->slots[10];
  slot.keys.assign(1, key);
  slot.modifiers.assign(1, modifiers);
  c.keyBindings->hasKeyLists = true;
  return kContinue;
}

// --- Visibility, pointer, drag and target ------------------------------------------

SharedRef<Interface> OwnerOf(Call& call) {
  // The owner the call came with is preferred. Otherwise it is looked up by the component's
  // interface id, and the result may still be empty, so callers test it.
  if (call.ownerReference) return call.ownerReference;
  SharedRef<Interface> owner;
  if (InterfaceSet* set = ScriptInterfaces()) set->Get(call.component.interfaceId, owner);
  return owner;
}

ScriptStatus SetComponentHidden(Call& call) {
  const uint8_t hidden = call.state.PopInt() == 1 ? 1 : 0;
  Component& c = call.component;
  c.hidden = hidden;
  if (const SharedRef<Interface> owner = OwnerOf(call)) {
    // The hidden state lives in two places, on the component and in the owner's list entry, and
    // GetComponentHidden reads the latter. Both must be written together. A component that is not
    // a created child passes -1 as its child index.
    owner->SetComponentHidden(c.componentIndex, c.childIndex == Component::kNone16 ? -1 : c.childIndex, hidden);
  }
  EndPropertyRecord(call, 7);
  return kContinue;
}

ScriptStatus GetComponentHidden(Call& call) {
  Component& c = call.component;
  // Starts as hidden, so a component that is not found in its owner's lists, or has no owner,
  // answers 1.
  int32_t hidden = 1;
  const SharedRef<Interface> owner = OwnerOf(call);
  if (owner && c.componentIndex < owner->components.size()) {
    const ChildEntry& own = owner->components[c.componentIndex];
    if (c.childIndex == Component::kNone16) {
      // The entry must hold this very component. If another one now stands at that index, its
      // state is not reported for this one.
      if (own.component.get() == &c) hidden = own.hidden;
    } else if (const auto* layer = own.component ? dynamic_cast<const LayerComponent*>(own.component.get()) : nullptr) {
      const ChildList& children = layer->listC;
      const auto holds = [&c](const ChildEntry& e) { return e.component && e.component->childIndex == c.childIndex; };
      // A child normally sits at the position equal to its index, so that place is tried first;
      // the search, which is charged, runs when it is not there.
      if (c.childIndex < children.size() && holds(children[c.childIndex])) {
        hidden = children[c.childIndex].hidden;
      } else {
        call.state.ChargeElements(children.size());
        const auto it = std::find_if(children.begin(), children.end(), holds);
        if (it != children.end()) hidden = it->hidden;
      }
    }
  }
  call.state.PushInt(hidden);
  return kContinue;
}

template <uint8_t Component::*Field>
ScriptStatus SetByteFlag(Call& call) {
  call.component.*Field = call.state.PopInt() == 1 ? 1 : 0;
  return kContinue;
}

template <uint8_t Component::*Field>
ScriptStatus SetByte(Call& call) {
  call.component.*Field = static_cast<uint8_t>(call.state.PopInt() & 255);
  return kContinue;
}

template <uint8_t Component::*Field>
ScriptStatus ClearBits(Call& call) {
  // Takes out the named bits and keeps the rest: 7 with operand 2 becomes 5.
  call.component.*Field = static_cast<uint8_t>(call.component.*Field & ~(call.state.PopInt() & 255));
  return kContinue;
}

template <uint8_t Component::*Field>
ScriptStatus AddBits(Call& call) {
  call.component.*Field = static_cast<uint8_t>(call.component.*Field | (call.state.PopInt() & 255));
  return kContinue;
}

template <int32_t Index>
ScriptStatus SetInputSetting(Call& call) {
  call.component.inputSettings[Index] = static_cast<uint8_t>(call.state.PopInt() & 255);
  return kContinue;
}

ScriptStatus SetComponentDragRenderMode(Call& call) {
  const int32_t mode = call.state.PopInt();
  // Modes 0 to 3 are stored. Anything else, negative numbers included through the unsigned cast,
  // leaves the old mode in place.
  if (static_cast<uint32_t>(mode) <= 3) call.component.dragMode = static_cast<uint8_t>(mode);
  return kContinue;
}

ScriptStatus SetComponentDragParent(Call& call) {
  const int32_t child = call.state.PopInt();
  const int32_t uid = call.state.PopInt();
  SharedRef<Component> parent;
  InterfaceSet* set = ScriptInterfaces();
  // Two values of -1 mean no drag parent, which is a valid request and not an error.
  if (uid == -1 && child == -1) {
    call.component.dragParent = WeakRef<Component>();
    return kContinue;
  }
  if (child == -1) {
    // With no child given, the uid has to lead to a component, or the script ends. A missing child
    // in the other branch is milder: the reference stays empty and the drag parent is cleared.
    if (set == nullptr || set->GetComponent(uid, parent) == InterfaceStatus::Failed || !parent) {
      return RaiseScriptError();
    }
  } else if (set != nullptr) {
    set->GetChild(uid, child, parent);
  }
  // Held weakly, so being a drag parent does not keep a component alive.
  call.component.dragParent = parent ? WeakRef<Component>(parent) : WeakRef<Component>();
  return kContinue;
}

ScriptStatus BeginComponentDrag(Call& call) {
  const int32_t y = call.state.PopInt();
  const int32_t x = call.state.PopInt();
  if (InterfaceManager* manager = ScriptInterfaceManager()) manager->BeginDrag(call.reference, x, y, OwnerOf(call));
  return kContinue;
}

ScriptStatus GetComponentTargetMask(Call& call) {
  InterfaceManager* manager = ScriptInterfaceManager();
  const int32_t flags =
      manager != nullptr ? manager->GetComponentEventFlags(call.component).flags : call.component.eventMask;
  // Takes the seven bits from bit 11 upwards: flags of 0x1800 give 3. Without a manager the
  // component's own event mask is used in place of the flags the manager works out.
  call.state.PushInt(flags >> 11 & 0x7F);
  return kContinue;
}

// Stores the name and where it came from. The callers below use 0 for a friend, 1 and 2 for the
// member group, 3 and 4 for the bound channel, 5 for the chat channel and 255 for no target.
void SetTarget(Component& c, const std::string& name, int32_t kind) {
  c.runtimeText = name;
  c.targetKind = static_cast<uint8_t>(kind);
}

ScriptStatus SetComponentTargetFromBoundChannel(Call& call) {
  const int32_t index = call.state.PopInt();
  std::string name;
  bool firstGroup = false;
  // A negative index or a failed look-up leaves the previous target as it was;
  // ClearComponentTarget is the way to remove it.
  if (index >= 0 && ComponentLookups().BoundChannelMember(call.state, index, name, firstGroup)) {
    SetTarget(call.component, name, firstGroup ? 3 : 4);
  }
  return kContinue;
}

ScriptStatus SetComponentTargetFromMemberGroup(Call& call) {
  const int32_t which = call.state.PopInt();
  const int32_t index = call.state.PopInt();
  std::string text;
  if (index >= 0 && ComponentLookups().MemberGroupEntry(which, index, text)) {
    SetTarget(call.component, text, which == 1 ? 1 : 2);
  }
  return kContinue;
}

ScriptStatus SetComponentTargetFromChatChannel(Call& call) {
  const int32_t index = call.state.PopInt();
  std::string name;
  if (index >= 0 && ComponentLookups().ChatChannelMember(index, name)) SetTarget(call.component, name, 5);
  return kContinue;
}

ScriptStatus SetComponentTargetFromFriends(Call& call) {
  const int32_t index = call.state.PopInt();
  std::string name;
  if (index >= 0 && ComponentLookups().FriendName(index, name)) SetTarget(call.component, name, 0);
  return kContinue;
}

ScriptStatus ClearComponentTarget(Call& call) {
  SetTarget(call.component, std::string(), 255);
  return kContinue;
}

// --- Parameters --------------------------------------------------------------------

void RemoveParam(Component& c, int32_t id) {
  // The binary search needs the list sorted by key. It finds the first key not below id, so the
  // equality test afterwards keeps a missing parameter from removing its neighbour.
  auto it = std::lower_bound(c.params.begin(), c.params.end(), id,
                             [](const ComponentParam& p, int32_t key) { return p.key < key; });
  if (it != c.params.end() && it->key == id) c.params.erase(it);
}

// Adding or removing a parameter shifts those after it in the sorted list.
void ChargeParamShift(Call& call) { call.state.ChargeElements(call.component.params.size()); }

ScriptStatus SetComponentParam(Call& call) {
  const int32_t value = call.state.PopInt();
  const int32_t param = call.state.PopInt();
  ChargeParamShift(call);
  int32_t intDefault = 0;
  std::string stringDefault;
  ComponentLookups().ParamDefaults(param, intDefault, stringDefault);
  // A value equal to the default is expressed by having no entry, so setting it removes the stored
  // one. If the default is 0, storing 5 and then 0 leaves the list as it was at first.
  if (value == intDefault) {
    RemoveParam(call.component, param);
  } else {
    ComponentParam entry;
    entry.key = param;
    entry.intValue = value;
    call.component.SetParam(entry);
  }
  return kContinue;
}

ScriptStatus SetComponentStringParam(Call& call) {
  const int32_t param = call.state.PopInt();
  std::string value = PopText(call.state);
  ChargeParamShift(call);
  int32_t intDefault = 0;
  std::string stringDefault;
  ComponentLookups().ParamDefaults(param, intDefault, stringDefault);
  // The same rule as for integers, compared with the string default.
  if (value == stringDefault) {
    RemoveParam(call.component, param);
  } else {
    ComponentParam entry;
    entry.key = param;
    entry.isString = true;
    entry.text = std::move(value);
    call.component.SetParam(entry);
  }
  return kContinue;
}

// --- Stacking order and the size-change hook ----------------------------------------

// The sibling lists (list, drawing order) of a component and its position
// in the first; false when no list holds it.
bool FindSiblingPosition(Call& call, ChildList*& list, ChildList*& order, size_t& position) {
  Component& c = call.component;
  const SharedRef<Interface> owner = OwnerOf(call);
  if (!owner) return false;
  // There are three places to look. A created child is in its layer's listC at the position of its
  // child index; a component without a parent is among the interface's roots; any other is in its
  // parent layer's listA. Each has a second list that keeps the drawing order.
  if (c.childIndex != Component::kNone16) {
    if (c.componentIndex >= owner->components.size()) return false;
    auto* layer = dynamic_cast<LayerComponent*>(owner->components[c.componentIndex].component.get());
    if (layer == nullptr) return false;
    list = &layer->listC;
    order = &layer->listD;
    position = c.childIndex;
    // A position outside the list is not read.
    return position < list->size() && (*list)[position].component.get() == &c;
  }
  if (c.parentIndex == Component::kNone16) {
    list = &owner->roots;
    order = &owner->secondRoots;
  } else {
    if (c.parentIndex >= owner->components.size()) return false;
    auto* layer = dynamic_cast<LayerComponent*>(owner->components[c.parentIndex].component.get());
    if (layer == nullptr) return false;
    list = &layer->listA;
    order = &layer->listB;
  }
  // These lists are not indexed by the component's number, so the position has to be searched for,
  // and the search is charged by the list's length.
  call.state.ChargeElements(list->size());
  for (position = 0; position < list->size(); ++position) {
    if ((*list)[position].component.get() == &c) return true;
  }
  return false;
}

ScriptStatus BringComponentToFront(Call& call) {
  ChildList* list = nullptr;
  ChildList* order = nullptr;
  size_t i = 0;
  if (!FindSiblingPosition(call, list, order, i)) return kContinue;
  // The entry is taken from the sibling list, so whatever it carries besides the component, such
  // as its hidden state, comes from there and not from the drawing order.
  const ChildEntry moved = (*list)[i];
  // The drawing order is copied from the list, or searched and shifted.
  call.state.ChargeLookups(std::max(list->size(), order->size()));
  // An empty drawing order is built on first use from the sibling list, with the moved entry last,
  // which is the front. From A, B, C, bringing A forward gives B, C, A. The sibling list itself
  // keeps its order, so positions found in it stay right.
  if (order->empty()) {
    order->reserve(list->size());
    for (size_t k = 0; k < list->size(); ++k) {
      if (k != i) order->push_back((*list)[k]);
    }
    order->push_back(moved);
    return kContinue;
  }
  auto it = std::find_if(order->begin(), order->end(),
                         [&](const ChildEntry& e) { return e.component.get() == &call.component; });
  // Nothing to do when the component is already in front, or when the drawing order does not
  // contain it.
  if (it == order->end() || it + 1 == order->end()) return kContinue;
  order->erase(it);
  order->push_back(moved);
  return kContinue;
}

ScriptStatus SendComponentToBack(Call& call) {
  ChildList* list = nullptr;
  ChildList* order = nullptr;
  size_t i = 0;
  if (!FindSiblingPosition(call, list, order, i)) return kContinue;
  const ChildEntry moved = (*list)[i];
  call.state.ChargeLookups(std::max(list->size(), order->size()));
  if (order->empty()) {
    order->reserve(list->size());
    // The mirror image of bringing to the front: the moved entry goes in first, so A, B, C with C
    // sent back gives C, A, B.
    order->push_back(moved);
    for (size_t k = 0; k < list->size(); ++k) {
      if (k != i) order->push_back((*list)[k]);
    }
    return kContinue;
  }
  auto it = std::find_if(order->begin(), order->end(),
                         [&](const ChildEntry& e) { return e.component.get() == &call.component; });
  if (it == order->end()) return kContinue;
  // Erased before it is inserted again, or the component would stand in the order twice.
  order->erase(it);
  order->insert(order->begin(), moved);
  return kContinue;
}

ScriptStatus QueueComponentSizeHook(Call& call) {
  // Hooks queued from hooks go one level deeper each time. A script at depth 9 may still queue one
  // for depth 10, and a script at depth 10 ends with an error, which stops a size hook from
  // setting itself off for ever. The check comes first, so it applies even when the component has
  // no such hook.
  if (call.state.hookDepth > 9) return RaiseScriptError();
  const Component& c = call.component;
  const ComponentHook* hook = c.hooks != nullptr ? c.hooks->Find(43) : nullptr;
  InterfaceManager* manager = ScriptInterfaceManager();
  if (hook != nullptr && manager != nullptr) {
    manager->QueueA().AppendNestedEvent(*hook, c.TargetKey(), call.reference, call.state.hookDepth + 1);
  }
  return kContinue;
}

// --- The table -------------------------------------------------------------------

struct Row {
  // One operation under its two opcodes, with the wrapper that finds the component for each.
  ScriptOp active;
  ScriptOp byUid;
  ScriptOperation activeForm;
  ScriptOperation uidForm;
};

// The operation is a template argument, so the two wrappers are ordinary functions made for it at
// compile time and the row holds nothing but opcodes and pointers.
template <ComponentOperation Op>
constexpr Row Pair(ScriptOp active, ScriptOp byUid) {
  return {active, byUid, &ActiveForm<Op>, &UidForm<Op>};
}

// Builds the second opcode's name by adding ByUid, so both names must exist in ScriptOp. An
// operation whose template arguments contain a comma has to stand in parentheses, or the
// preprocessor takes it for two macro arguments.
#define HLX_PAIR(name, op) Pair<op>(ScriptOp::name, ScriptOp::name##ByUid)

// A new instruction is added as one row here. Opcodes that do not follow the ByUid naming, like
// the second pair for GetTextFont, call Pair directly.
const Row kRows[] = {
    // Position, size and scrolling.
    HLX_PAIR(SetComponentPosition, &SetComponentPosition),
    HLX_PAIR(SetComponentSize, &SetComponentSize),
    HLX_PAIR(SetComponentAspectRatio, &SetComponentAspectRatio),
    HLX_PAIR(SetComponentExtendToWindowEdges, &SetComponentExtendToWindowEdges),
    HLX_PAIR(SetLayerScrollSize, &SetLayerScrollSize),
    HLX_PAIR(SetLayerScrollPosition, &SetLayerScrollPosition),
    HLX_PAIR(GetComponentX, &GetIntField<&Component::x>),
    HLX_PAIR(GetComponentY, &GetIntField<&Component::y>),
    HLX_PAIR(GetComponentWidth, &GetIntField<&Component::width>),
    HLX_PAIR(GetComponentHeight, &GetIntField<&Component::height>),
    HLX_PAIR(GetLayerScrollX, &GetVirtual<&Component::GetScrollX>),
    HLX_PAIR(GetLayerScrollY, &GetVirtual<&Component::GetScrollY>),
    HLX_PAIR(GetLayerScrollWidth, &GetVirtual<&Component::GetScrollWidth>),
    HLX_PAIR(GetLayerScrollHeight, &GetVirtual<&Component::GetScrollHeight>),
    HLX_PAIR(GetComponentContainer, &GetComponentContainer),
    // Colour, transparency, rectangles and lines.
    HLX_PAIR(SetComponentColour, &SetComponentColour),
    HLX_PAIR(GetComponentColour, &GetIntField<&Component::colour>),
    HLX_PAIR(SetComponentTransparency, &SetComponentTransparency),
    HLX_PAIR(GetComponentTransparency, &GetComponentTransparency),
    HLX_PAIR(SetRectangleFilled, (&SetClassFlag<RectangleComponent, &RectangleComponent::filled>)),
    HLX_PAIR(SetLineWidth, &SetLineWidth),
    HLX_PAIR(SetLineMirrored, (&SetClassFlag<LineComponent, &LineComponent::rising>)),
    // Texts.
    HLX_PAIR(SetComponentText, &SetComponentText),
    HLX_PAIR(GetComponentText, &GetComponentText),
    HLX_PAIR(SetTextFont, &SetTextFont),
    HLX_PAIR(GetTextFont, &GetTextFont),
    Pair<&GetTextFont>(ScriptOp::GetTextFontAt1464, ScriptOp::GetTextFontAt1422),
    HLX_PAIR(SetTextLayout, &SetTextLayout),
    HLX_PAIR(SetTextShadow, (&SetClassFlag<TextComponent, &TextComponent::shadow>)),
    HLX_PAIR(SetTextMaxLines, &SetTextMaxLines),
    HLX_PAIR(SetTextOptionFlag, (&SetTextRecordFlag<&TextComponent::versionFlag, 19>)),
    HLX_PAIR(SetTextExtraFlag, (&SetTextRecordFlag<&TextComponent::extraFlag, 21>)),
    HLX_PAIR(GetTextCharacterPosition, &GetTextCharacterPosition),
    HLX_PAIR(GetTextCharacterAt, &GetTextCharacterAt),
    // Sprites.
    HLX_PAIR(SetComponentSprite, &SetComponentSprite),
    HLX_PAIR(GetComponentSprite, &GetComponentSprite),
    HLX_PAIR(SetSpriteRotation, &SetSpriteRotation),
    HLX_PAIR(GetSpriteRotation, &GetSpriteRotation),
    HLX_PAIR(SetSpriteOutline, &SetSpriteOutline),
    HLX_PAIR(SetSpriteShadowColour, &SetSpriteShadowColour),
    HLX_PAIR(SetSpriteTiled, (&SetClassFlag<SpriteComponent, &SpriteComponent::tiled>)),
    HLX_PAIR(SetSpriteFlipVertical, (&SetClassFlag<SpriteComponent, &SpriteComponent::flipVertical>)),
    HLX_PAIR(SetSpriteFlipHorizontal, (&SetClassFlag<SpriteComponent, &SpriteComponent::flipHorizontal>)),
    HLX_PAIR(SetSpriteVariantFlag, &SetSpriteVariantFlag),
    HLX_PAIR(SetSpriteStoredFlag, &SetSpriteStoredFlag),
    HLX_PAIR(GetSpriteSize, &GetSpriteSize),
    // Models.
    HLX_PAIR(SetModelComponentModel, &SetModelComponentModel),
    HLX_PAIR(SetModelComponentEntityModel, &SetModelComponentEntityModel<2>),
    HLX_PAIR(SetModelComponentEntityModelFirstList, &SetModelComponentEntityModel<6>),
    HLX_PAIR(SetModelComponentLocalPlayer, &SetModelComponentLocalPlayer),
    HLX_PAIR(SetModelComponentLocalPlayerForm2, &SetModelComponentLocalPlayerForm2),
    HLX_PAIR(SetModelComponentPlayerForm2, &SetModelComponentPlayerForm2),
    HLX_PAIR(GetModelComponentModel, &GetModelComponentModel),
    HLX_PAIR(SetModelAnimation, &SetModelAnimation),
    HLX_PAIR(SetModelView, &SetModelView),
    HLX_PAIR(SetModelZoom, &SetModelZoom),
    HLX_PAIR(GetModelZoom, &GetModelField<&ModelComponent::zoom>),
    HLX_PAIR(GetModelAngleX, &GetModelField<&ModelComponent::rotationX>),
    HLX_PAIR(GetModelAngleY, &GetModelField<&ModelComponent::rotationY>),
    HLX_PAIR(GetModelAngleZ, &GetModelField<&ModelComponent::rotationZ>),
    HLX_PAIR(GetModelViewOffsetX, &GetModelField<&ModelComponent::offsetX>),
    HLX_PAIR(GetModelViewOffsetY, &GetModelField<&ModelComponent::offsetY>),
    HLX_PAIR(SetModelPositionOffset, &SetModelPositionOffset),
    HLX_PAIR(SetModelProjectionFlag, (&SetClassFlag<ModelComponent, &ModelComponent::orthographic>)),
    HLX_PAIR(SetModelExtraValues, &SetModelExtraValues),
    HLX_PAIR(SetModelLighting, &SetModelLighting),
    HLX_PAIR(ResetModelLighting, &ResetModelLighting),
    HLX_PAIR(SetModelRecolour, &SetModelRecolour),
    HLX_PAIR(SetModelRetexture, &SetModelRetexture),
    // Model customisation.
    HLX_PAIR(SetModelPartModel, &SetModelPartModel<false>),
    HLX_PAIR(SetModelPartModelFirstList, &SetModelPartModel<true>),
    HLX_PAIR(SetModelPartTransformed, &SetModelPartTransformed),
    HLX_PAIR(SetModelPartRecolourPair, (&SetModelPartPair<true, false>)),
    HLX_PAIR(SetModelPartRetexturePair, (&SetModelPartPair<false, false>)),
    HLX_PAIR(SetModelPartRecolourPairFirstList, (&SetModelPartPair<true, true>)),
    HLX_PAIR(SetModelPartRetexturePairFirstList, (&SetModelPartPair<false, true>)),
    HLX_PAIR(SetModelRecolourReplacement, &SetModelReplacement<true>),
    HLX_PAIR(SetModelRetextureReplacement, &SetModelReplacement<false>),
    // Shown items.
    HLX_PAIR(ShowPlayerItemWithCount, (&ShowItemOnComponent<1, 1>)),
    HLX_PAIR(ShowPlayerItemWithoutCount, (&ShowItemOnComponent<1, 0>)),
    HLX_PAIR(ShowPlayerItemWithStackCount, (&ShowItemOnComponent<1, 2>)),
    HLX_PAIR(ShowItemWithCount, (&ShowItemOnComponent<0, 1>)),
    HLX_PAIR(ShowItemWithoutCount, (&ShowItemOnComponent<0, 0>)),
    HLX_PAIR(ShowItemWithStackCount, (&ShowItemOnComponent<0, 2>)),
    HLX_PAIR(GetComponentItem, &GetComponentItem),
    HLX_PAIR(GetComponentItemAmount, &GetComponentItemAmount),
    // Options, focus, cursors and option keys.
    HLX_PAIR(SetComponentOption, &SetComponentOption),
    HLX_PAIR(GetComponentOption, &GetComponentOption),
    HLX_PAIR(ClearComponentOptions, &ClearComponentOptions),
    HLX_PAIR(SetComponentOptionCursor, &SetComponentOptionCursor),
    HLX_PAIR(SetComponentOptionBase, &SetStringField<&Component::opBase>),
    HLX_PAIR(GetComponentOptionBase, &GetComponentOptionBase),
    HLX_PAIR(SetComponentContinueText, &SetStringField<&Component::eventOpText>),
    HLX_PAIR(SetComponentFocusText, &SetStringField<&Component::targetVerb>),
    HLX_PAIR(SetComponentFocusOptionCursor, &SetShortField<&Component::targetCursor>),
    HLX_PAIR(SetComponentFocusValues, &SetComponentFocusValues),
    HLX_PAIR(SetComponentCursor, &SetShortField<&Component::mouseOverCursor>),
    HLX_PAIR(SetComponentOptionKeyTiming, &SetComponentOptionKeyTiming),
    HLX_PAIR(SetComponentFocusKeyTiming, &SetComponentFocusKeyTiming),
    HLX_PAIR(StopComponentOptionKeyRepeat, &StopComponentOptionKeyRepeat),
    HLX_PAIR(StopComponentFocusKeyRepeat, &StopComponentFocusKeyRepeat),
    HLX_PAIR(SetComponentOptionKeyCode, &SetComponentOptionKeyCode),
    HLX_PAIR(SetComponentFocusKeyCode, &SetComponentFocusKeyCode),
    HLX_PAIR(SetComponentFocusKeys, &SetComponentFocusKeys),
    // Visibility, pointer, drag and target.
    HLX_PAIR(SetComponentHidden, &SetComponentHidden),
    HLX_PAIR(GetComponentHidden, &GetComponentHidden),
    HLX_PAIR(SetComponentPointerReleaseFlag, &SetByteFlag<&Component::mouseOpaque>),
    HLX_PAIR(SetComponentMouseOverState, &SetByteFlag<&Component::hovered>),
    HLX_PAIR(SetComponentDragDeadZone, &SetByte<&Component::dragDeadZone>),
    HLX_PAIR(SetComponentDragDeadTime, &SetByte<&Component::dragDeadTime>),
    HLX_PAIR(SetComponentDragRenderMode, &SetComponentDragRenderMode),
    HLX_PAIR(SetComponentDragParent, &SetComponentDragParent),
    HLX_PAIR(BeginComponentDrag, &BeginComponentDrag),
    HLX_PAIR(GetComponentTargetMask, &GetComponentTargetMask),
    HLX_PAIR(ClearComponentPointerDirections, &ClearBits<&Component::pressDirections>),
    HLX_PAIR(AddComponentPointerDirections, &AddBits<&Component::pressDirections>),
    HLX_PAIR(SetComponentPointerDirections, &SetByte<&Component::pressDirections>),
    HLX_PAIR(ClearComponentGestureBits, &ClearBits<&Component::twoPointerDirections>),
    HLX_PAIR(AddComponentGestureBits, &AddBits<&Component::twoPointerDirections>),
    HLX_PAIR(SetComponentGestureBits, &SetByte<&Component::twoPointerDirections>),
    HLX_PAIR(SetComponentGestureStep, &SetByte<&Component::twoPointerThreshold>),
    HLX_PAIR(SetComponentInputSettingA, &SetInputSetting<0>),
    HLX_PAIR(SetComponentInputSettingB, &SetInputSetting<1>),
    HLX_PAIR(SetComponentInputSettingC, &SetInputSetting<2>),
    HLX_PAIR(SetComponentInputSettingD, &SetInputSetting<3>),
    HLX_PAIR(SetComponentTargetFromBoundChannel, &SetComponentTargetFromBoundChannel),
    HLX_PAIR(SetComponentTargetFromMemberGroup, &SetComponentTargetFromMemberGroup),
    HLX_PAIR(SetComponentTargetFromChatChannel, &SetComponentTargetFromChatChannel),
    HLX_PAIR(SetComponentTargetFromFriends, &SetComponentTargetFromFriends),
    HLX_PAIR(ClearComponentTarget, &ClearComponentTarget),
    // Parameters.
    HLX_PAIR(SetComponentParam, &SetComponentParam),
    HLX_PAIR(SetComponentStringParam, &SetComponentStringParam),
    // Stacking order and the size-change hook.
    HLX_PAIR(BringComponentToFront, &BringComponentToFront),
    HLX_PAIR(SendComponentToBack, &SendComponentToBack),
    HLX_PAIR(QueueComponentSizeHook, &QueueComponentSizeHook),
};

#undef HLX_PAIR

}  // namespace

// Gives the set registered by itself, or null when there is none.
InterfaceSet* RegisteredScriptInterfaceSet() { return gInterfaces; }

// Enters both forms of each row, then lets the hook and tree groups add theirs to the same table.
void RegisterComponentScriptOperations(ScriptOpcodeTable& table) {
  for (const Row& row : kRows) {
    table.Register(row.active, row.activeForm);
    table.Register(row.byUid, row.uidForm);
  }
  // The second active opcode of the integer parameter setter.
  table.Register(ScriptOp::SetComponentParamAt904, &ActiveForm<&SetComponentParam>);
  RegisterComponentHookOperations(table);
  RegisterComponentTreeOperations(table);
}

// Replaces any earlier set, and null takes it away. The set is not owned, so its owner has to
// detach it before destroying it.
void SetScriptInterfaceSet(InterfaceSet* set) { gInterfaces = set; }

}  // namespace hlx
