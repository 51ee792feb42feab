// TickSubsystems: what the game tick calls on the client's subsystems that
// live outside the application shell (definitions, renderer, world,
// interfaces, sound, asset workers, protocol senders...).
//
// Each interface is the tick's narrow view of one subsystem; the subsystem's
// own class implements it. The application owns every subsystem object
// (created by the client init) through the TickSubsystems record and the
// shutdown destroys them in its fixed order. The record holds the renderer,
// the world, the interfaces and the chat by their own classes, which the
// rest of the client reaches past the tick's view. An absent object skips
// its steps of the tick. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/tick/LoadingProgress.h"

namespace hlx {

class AssetWorkerPool;
class ArchiveSet;
class DefinitionManager;
class ClientSceneRenderer;
class ClientTickWorld;
class InterfaceRuntime;
class ClientChatMessages;

// The definition manager.
class TickDefinitions {
 public:
  virtual ~TickDefinitions() = default;
  // The manager itself, which the client's other parts look definitions up
  // in; null for a stand-in that only plays the loading figures.
  virtual DefinitionManager* Manager() = 0;
  virtual void Update() = 0;
  virtual DefinitionLoadStatus LoadStatus() const = 0;
  // The stat list the stat table is built from; entries stay owned here.
  virtual size_t StatCount() const = 0;
  virtual const void* StatEntry(size_t index) const = 0;
  // The variable type of a variable definition of the server domain's kind; -1 without one.
  virtual int32_t VariableType(int32_t variableId) const = 0;
  // Installs the tick's value formatter on the provider of the formatted
  // variable kind; false while that provider does not exist.
  virtual bool InstallValueFormatter() = 0;
  // The track named by the login-music entry; -1 without one.
  virtual int32_t LoginMusicTrack() const = 0;
  // What the cache lacks for the definitions to load at all (the archive
  // numbers its master index does not list), comma-separated; empty when
  // nothing is known to be missing.
  virtual std::string MissingContent() const = 0;
};

// The scene renderer.
class TickRenderer {
 public:
  virtual ~TickRenderer() = default;
  virtual void Update() = 0;
  virtual int32_t ViewportWidth() const = 0;
  virtual int32_t ViewportHeight() const = 0;
};

// The world with its entities and its target-area preparation.
class TickWorld {
 public:
  virtual ~TickWorld() = default;
  virtual void UpdateEntities(uint32_t ticksRun, uint32_t framesPresented) = 0;
  // A target area is being prepared and is not yet past 90 %.
  virtual bool PreparingTargetArea() const = 0;
  // The world-target-area step: binds the map square's scene data and
  // advances the world's update around the target until it reports 100.
  virtual void UpdateTargetArea(uint32_t ticksRun) = 0;
};

// The interface runtime: interface tree, hooks, option menu, component changes.
class TickInterfaces {
 public:
  virtual ~TickInterfaces() = default;
  virtual void ProcessTree(bool lastTickOfFrame) = 0;
  virtual void RunHooks() = 0;
  // The option menu: rebuilt every tick while closed or asked to rebuild.
  virtual bool MenuNeedsRebuild() const = 0;
  virtual void ClearTextLayouts(bool alsoPriorityLists) = 0;
  virtual void UpdateMenu() = 0;
  virtual void ApplyComponentChanges() = 0;
  // Draws the interfaces over the frame; false when there is nothing to draw.
  virtual bool DrawFrame(int32_t width, int32_t height) = 0;
  // Whether this frame's interface pass shows a black screen instead of the
  // interface tree: no top-level interface, or the loading screen covers
  // the window.
  virtual bool CoversWindow() const = 0;
};

// The protocol's per-tick senders (the packet reading is the application's
// PacketDecoderSet).
class TickProtocol {
 public:
  virtual ~TickProtocol() = default;
  virtual void SendWindowFocusState() = 0;
  virtual void SendInputState() = 0;
};

// The client object's input records.
class TickClientInput {
 public:
  virtual ~TickClientInput() = default;
  virtual void AdvanceInputQueue() = 0;  // one entry of the 50-entry event queue
  virtual void SnapshotInput() = 0;      // current input state becomes the previous one
};

// The sound manager.
class TickSound {
 public:
  virtual ~TickSound() = default;
  virtual int32_t CurrentMusicTrack() const = 0;
  // Plays the login screens' track, fading the current one out (or only
  // fades out when music is off or no channel is free).
  virtual void PlayLoginMusic(int32_t track) = 0;
  // One tick of the sound cache's age sweep (9000 ticks).
  virtual void SweepSoundCache() = 0;
  virtual void OnFocusGained() = 0;
};

// The asset worker pool.
class TickAssetPool {
 public:
  virtual ~TickAssetPool() = default;
  virtual void PumpMainThread() = 0;
  // The pool and the cache archives its requests read; null when absent.
  virtual AssetWorkerPool* WorkerPool() = 0;
  virtual ArchiveSet* Archives() = 0;
};

// The GPU test runner: while its state is 0 the tick takes its reduced branch.
class TickGpuTests {
 public:
  virtual ~TickGpuTests() = default;
  virtual int32_t State() const = 0;
};

// The host-resolution service of the login screens.
class TickHostResolver {
 public:
  virtual ~TickHostResolver() = default;
  virtual bool Active() const = 0;
  virtual void Update() = 0;
  virtual void ReleasePending() = 0;
};

// The chat message list.
class ChatMessageSink {
 public:
  virtual ~ChatMessageSink() = default;
  virtual void AddChatMessage(int32_t kind, const std::string& sender, const std::string& text) = 0;
};

// Declared so that the default destruction (reverse order) keeps users
// before what they use: world and interfaces, then definitions, then the renderer.
// The classes of the four slots held by their own class are only declared
// here: the record is made and destroyed where they are complete (the
// application's constructors and destructor).
struct TickSubsystems {
  std::unique_ptr<ClientSceneRenderer> renderer;
  std::unique_ptr<TickDefinitions> definitions;
  std::unique_ptr<ClientTickWorld> world;
  std::unique_ptr<InterfaceRuntime> interfaces;
  std::unique_ptr<TickProtocol> protocol;
  std::unique_ptr<TickClientInput> clientInput;
  std::unique_ptr<TickSound> sound;
  std::unique_ptr<TickAssetPool> assets;
  std::unique_ptr<TickGpuTests> gpuTests;
  std::unique_ptr<TickHostResolver> hostResolver;
  std::unique_ptr<ClientChatMessages> chat;

  // The definitions' manager: null until the definitions are made, and for a
  // stand-in that only plays the loading figures.
  DefinitionManager* DefinitionManagerOrNull() const { return definitions ? definitions->Manager() : nullptr; }
};

}  // namespace hlx
