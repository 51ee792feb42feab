/*
 * Answers script queries about the entity, location or object an event refers to and about what is
 * under the mouse, and records the destination marker's look. Event targets come from the script
 * state and may be null; mouse-over targets and the marker come from hosts bound for the process.
 * Each query pushes the same number and types of values whether or not its target exists, so
 * scripts can pop a fixed layout. The marker ids are kept here and forwarded to the host only when
 * they change.
 */
#include "ops/EventTargetOperations.h"

#include <memory>
#include <string>

#include "ops/GameStateOperations.h"
#include "ops/SpriteKeywordTable.h"
#include "protocol/GameState.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

EventTargetHosts gEventTargetHosts;
// Both ids start at -1, so a first request for -1 counts as no change and reaches no marker.
int32_t gMarkerSpriteId = -1;
int32_t gMarkerModelId = -1;

// A scene object's position is its tile's corner; its centre is half a tile on.
constexpr int32_t kEventObjectCentre = 256;

ScriptStatus GetEventEntityName(ScriptContext&, ScriptState& s) {
  s.PushString(s.eventEntity != nullptr ? s.eventEntity->DisplayName() : String());
  return ScriptStatus::Continue;
}

// Pushes five integers in all cases: a validity flag, then left, top, right and bottom, with
// bottom on top of the stack. On failure the edges go out as zeros, whatever ScreenRect left in
// them.
ScriptStatus PushEventScreenRect(ScriptState& s, ScriptEventEntity* target) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  const bool valid = target != nullptr && target->ScreenRect(left, top, right, bottom);
  s.PushInt(valid ? 1 : 0);
  s.PushInt(valid ? left : 0);
  s.PushInt(valid ? top : 0);
  s.PushInt(valid ? right : 0);
  s.PushInt(valid ? bottom : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetEventEntityScreenRect(ScriptContext&, ScriptState& s) {
  return PushEventScreenRect(s, s.eventEntity.get());
}
ScriptStatus GetEventLocationScreenRect(ScriptContext&, ScriptState& s) {
  return PushEventScreenRect(s, s.eventLocation.get());
}
ScriptStatus GetEventObjectScreenRect(ScriptContext&, ScriptState& s) {
  return PushEventScreenRect(s, s.eventObject.get());
}

// Without a camera view (or an object): 0, 0 and depth -1.
ScriptStatus ProjectEventTarget(ScriptState& s, ScriptEventEntity* target, int32_t offsetXZ) {
  // Popped before the target is tested, so the operand leaves the stack even when there is nothing
  // to project.
  const int32_t height = s.PopInt();
  int32_t x = 0, y = 0, depth = -1;
  if (target == nullptr || !target->ProjectToScreen(height, offsetXZ, x, y, depth)) {
    // Restores the defaults, so nothing a failed projection wrote to the outputs reaches the
    // script.
    x = 0;
    y = 0;
    depth = -1;
  }
  s.PushInt(x);
  s.PushInt(y);
  s.PushInt(depth);
  return ScriptStatus::Continue;
}

ScriptStatus ProjectEventEntity(ScriptContext&, ScriptState& s) { return ProjectEventTarget(s, s.eventEntity.get(), 0); }
ScriptStatus ProjectEventLocation(ScriptContext&, ScriptState& s) {
  return ProjectEventTarget(s, s.eventLocation.get(), 0);
}
ScriptStatus ProjectEventObject(ScriptContext&, ScriptState& s) {
  return ProjectEventTarget(s, s.eventObject.get(), kEventObjectCentre);
}

ScriptStatus GetEventEntityChatText(ScriptContext&, ScriptState& s) {
  const GameStateHosts& game = BoundGameStateHosts();
  const int32_t chatMode = game.game != nullptr ? game.game->chatMode1 : 0;
  String text;
  if (s.eventEntity == nullptr || !s.eventEntity->OverheadChatText(chatMode, text)) {
    s.PushString(String());
    return ScriptStatus::Continue;
  }
  if (game.spriteKeywords != nullptr && game.spriteKeywords->enabled) {
    const std::string formatted = game.spriteKeywords->FormatSpriteTag(std::string(text.View()));
    s.PushString(String(std::string_view(formatted)));
  } else {
    s.PushString(text);
  }
  return ScriptStatus::Continue;
}

// Pushes one integer and three strings in every branch. An open menu takes precedence over a
// target, and Second chooses which of the two targets is asked for.
template <bool Second>
ScriptStatus PushMouseOverTarget(ScriptContext&, ScriptState& s) {
  MouseOverTargets* targets = gEventTargetHosts.mouseOver;
  int32_t openValue = 0;
  MouseOverTarget target;
  if (targets != nullptr && targets->MenuOpen(openValue)) {
    s.PushInt(openValue);
    s.PushString(String());
    s.PushString(String());
    s.PushString(String());
  } else if (targets != nullptr && targets->Target(Second, target)) {
    // The last branch pushes 0 for no target, so a target whose own kind is 0 is reported as 5,
    // which keeps the two apart.
    s.PushInt(target.kind == 0 ? 5 : target.kind);
    s.PushString(target.first);
    s.PushString(target.second);
    std::string tags;
    for (int32_t sprite : target.sprites) tags += "<sprite=" + std::to_string(sprite) + ">";
    s.PushString(String(std::string_view(tags)));
  } else {
    s.PushInt(0);
    s.PushString(String());
    s.PushString(String());
    s.PushString(String());
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetDestinationMarkerAppearance(ScriptContext&, ScriptState& s) {
  const int32_t modelId = s.PopInt();
  const int32_t spriteId = s.PopInt();
  DestinationMarkerAppearance* marker = gEventTargetHosts.destinationMarker;
  if (spriteId != gMarkerSpriteId) {
    // Recorded even with no marker bound, so DestinationMarkerSpriteId still reports it. Repeating
    // the same id later sends nothing.
    gMarkerSpriteId = spriteId;
    if (marker != nullptr) marker->SetSprite(spriteId);
  }
  if (modelId != gMarkerModelId) {
    gMarkerModelId = modelId;
    if (marker != nullptr) marker->SetModel(modelId);
  }
  return ScriptStatus::Continue;
}

}  // namespace

// Replaces the whole set of hosts but keeps the stored marker ids; a newly bound marker is sent an
// id only when that id next changes.
void BindEventTargetHosts(const EventTargetHosts& hosts) { gEventTargetHosts = hosts; }
const EventTargetHosts& BoundEventTargetHosts() { return gEventTargetHosts; }
int32_t DestinationMarkerSpriteId() { return gMarkerSpriteId; }
int32_t DestinationMarkerModelId() { return gMarkerModelId; }

void RegisterEventTargetOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetEventEntityName, GetEventEntityName);
  table.Register(ScriptOp::GetEventEntityScreenRect, GetEventEntityScreenRect);
  table.Register(ScriptOp::GetEventLocationScreenRect, GetEventLocationScreenRect);
  table.Register(ScriptOp::GetEventObjectScreenRect, GetEventObjectScreenRect);
  table.Register(ScriptOp::ProjectEventEntity, ProjectEventEntity);
  table.Register(ScriptOp::ProjectEventLocation, ProjectEventLocation);
  table.Register(ScriptOp::ProjectEventObject, ProjectEventObject);
  table.Register(ScriptOp::GetEventEntityChatText, GetEventEntityChatText);
  table.Register(ScriptOp::PushMouseOverTargetA, PushMouseOverTarget<false>);
  table.Register(ScriptOp::PushMouseOverTargetB, PushMouseOverTarget<true>);
  table.Register(ScriptOp::SetDestinationMarkerAppearance, SetDestinationMarkerAppearance);
}

}  // namespace hlx
