/*
 * Connects the option menu to the running client. MenuRuntime owns the menu and a Host, through
 * which the menu asks for input, fonts, definitions and the selection, and sends its packets and
 * destination marks. Presses queue in the Host, and each Update lets the menu see the oldest one
 * before dropping it. World options are added after the local player's context is refreshed, and
 * drawing happens only for a menu that no script draws. The menu entity classes let the menu treat
 * scene nodes and actors alike when it tests hits, measures footprints and reads names. The Host
 * keeps references to the parts, manager, tick count and script record, so those must outlive the
 * runtime.
 */
#include "app/init/interfaces/MenuRuntime.h"

#include <algorithm>
#include <unordered_map>

#include "app/Application.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/Rendering.h"
#include "app/parts/RunOptions.h"
#include "app/parts/SignInSession.h"
#include "app/tick/TickSubsystems.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/init/ClientInit.h"
#include "app/client/ClientObject.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/definitions/KeptDefinitionCopies.h"
#include "app/init/world/MenuDestinationMarks.h"
#include "app/init/world/WorldMenuEntities.h"
#include "app/tick/Interface2D.h"
#include "definitions/types/SmallDefinitions.h"
#include "model/node/TransformNode.h"
#include "net/Connection.h"
#include "net/OutgoingPacketPool.h"
#include "protocol/PacketTables.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/RenderContext.h"
#include "scene/actors/Actor.h"
#include "scene/picking/ModelHitTest.h"
#include "script/vm/ScriptClientHosts.h"
#include "text/Font.h"

namespace hlx {

// Without a highlight argument, highlight_ keeps its default value; StampHighlight does nothing
// while its styles pointer is null.
ActorMenuEntity::ActorMenuEntity(const SharedRef<Actor>& actor)
    : NodeMenuEntity(SharedRef<SceneNode>(actor)), actor_(actor) {}
ActorMenuEntity::ActorMenuEntity(const SharedRef<Actor>& actor, const ActorHighlightStamp& highlight)
    : NodeMenuEntity(SharedRef<SceneNode>(actor)), highlight_(highlight), actor_(actor) {}

// Lets one menu entity serve another actor without a new allocation. node_ and actor_ must change
// together, since the base class tests hits through node_ while this class reads actor_. The name,
// level, definition and footprint are cleared so that nothing of the previous actor shows until
// the caller fills them in again.
void ActorMenuEntity::Reuse(const SharedRef<Actor>& actor, const ActorHighlightStamp& highlight) {
  node_ = SharedRef<SceneNode>(actor);
  actor_ = actor;
  highlight_ = highlight;
  name.clear();
  combatLevel = 0;
  definition = nullptr;
  footprint = MenuFootprint{};
}

// This and the accessors below read actor_ without a null check, so an entity must hold an actor
// before the menu asks it anything.
int32_t ActorMenuEntity::GetKind() const { return actor_->IsPlayer() ? kPlayer : kNpc; }
Vector3 ActorMenuEntity::WorldPosition() const { return actor_->GetPosition(); }
int32_t ActorMenuEntity::Plane() const { return actor_->level; }
int32_t ActorMenuEntity::Size() const { return actor_->size; }
// The entity pass's tally leaves an actor that shares its tiles with another
// of the same draw priority not drawn there: that is the stacked flag.
bool ActorMenuEntity::Stacked() const { return actor_->drawSuppressed != 0; }
// An actor is neither an item pile nor a location, so these two answer with nothing and leave
// their output arguments untouched.
bool ActorMenuEntity::PileItems(std::vector<int32_t>&) const { return false; }
const MenuLocationDefinition* ActorMenuEntity::Location(int32_t&, int32_t&, int32_t&) const { return nullptr; }

bool NodeMenuEntity::BoundsCentre(Vector3& centre) const {
  TransformNode* transform = node_ ? node_->transform : nullptr;
  // The flag is checked before the world bounds are asked for. On every false return centre keeps
  // the caller's value, so the result has to be tested before centre is used.
  if (transform == nullptr || (transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  const Aabb& box = TransformNode::GetWorldBounds(transform);
  if (box.IsEmpty()) return false;
  // The midpoint on each axis: a box from x 2 to x 6 gives a centre x of 4.
  centre = Vector3{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
  return true;
}

// Copies the node's pick shape into the form the menu reads. A non-zero selector means a capsule
// with two end points; zero means a circle. The node must be set, as it is not checked here.
void NodeMenuEntity::UpdateFootprint(int32_t) {
  const PickShape& shape = node_->pickShape;
  footprint.kind = shape.selector;
  if (shape.selector != 0) {
    footprint.x0 = shape.capsule.x0;
    footprint.y0 = shape.capsule.y0;
    footprint.x1 = shape.capsule.x1;
    footprint.y1 = shape.capsule.y1;
    footprint.radius = shape.capsule.size;
  } else {
    // A circle is stored as a capsule whose ends coincide, so both kinds fill the same fields: a
    // circle at (120, 80) with radius 15 gives both ends as (120, 80) and radius 15.
    footprint.x0 = footprint.x1 = shape.circle.x;
    footprint.y0 = footprint.y1 = shape.circle.y;
    footprint.radius = shape.circle.radius;
  }
}

void ActorMenuEntity::StampHighlight(int32_t stamp, double distanceSquared) {
  // A negative stamp has to be refused before the cast below, because -1 would turn into frame
  // 4294967295.
  if (highlight_.styles == nullptr || stamp < 0) return;
  const uint32_t frame = static_cast<uint32_t>(stamp);
  const float intensity = static_cast<float>(distanceSquared);
  // IsPlayer decides which static cast is valid. The two actor types take different arguments:
  // only the player's call passes highlight_.player.
  if (actor_->IsPlayer()) {
    static_cast<PlayerActor&>(*actor_).UpdateHighlight(frame, true, intensity, *highlight_.styles,
                                                       highlight_.worldState, highlight_.player);
  } else {
    static_cast<NpcActor&>(*actor_).UpdateHighlight(frame, true, intensity, *highlight_.styles,
                                                    highlight_.worldState);
  }
}

// The coordinates play no part: a node without a precise test passes at once, and one that has it
// answers false here and is left to PreciseTest.
bool NodeMenuEntity::QuickTest(int32_t, int32_t) const { return !node_->HasPreciseHitTest(); }

bool NodeMenuEntity::PreciseTest(const PickTestRecord& record) const {
  PickQuery query;
  query.viewProjection = record.viewProjection;
  query.width = record.viewWidth;
  query.height = record.viewHeight;
  // The point and the segment are both filled in from the record, and pointMode tells the hit test
  // which to use. In point mode the record's first end is the point.
  query.pointMode = !record.segment;
  query.pointX = record.x0;
  query.pointY = record.y0;
  query.segment[0] = record.x0;
  query.segment[1] = record.y0;
  query.segment[2] = record.x1;
  query.segment[3] = record.y1;
  return node_->HitTestModel(query);
}

// Answers only for actors that are not players; PlayerInfo is its counterpart, so for a given
// actor exactly one of the two succeeds. On false, out is untouched.
bool ActorMenuEntity::NpcInfo(MenuNpcInfo& out) const {
  if (actor_->IsPlayer()) return false;
  out.index = actor_->index;
  out.name = name;
  out.combatLevel = combatLevel;
  out.definition = definition;
  return true;
}

bool ActorMenuEntity::PlayerInfo(MenuPlayerInfo& out) const {
  if (!actor_->IsPlayer()) return false;
  out.index = actor_->index;
  out.displayName = name;
  out.combatLevel = combatLevel;
  // An actor entity holds a single combat level, so both level fields receive the same number.
  out.combatLevelWithBonus = combatLevel;
  return true;
}

// Queues one packet on the game connection. A descriptor size of zero or more is an exact payload
// length, -1 means a one-byte length goes in front and -2 a two-byte length. True means the packet
// was queued, not that it has been sent.
bool SendGamePacket(const ClientSignInSession& session, int32_t opcode, const std::vector<uint8_t>& payload) {
  Connection* connection = session.gameConnection.get();
  const ClientPacketDescriptor* descriptor = FindClientPacket(opcode);
  if (connection == nullptr || !connection->IsConnected() || descriptor == nullptr) return false;
  // The length checks come before a packet is acquired, so a refused payload never reaches the
  // pool or the outgoing cipher. For example, 300 bytes are refused under size -1, whose limit is
  // 255, but fit under -2.
  if (descriptor->size >= 0 && payload.size() != static_cast<size_t>(descriptor->size)) return false;
  if (descriptor->size == -1 && payload.size() > 255) return false;
  if (descriptor->size == -2 && payload.size() > 0xFFFF) return false;
  PacketHandle packet = OutgoingPacketPool::Acquire(*descriptor, connection->CipherOut());
  if (!packet) return false;
  // The length goes in ahead of the payload and counts the payload alone. Fixed-size packets carry
  // no length, since the size is already known from the descriptor.
  if (descriptor->size == -1) packet->buffer.WriteUInt8(static_cast<uint32_t>(payload.size()));
  if (descriptor->size == -2) packet->buffer.WriteUInt16(static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) packet->buffer.WriteBytes(payload.data(), payload.size());
  // A failed write leaves an incomplete packet, which must not be queued: the receiver would read
  // the following bytes at the wrong place.
  if (packet->buffer.Failed()) return false;
  connection->QueuePacket(packet);
  return true;
}

// The menu's view of the client. Most answers are read from the live parts on each call rather
// than stored, so they follow changes such as a new language or window size without being told.
class MenuRuntime::Host final : public MiniMenuHost {
 public:
  Host(const MenuRuntimeParts& parts, InterfaceManager& manager, const int32_t& ticks,
       const ScriptInterfaceRecord& record)
      : parts_(parts), manager_(manager), ticks_(ticks), record_(record) {}

  int32_t DisplayLanguage() const override {
    // Zero stands in until the startup record and its language are both present.
    return parts_.cacheUpdate.startupRecord && parts_.cacheUpdate.startupRecord->language != nullptr
               ? parts_.cacheUpdate.startupRecord->language->Id
               : 0;
  }
  int32_t ClientState() const override { return parts_.clientState.Get(); }
  int32_t TickCount() const override { return ticks_; }
  int32_t ScreenWidth() const override { return InterfaceScreenWidth(parts_.rendering); }
  int32_t ScreenHeight() const override { return InterfaceScreenHeight(parts_.rendering); }
  void PointerPosition(float& x, float& y) const override {
    x = manager_.Input().pointerX;
    y = manager_.Input().pointerY;
  }
  bool OldestPress(MenuPress& press) const override {
    // The press is only looked at, not removed. MenuRuntime::Update removes it after the menu has
    // run, so repeated asks within one update see the same press.
    if (presses.empty()) return false;
    press = presses.front();
    return true;
  }
  // Selecting and choosing share button 0 and opening takes button 2, so the menu's own state has
  // to tell the first two apart. No press, or another binding, never fires.
  bool BindingFired(int32_t binding, const MenuPress* press) const override {
    if (press == nullptr) return false;
    switch (binding) {
      case kSelect:
      case kChoose: return press->button == 0;
      case kOpen: return press->button == 2;
      default: return false;
    }
  }
  // The scripts' interface rectangle (all zero until a script sets one).
  void InputRectangle(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override {
    x = record_.rect[0];
    y = record_.rect[1];
    width = record_.rect[2];
    height = record_.rect[3];
  }
  // No setting or configuration record of this client carries these two
  // switches: both stay off, and the first ask says so once.
  bool OpenOnSelect() const override {
    NotAvailable(openOnSelectSaid_, "no open-on-select setting: a select click performs the default entry");
    return false;
  }
  bool AlwaysOpen() const override {
    NotAvailable(alwaysOpenSaid_, "no always-open switch: the menu does not open with Cancel alone");
    return false;
  }
  // A drag or a started press gesture; nothing in this client holds
  // presses, so no press-hold count adds to them.
  bool ClickDeferred() const override { return manager_.DragActive() || manager_.PressGestureState().Active(); }
  MenuSelection Selection() const override {
    MenuSelection s;
    s.active = manager_.SelectionActive();
    s.targetMask = manager_.TargetMask();
    s.targetParam = manager_.TargetParam();
    s.targetVerb = manager_.TargetVerb();
    s.selectedName = manager_.SelectedName();
    s.cursor = manager_.CursorId();
    s.selectedUid = manager_.SelectedUid();
    s.selectedChild = manager_.SelectedChild();
    s.selectedObject = manager_.SelectedObject();
    return s;
  }
  void CancelSelection() override { manager_.CancelSelection(); }
  void RunFocusedComponentHook() override { manager_.RunFocusedComponentHook(); }
  // The uid and child are looked up afresh, because a component can go away while it is still
  // selected. The reference starts empty and stays so when nothing is found, which is what gives
  // false.
  bool SelectedComponentExists() const override {
    SharedRef<Component> selected;
    manager_.Set().GetComponentOrChild(manager_.SelectedUid(), manager_.SelectedChild(), selected);
    return static_cast<bool>(selected);
  }
  // The manager's default cursor is the id -1 (the window's arrow), as its
  // selection cursor is while nothing is selected; an entity option without
  // a cursor takes the second value of the option-default pair the scripts set.
  int32_t DefaultCursor() const override { return kArrowCursor; }
  int32_t DefaultOptionCursor() const override { return manager_.optionDefaultPair[1]; }
  void SetMenuIndicator(bool open) override { indicator = open; }
  bool RunTrigger(int32_t type, int32_t key, const std::vector<int32_t>& arguments) override {
    HookScripts* scripts = manager_.Scripts();
    if (scripts == nullptr) return false;
    // A descriptor type of -1 means the given trigger type is not usable, so no script is looked
    // for.
    const TriggerDescriptor trigger = GetTriggerDescriptor(type);
    if (trigger.type == -1) return false;
    std::shared_ptr<const Script> script;
    // The script is looked up first only to learn whether one is ready; the run below finds it
    // again by the same trigger and key. That lets the caller tell a trigger with no ready script
    // from one that was run.
    if (scripts->FindTriggerScript(trigger, key, -1, script) != InterfaceStatus::Ready) return false;
    // The script gets exactly two numbers: missing ones become 0 and further ones are dropped. The
    // list {7} runs it with 7 and 0.
    const int32_t first = arguments.size() > 0 ? arguments[0] : 0;
    const int32_t second = arguments.size() > 1 ? arguments[1] : 0;
    scripts->RunTriggerScriptWithArgs(trigger, key, -1, first, second);
    return true;
  }
  int32_t DefaultFontId() const override {
    if (parts_.rendering.interface2D && parts_.rendering.interface2D->Font() != nullptr)
      return parts_.rendering.interface2D->FontId();
    // The map is ordered by id, so the fallback is the lowest registered id, whatever the order of
    // registration: with fonts 40 and 12 it is 12. With no font at all the answer is -1.
    return fonts.empty() ? -1 : fonts.begin()->first;
  }
  text::Font* FindFont(int32_t id) override {
    // The 2-D interface's own font is tried before the registered ones, matching DefaultFontId, so
    // the id that method returns can be found here.
    if (parts_.rendering.interface2D && parts_.rendering.interface2D->Font() != nullptr &&
        parts_.rendering.interface2D->FontId() == id) {
      return parts_.rendering.interface2D->Font();
    }
    auto found = fonts.find(id);
    return found != fonts.end() ? found->second : nullptr;
  }
  // The sprite archive's sprites, as the overlays draw them.
  SharedRef<MenuSprite> FindSprite(int32_t id) override {
    MenuSprite sprite;
    if (!ClientSpriteOf(parts_.rendering, id, sprite)) return {};
    return MakeShared<MenuSprite>(sprite);
  }
  // Nothing names the entry marker's sprite group, and nothing marks an
  // entry: there is no marker to draw.
  SharedRef<MenuSprite> MarkerSprite() override {
    NotAvailable(markerSaid_, "no entry marker sprite is named: marked entries show no marker");
    return {};
  }
  // The definition kinds of this client hold no icon definitions, and its
  // item definitions no option icon list: entries carry no icons.
  int32_t IconSprite(int32_t) const override {
    NotAvailable(iconsSaid_, "no icon definitions among the definition kinds: option entries show no icons");
    return -1;
  }
  std::vector<int32_t> ItemIcons(int32_t) const override {
    NotAvailable(itemIconsSaid_, "item definitions carry no option icon list: component entries show no icons");
    return {};
  }
  // The parameter definition the selection's target parameter names: its
  // default value, and its integer parameters as the sorted list.
  const KeyValueDefinition* TargetRule(int32_t id) const override {
    // The converted rule is kept in rules under its id, which is why that map is mutable: this
    // const lookup may fill it.
    return FindKeptDefinitionCopy<ParamDefinition>(rules, parts_.subsystems.DefinitionManagerOrNull(),
                                                   kParamDefinitionKind, id,
                                                   [](const ParamDefinition& d) { return TargetRuleOf(d); });
  }
  bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) override {
    return SendGamePacket(parts_.signInSession, opcode, payload);
  }
  // Bit 2 (value 4) of the client object's modifier bits.
  bool ModifierFlag() const override {
    const ClientObject* client = parts_.members ? parts_.members->clientObject.get() : nullptr;
    return client != nullptr && (client->keyboard.ModifierByte() & 4) != 0;
  }
  void MarkDestinationAtTile(int32_t x, int32_t z) override {
    MarkMenuDestinationTile(parts_.members, parts_.gameProtocol, x, z);
  }
  void MarkDestinationAtEntity(const SharedRef<SceneNode>& entity, int32_t spriteMode) override {
    MarkMenuDestinationEntity(parts_.members, parts_.gameProtocol, entity, spriteMode);
  }
  void MarkDestinationAtPlayer(int32_t index) override { MarkMenuDestinationPlayer(parts_.members, index); }
  const MenuItemDefinition* ItemDefinition(int32_t item) const override {
    return items.Find(parts_.subsystems.DefinitionManagerOrNull(), item);
  }

  static std::unique_ptr<KeyValueDefinition> TargetRuleOf(const ParamDefinition& d) {
    auto rule = std::make_unique<KeyValueDefinition>();
    rule->defaultValue = d.defaultInt;
    if (const SharedRef<ParamMap>& params = d.Params()) {
      // A parameter map marks the rule as having a list even when it holds no integers, so an
      // empty list differs from no list. Values of other types are skipped: one integer and one
      // text value give a list of one.
      rule->hasList = true;
      for (const ParamMap::Entry& entry : params->Entries()) {
        if (const int32_t* value = entry.value.Get<int32_t>()) rule->list.emplace_back(entry.key, *value);
      }
      std::sort(rule->list.begin(), rule->list.end());
    }
    return rule;
  }
  // Each message has its own flag, so it is logged once per Host however often the menu asks. The
  // flags are mutable because the askers are const.
  void NotAvailable(bool& said, const char* what) const {
    if (said) return;
    said = true;
    Log(LogLevel::kDebug, log_tag::kClient, "option menu: %s", what);
  }

  std::deque<MenuPress> presses;  // this tick's presses, oldest first, at most kPressLimit
  // The fonts are borrowed, so a registered font must stay alive for as long as this Host may hand
  // it out.
  std::map<int32_t, text::Font*> fonts;
  mutable MenuItemDefinitions items;  // the ground items' options, as their definitions load
  mutable std::unordered_map<int32_t, std::unique_ptr<KeyValueDefinition>> rules;  // target rules by id
  bool indicator = false;  // a menu is open
  static constexpr uint32_t kParamDefinitionKind = 11;
  static constexpr int32_t kArrowCursor = -1;
  static constexpr size_t kPressLimit = 50;

 private:
  const MenuRuntimeParts& parts_;
  InterfaceManager& manager_;
  const int32_t& ticks_;
  const ScriptInterfaceRecord& record_;
  mutable bool openOnSelectSaid_ = false, alwaysOpenSaid_ = false, markerSaid_ = false, iconsSaid_ = false,
               itemIconsSaid_ = false;
};

// The menu is built on *host_, so host_ has to be declared before menu_ in the class: members are
// initialised in declaration order, not in the order written here. The sink is set last, once the
// menu exists and has been cleared, so the manager is not given a half-built runtime.
MenuRuntime::MenuRuntime(const MenuRuntimeParts& parts, InterfaceManager& manager, const int32_t& ticks,
                         const ScriptInterfaceRecord& record)
    : parts_(parts),
      manager_(manager),
      host_(std::make_unique<Host>(parts_, manager, ticks, record)),
      menu_(std::make_unique<MiniMenu>(*host_, &manager)) {
  menu_->Clear(true);
  manager.SetMenuSink(this);
}

MenuRuntime::~MenuRuntime() {
  // The manager outlives this object and would otherwise keep a pointer to it.
  manager_.SetMenuSink(nullptr);
  // The scripts' records go with the menu they read.
  EventTargetHosts hosts = BoundEventTargetHosts();
  // Another runtime may have bound itself since; its entry must stay, so only this object's own is
  // taken out.
  if (hosts.mouseOver == this) {
    hosts.mouseOver = nullptr;
    BindEventTargetHosts(hosts);
  }
}

void MenuRuntime::OnPress(float x, float y, int32_t button) {
  // A full queue gives up its oldest press, so the 51st waiting press pushes out the first and the
  // newest is kept.
  if (host_->presses.size() == Host::kPressLimit) host_->presses.pop_front();
  host_->presses.push_back(MenuPress{x, y, button});
}

bool MenuRuntime::MenuIndicator() const { return host_->indicator; }

void MenuRuntime::RegisterFont(text::Font* font) {
  // A second font with the same id replaces the first, and null is ignored.
  if (font != nullptr) host_->fonts[font->Id()] = font;
}

void MenuRuntime::ForgetWorld() { menu_->ForgetWorld(); }

// Copies the local player's index, node, plane and size into the menu's context. Without a named
// local player the context is left as it was; a negative index counts as not named.
void MenuRuntime::RefreshPlayerContext() {
  PlayerContext& player = menu_->playerContext;
  // The local player the server named, once a game login has given one.
  if (!parts_.gameProtocol.protocolClient || !parts_.gameProtocol.protocolClient->localPlayer ||
      parts_.gameProtocol.protocolClient->localPlayer->playerIndex < 0) {
    return;
  }
  player.hasLocalPlayer = true;
  player.localIndex = parts_.gameProtocol.protocolClient->localPlayer->playerIndex;
  ClientEntities* entities = parts_.members ? parts_.members->entities.get() : nullptr;
  if (entities == nullptr) return;
  const SharedRef<PlayerActor>& actor = entities->players.Find(player.localIndex);
  if (!actor) {
    // The player is known but its actor is not in the entity list, so the old node is dropped.
    // Plane and size keep their last values.
    player.localNode = WeakRef<SceneNode>();
    return;
  }
  // A weak reference keeps the menu from holding the actor alive after the world lets it go.
  player.localNode = WeakRef<SceneNode>(SharedRef<SceneNode>(actor));
  player.plane = actor->level;
  player.size = actor->size;
}

void MenuRuntime::AddWorldOptions(MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!AcceptsOptions()) return;
  // The refresh comes before the bounds check, so the context stays current even while the point
  // is outside the view.
  RefreshPlayerContext();
  // The far edges are exclusive: in a view 800 wide, x runs from 0 to 799.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  menu_->AddWorldOptions(&scene, x, y, width, height);
}

// The menu must run first, as it reads the front press through the Host. One press then goes, used
// or not, so three quick presses are spread over three updates.
void MenuRuntime::Update() {
  menu_->Update();
  if (!host_->presses.empty()) host_->presses.pop_front();
}

void MenuRuntime::Draw() {
  // Draw nothing unless a native menu is open and the 2-D renderer is up.
  if (!menu_->IsOpen() || menu_->Scripted()) return;
  RenderContext* main = Application::MainContext();
  Interface2D* drawing = parts_.rendering.interface2D.get();
  // All the checks stand before BeginPass, so no early return can leave a pass without its
  // EndPass.
  if (main == nullptr || drawing == nullptr || drawing->Renderer() == nullptr) return;
  drawing->BeginPass(*main, false);
  menu_->Draw(*drawing->Renderer());
  drawing->EndPass();
}

// The script menu is asked first, so it decides the value if both report open: 6 for a script
// menu, 0 for the native one. Because 0 is a real answer, callers must test the result, not the
// value.
bool MenuRuntime::MenuOpen(int32_t& value) {
  if (menu_->ScriptMenuOpen()) {
    value = 6;
    return true;
  }
  if (!menu_->IsOpen()) return false;
  value = 0;
  return true;
}

bool MenuRuntime::Target(bool second, MouseOverTarget& target) {
  const SharedRef<MiniMenuEntry>& entry = second ? menu_->SecondEntry() : menu_->DefaultEntry();
  if (!entry) return false;
  // An entry without an action reports kind 0. The texts and sprite ids are copied, so the target
  // stays usable after the menu's entries change.
  target.kind = entry->action != nullptr ? entry->action->Kind : 0;
  target.first = String(std::string_view(entry->verb));
  target.second = String(std::string_view(entry->target));
  target.sprites = entry->spriteIds;
  return true;
}

bool MenuRuntime::TopEntry(MenuEntryText& entry) const {
  const SharedRef<MiniMenuEntry>& top = menu_->TopEntry();
  // With no top entry the caller's record is left untouched.
  if (!top) return false;
  entry.verb = top->verb;
  entry.target = top->target;
  entry.extra = top->suffix;
  entry.icons = top->spriteIds;
  return true;
}

}  // namespace hlx
