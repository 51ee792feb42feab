/*
 * Answers the script machine's questions by reading the client's live parts on each call; little
 * is kept here beyond the font cache, the base of the update count and a few flags. Fonts come
 * from the definition manager, goal points from the goal store, and progress from the downloader,
 * the benchmark and the world. When a part does not exist yet, the answer is a neutral one such as
 * zero, empty text or a pending state. Wiring makes the hosts and puts raw pointers to them into
 * the script context and the bound client-state hosts, so release has to clear those pointers
 * before the hosts are destroyed.
 */
#include "app/init/scripts/ScriptContextHosts.h"

#include <algorithm>
#include <ctime>
#include <string_view>

#include "app/parts/CacheUpdate.h"
#include "app/parts/GameProtocol.h"
#include "app/parts/RunOptions.h"
#include "app/parts/SignInSession.h"
#include "app/tick/TickSubsystems.h"
#include "app/FrameClock.h"
#include "core/diag/Log.h"
#include "app/boot/BootDriver.h"
#include "app/init/ClientInit.h"
#include "app/init/world/WorldWiring.h"
#include "app/login/LoginController.h"
#include "app/tick/GpuBenchmark.h"
#include "cache/BackgroundDownload.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GoalDefinition.h"
#include "interface/ComponentPropertyRegistry.h"
#include "ops/DefinitionQueryOperations.h"
#include "protocol/ProtocolClient.h"
#include "text/Font.h"

namespace hlx {

// --- Fonts ---

ScriptFontMetrics ClientScriptFont::Metrics() const {
  // Reads the metrics without a null check: GetFont makes a font only after the manager has
  // returned one.
  ScriptFontMetrics out;
  out.metric = metrics_->lineHeight;
  out.bytes[0] = metrics_->metric0;
  out.bytes[1] = metrics_->metric1;
  out.bytes[2] = metrics_->ascent;
  out.bytes[3] = metrics_->descent;
  return out;
}

int32_t ClientScriptFont::MeasureTextWidth(const StringBase& text) const {
  return text::Font::MeasureTextWidth(text.View(), *metrics_);
}

void ClientScriptFont::BreakLines(const StringBase& text, int32_t width, std::vector<String>& lines) const {
  // The text box's breaking: the space a line breaks at is dropped, markup kept.
  std::vector<TextLine> broken;
  text::Font::BreakLines(broken, text.Data(), text.Length(), *metrics_, &width, true, false);
  lines.clear();
  lines.reserve(broken.size());
  for (const TextLine& line : broken) lines.emplace_back(std::string_view(line.text));
}

FontLookup ClientScriptFonts::GetFont(int32_t fontId, const ScriptFont*& font) {
  // Cleared first, so the caller holds null on both the pending and the missing path.
  font = nullptr;
  // A font is made from one set of definitions and goes with it: while the
  // manager reloads nothing is answered, and once it is ready again an entry
  // whose metrics are no longer the manager's is made anew (or dropped when
  // the new set has no such font).
  const DefinitionManager* definitions = subsystems_.DefinitionManagerOrNull();
  // The cache is left alone while pending; stale entries are sorted out one id at a time, at the
  // next lookup after the manager is ready.
  if (definitions == nullptr || !definitions->Ready()) return FontLookup::Pending;
  SharedRef<::hlx::Font> metrics = definitions->FindFont(fontId);
  auto made = fonts_.find(fontId);
  if (!metrics) {
    if (made != fonts_.end()) fonts_.erase(made);
    return FontLookup::Missing;
  }
  // Identity is compared by address, not by content. Replacing or erasing an entry destroys the
  // old ClientScriptFont, so a pointer from an earlier GetFont of the same id must not be kept
  // across this call.
  if (made == fonts_.end() || made->second->Source() != metrics.get()) {
    made = fonts_.insert_or_assign(fontId, std::make_unique<ClientScriptFont>(std::move(metrics))).first;
  }
  font = made->second.get();
  return FontLookup::Ready;
}

// --- Component properties ---

void ClientScriptProperties::EndProperty(int32_t kind, int32_t id) {
  // A kind and id without a record get one here, so End is given a record in either case.
  registry_.End(registry_.GetOrCreate(kind, id), static_cast<uint64_t>(GetFrameClock().frameTimeMs));
}

// --- Clock and client texts ---

int64_t ClientScriptClock::NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t ClientScriptClock::ServerTimeOffsetMs() {
  return session_.loginController ? session_.loginController->account.serverClockOffset : 0;
}

void ClientScriptClock::LoginReplyName(String& name) {
  name = session_.loginController
             ? String(std::string_view(session_.loginController->account.worldText))
             : String();
}

void ClientScriptClock::TextParameter30(String& text) {
  text = bootDriver_ ? String(std::string_view(bootDriver_->parameters.Text(kTextParameter))) : String();
}

// --- Goals ---

int32_t ClientGoalPoints::GoalCount() {
  GoalDefinitionProvider* goals = QueryGoalStore();
  return goals != nullptr ? static_cast<int32_t>(goals->GoalIdBound()) : 0;
}

bool ClientGoalPoints::GoalPoints(int32_t goal, int32_t& points) {
  DefinitionRef<GoalDefinition> found = QueryGoal(goal);
  // An id without a goal leaves points untouched; callers must test the result before reading it.
  if (!found) return false;
  points = found->points;
  return true;
}

int32_t ClientGoalPoints::Evaluate(int32_t goal, GoalEvaluations& evaluations) {
  DefinitionRef<GoalDefinition> found = QueryGoal(goal);
  if (!found) return kGoalNotEligible;
  // The goals a requirement names are evaluated once for the whole total.
  GoalMemo memo(evaluations.size());
  // Earlier results seed the memo, and what it holds afterwards is written back. With goals 7 and
  // 9 known and 12 added during evaluation, the caller's map ends with all three, and the next
  // call starts from them.
  for (const auto& [id, result] : evaluations) memo.Insert(id) = result;
  const int32_t result = found->Evaluate(QueryPlayer(), 0, memo);
  for (const auto& [id, known] : memo.Results()) evaluations[id] = known;
  return result;
}

// --- Progress ---

void ClientUpdateProgress::CacheProgress(CacheUpdateProgress& out) {
  // Starts from a fresh record, so requests from the caller's previous poll do not pile up and a
  // missing downloader yields the defaults.
  out = CacheUpdateProgress();
  const CacheDownloader* downloader = cache_.cacheDownloader.get();
  if (downloader == nullptr) return;
  out.state = downloader->CurrentState();
  out.stepCount = kPreparingSteps;
  // Keeps the index inside the step count: states 0 and 1 give 0 and 1, and a later state such as
  // 5 still gives 1.
  out.stepIndex = std::min(downloader->CurrentState(), kPreparingSteps - 1);
  out.rate = downloader->Rate();
  for (const CacheDownloader::Progress& item : downloader->Items()) {
    CacheRequestProgress entry;
    // Archives that take no part are still pushed, only marked unused, so entries keep the order
    // and number of the downloader's items.
    entry.inUse = item.counts && !item.left_out;
    entry.size = item.size;
    // Negative counts are raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    entry.received = static_cast<uint32_t>(std::max(item.checked, 0));
    entry.expected = static_cast<uint32_t>(std::max(item.total, 0));
    entry.valueX = static_cast<uint32_t>(std::max(item.requestable, 0));
    entry.valueY = static_cast<uint32_t>(std::max(item.requested, 0));
    entry.weight = item.weight;
    out.requests.push_back(entry);
  }
}

void ClientUpdateProgress::GpuBenchmark(int32_t& state, uint64_t& tests, uint64_t& queued) {
  const ::hlx::GpuBenchmark* benchmark = members_ ? members_->gpuBenchmark.get() : nullptr;
  if (benchmark == nullptr) {
    // No benchmark made: nothing runs, the start-up's is ready to start.
    state = kBenchmarkReady;
    tests = queued = 0;
    return;
  }
  state = benchmark->State();
  tests = static_cast<uint64_t>(benchmark->TestCount());
  queued = static_cast<uint64_t>(benchmark->QueuedCount());
}

void ClientUpdateProgress::ScenePreparation(uint32_t& done, uint32_t& entries) {
  // The flag belongs to this host, so repeated questions log one line until the hosts are made
  // anew.
  if (!scenePrepareLogged_) {
    scenePrepareLogged_ = true;
    Log(LogLevel::kDebug, log_tag::kClient,
        "scripts: no scene preparation list is available (it belongs to the scene renderer)");
  }
  done = entries = 0;
}

int32_t ClientUpdateProgress::WorldLoadPercent() {
  const ClientWorld* world = members_ ? members_->world.get() : nullptr;
  return world != nullptr ? world->loadingPercent : 0;
}

int32_t ClientUpdateProgress::WorldLoadCap() {
  // The entity tick lifts the cap once it steps a world.
  ClientWorld* world = members_ ? members_->world.get() : nullptr;
  return world != nullptr && world->Get() != nullptr ? 100 : 0;
}

void ClientUpdateProgress::SetWorldLoadValues(int32_t s1, int32_t s2, bool flag) {
  worldLoadS1_ = s1;
  worldLoadS2_ = s2;
  worldLoadFlag_ = flag;
}

bool ClientUpdateProgress::UpdateCounts(uint32_t& done, uint32_t& total) {
  const CacheDownloader* downloader = cache_.cacheDownloader.get();
  // On false, done and total are not written.
  if (downloader == nullptr || downloader->CurrentState() == CacheDownloader::kFinished) return false;
  total = static_cast<uint32_t>(std::max(downloader->TotalGroups(), 0));
  // With a base of 120 and 150 groups done, this gives 30, while total still counts all groups.
  // The clamp covers a count below the base, as when another downloader has taken the slot: 10 -
  // 120 becomes 0, not a huge unsigned number.
  done = static_cast<uint32_t>(std::max(downloader->GroupsDone() - doneBase_, 0));
  return true;
}

void ClientUpdateProgress::ResetUpdateCounts() {
  const CacheDownloader* downloader = cache_.cacheDownloader.get();
  doneBase_ = downloader != nullptr ? downloader->GroupsDone() : 0;
}

// --- Wiring ---

void WireScriptContextHosts(const ScriptContextHostParts& parts, ScriptContext& context, ScriptContextHostSet& hosts) {
  // Must come first: assigning new hosts over old ones would destroy them while the context still
  // points at them.
  ReleaseScriptContextHosts(context, hosts);
  hosts.fonts = std::make_unique<ClientScriptFonts>(parts.subsystems);
  context.fonts = hosts.fonts.get();
  // The registry is bound by reference, so the protocol client must exist by now and outlive this
  // host. Without it no property host is made.
  if (parts.gameProtocol.protocolClient) {
    hosts.properties = std::make_unique<ClientScriptProperties>(parts.gameProtocol.protocolClient->gameState.properties);
    context.componentProperties = hosts.properties.get();
  }
  hosts.clock = std::make_unique<ClientScriptClock>(parts.signInSession, parts.bootDriver);
  hosts.goals = std::make_unique<ClientGoalPoints>();
  hosts.progress = std::make_unique<ClientUpdateProgress>(parts.cacheUpdate, parts.clientMembers, parts.runOptions);
  ClientStateHosts& bound = BoundClientStateHosts();
  bound.clock = hosts.clock.get();
  bound.goals = hosts.goals.get();
  bound.progress = hosts.progress.get();
}

void ReleaseScriptContextHosts(ScriptContext& context, ScriptContextHostSet& hosts) {
  // Each pointer is cleared only if it still refers to this set's host, so a binding made by
  // another set since then survives.
  if (hosts.fonts && context.fonts == hosts.fonts.get()) context.fonts = nullptr;
  if (hosts.properties && context.componentProperties == hosts.properties.get()) context.componentProperties = nullptr;
  ClientStateHosts& bound = BoundClientStateHosts();
  if (hosts.clock && bound.clock == hosts.clock.get()) bound.clock = nullptr;
  if (hosts.goals && bound.goals == hosts.goals.get()) bound.goals = nullptr;
  if (hosts.progress && bound.progress == hosts.progress.get()) bound.progress = nullptr;
  // Destroys the hosts once nothing bound here refers to them. A second release finds the members
  // empty and changes nothing.
  hosts = ScriptContextHostSet();
}

}  // namespace hlx
