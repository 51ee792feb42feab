// Owns: ScriptContextHostSet (held by ClientMembers).
// Binds: fonts, property records, clock, goals and progress to the script context and client-state operations.
// Order: made in the client init's step 12, after the client-state operations; released first.
//
// ScriptContextHosts: the running client's answers to the script machine's
// questions about fonts, the server's pending property records, the clock
// and the client's texts, the goals' points and the progress of the cache
// update, the GPU benchmark and the world load.
//
// Each class is given the parts of the application it reads when it is
// made and reads them on every call (a later boot's objects are the ones
// read; the slots of later-made objects are passed as slots): the
// definitions' font metrics, the game state's one
// ComponentPropertyRegistry, the login controller's account
// record and the launcher parameters, the goal store of the definitions,
// the background cache downloader, the client init's benchmark and the
// client world's loading figures.
//
// Ownership: the client init owns them (ScriptContextHostSet) and binds them
// into its script context and the client-state operations; the release
// takes them out again first. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/containers/SharedRef.h"
#include "definitions/loaders/FontLoader.h"
#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"

namespace hlx {

class BootDriver;
class ComponentPropertyRegistry;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSignInSession;
struct TickSubsystems;

// One font of the definitions as the script library measures with it: the
// same measuring and line breaking the text components draw with.
class ClientScriptFont final : public ScriptFont {
 public:
  explicit ClientScriptFont(SharedRef<::hlx::Font> metrics) : metrics_(std::move(metrics)) {}
  // The line height, then the two metric bytes, the ascent and the descent.
  ScriptFontMetrics Metrics() const override;
  int32_t MeasureTextWidth(const StringBase& text) const override;
  void BreakLines(const StringBase& text, int32_t width, std::vector<String>& lines) const override;
  // The definitions' font object it was made from.
  const ::hlx::Font* Source() const { return metrics_.get(); }

 private:
  SharedRef<::hlx::Font> metrics_;
};

// The fonts of the definition manager: pending while the definitions are
// not loaded (also after a reset, until they are again), missing for an id
// no font has. A cached font whose object is no longer the manager's (the
// definitions were loaded again) is made again from the manager's.
class ClientScriptFonts final : public ScriptFontSource {
 public:
  // The definitions are the subsystems' definitions stage, while there is one.
  explicit ClientScriptFonts(const TickSubsystems& subsystems) : subsystems_(subsystems) {}
  FontLookup GetFont(int32_t fontId, const ScriptFont*& font) override;

 private:
  const TickSubsystems& subsystems_;
  std::map<int32_t, std::unique_ptr<ClientScriptFont>> fonts_;  // made on first use
};

// A script's write of a client variable ends the server's pending record of
// it in the game state's registry, at the frame's time.
class ClientScriptProperties final : public ScriptPropertyRegistry {
 public:
  explicit ClientScriptProperties(ComponentPropertyRegistry& registry) : registry_(registry) {}
  void EndProperty(int32_t kind, int32_t id) override;

 private:
  ComponentPropertyRegistry& registry_;
};

// The computer's clock corrected by the server's time of the last login
// success, the game login reply's name text and launcher parameter 30.
class ClientScriptClock final : public ClientClockSource {
 public:
  static constexpr int32_t kTextParameter = 30;

  ClientScriptClock(const ClientSignInSession& session, const std::unique_ptr<BootDriver>& bootDriver)
      : session_(session), bootDriver_(bootDriver) {}
  int64_t NowSeconds() override;
  int64_t ServerTimeOffsetMs() override;
  void LoginReplyName(String& name) override;
  void TextParameter30(String& text) override;

 private:
  const ClientSignInSession& session_;
  const std::unique_ptr<BootDriver>& bootDriver_;
};

// The goals of the definitions, evaluated with the player's state as the
// completed-points total asks (day 0).
class ClientGoalPoints final : public GoalPointSource {
 public:
  int32_t GoalCount() override;
  bool GoalPoints(int32_t goal, int32_t& points) override;
  int32_t Evaluate(int32_t goal, GoalEvaluations& evaluations) override;
};

// The background cache download as the update's progress record: its
// state (below 2 while it reads the indexes and the store's figures), the
// two preparing steps, its rate, and one request entry per archive that
// takes part (received/expected: groups checked of the archive's groups;
// X/Y: groups the store lacked and groups requested of them). The reset
// of the options operations restarts the done count from what is done now;
// the download itself goes on.
class ClientUpdateProgress final : public ProgressSource {
 public:
  static constexpr int32_t kPreparingSteps = 2;
  static constexpr int32_t kBenchmarkReady = 1;

  // runOptions: whether lines for developers are printed.
  ClientUpdateProgress(const ClientCacheUpdate& cache, const std::unique_ptr<ClientMembers>& members,
                       const ClientRunOptions& runOptions)
      : cache_(cache), members_(members), runOptions_(runOptions) {}
  void CacheProgress(CacheUpdateProgress& out) override;
  void SetCacheProgressFlag(bool flag) override { cacheFlag_ = flag; }
  void GpuBenchmark(int32_t& state, uint64_t& tests, uint64_t& queued) override;
  // The scene renderer's preparation list is not built: logged once, none.
  void ScenePreparation(uint32_t& done, uint32_t& entries) override;
  void SetSceneRendererFlag(bool flag) override { sceneFlag_ = flag; }
  // The client world's loading percentage while it prepares an area, 100
  // once the local player stands in a loaded world, else 0.
  int32_t WorldLoadPercent() override;
  int32_t WorldLoadCap() override;
  bool WorldLoadFlag() override { return worldLoadFlag_; }
  void SetWorldLoadValues(int32_t s1, int32_t s2, bool flag) override;

  // The options operations' view: groups done since the last reset of all
  // groups; false while no update runs.
  bool UpdateCounts(uint32_t& done, uint32_t& total);
  void ResetUpdateCounts();

  bool CacheFlag() const { return cacheFlag_; }
  bool SceneFlag() const { return sceneFlag_; }

 private:
  const ClientCacheUpdate& cache_;
  const std::unique_ptr<ClientMembers>& members_;
  const ClientRunOptions& runOptions_;
  bool cacheFlag_ = false;
  bool sceneFlag_ = false;
  bool worldLoadFlag_ = false;
  int32_t worldLoadS1_ = 0;
  int32_t worldLoadS2_ = 0;
  int32_t doneBase_ = 0;       // groups done when the options last reset the count
  bool scenePrepareLogged_ = false;
};

// The hosts above, made and bound by the client init.
struct ScriptContextHostSet {
  std::unique_ptr<ClientScriptFonts> fonts;
  std::unique_ptr<ClientScriptProperties> properties;
  std::unique_ptr<ClientScriptClock> clock;
  std::unique_ptr<ClientGoalPoints> goals;
  std::unique_ptr<ClientUpdateProgress> progress;
};

// What the hosts read; the boot driver and the members are the
// application's slots, read when a script asks.
struct ScriptContextHostParts {
  const TickSubsystems& subsystems;
  const ClientGameProtocol& gameProtocol;
  const ClientSignInSession& signInSession;
  const std::unique_ptr<BootDriver>& bootDriver;
  const ClientCacheUpdate& cacheUpdate;
  const std::unique_ptr<ClientMembers>& clientMembers;
  const ClientRunOptions& runOptions;
};

// Makes the hosts, sets the context's fonts and property registry and binds
// the client-state operations' clock, goals and progress.
void WireScriptContextHosts(const ScriptContextHostParts& parts, ScriptContext& context, ScriptContextHostSet& hosts);
// Takes them off the context and the operations, then destroys them.
void ReleaseScriptContextHosts(ScriptContext& context, ScriptContextHostSet& hosts);

}  // namespace hlx
