// RendererProgramCache: the scene renderer's shader program cache -- the
// one ProgramCache of the client (render/shaders/ProgramCache.h) in its role
// as a device resource of category 0 and as the keeper of the program
// preload list in the cache store.
//
// Device reset: phase 0 releases every program's GL objects (the records
// stay); phase 1 builds every cached program again from its kept texts and
// binds the effect blocks of its mask. The release of GPU objects at
// shutdown is phase 0's half.
//
// Preload list: SetSettingsNode keeps the "ShaderManager" table of the cache
// store and queues the read of its "PreloadList" value (ReadPreloadList
// queues it again after each world loading period); the answer (or its
// absence) reaches ProgramCache::OnPreloadListRead on the main thread when
// the stores are pumped, and only while the cache lives. WritePreloadList
// queues the list of programs used within the last 12 hours under the same
// key; SavePreloadList does that and then drops every cached program (the
// renderer's destruction). Without a node nothing is read or written.
//
// Owned by the SceneRenderer; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "render/resources/DeviceResource.h"
#include "render/shaders/ProgramCache.h"

namespace hlx {

class FileSystemSqlStore;

class RendererProgramCache final : public ProgramCache, public DeviceResource {
 public:
  static constexpr const char* kStoreName = "ShaderManager";
  static constexpr const char* kPreloadKey = "PreloadList";

  // buildTime: the stamp a stored list must carry to be accepted.
  explicit RendererProgramCache(uint64_t buildTime);
  ~RendererProgramCache() override;

  void ReleaseGpuObjects() override { ReleasePrograms(); }
  void OnDeviceReset(int32_t phase) override;

  // Replaces the settings node (a previous one is dropped) and reads the
  // stored list from it; null drops the node only.
  void SetSettingsNode(std::shared_ptr<FileSystemSqlStore> node);
  // Starts one load of the list: the node's stored record, or, without a
  // node, the default list at once. Run at boot and again after each
  // loading period of the world, so the programs that period used are
  // listed for the next preload.
  void ReadPreloadList();
  const std::shared_ptr<FileSystemSqlStore>& SettingsNode() const { return settingsNode_; }
  // Queues the write of the list; false without a node. `now`: seconds of
  // the render frame clock, the time base of the programs' last use.
  bool WritePreloadList(float now);
  // WritePreloadList, then every program reference is dropped.
  void SavePreloadList(float now);

  // Set when the start-up benchmark has ended: from then on the frame
  // builds one listed program per frame until the list is done.
  bool preloadRequested = false;
  // The frame's preload step: the next listed program when requested and
  // listed programs are left; false when nothing was done.
  bool PreloadFrameStep(float now);
  // The loading screen's figures while the preload runs.
  bool PreloadProgress(int32_t& index, int32_t& length) const;

  // The effect blocks bound to every program it builds again after a device
  // reset; the renderer links its own at construction (null: no blocks).
  const EffectBlockTable* defines = nullptr;
  uint64_t BuildTime() const { return buildTime_; }
  // Reads of the list answered so far (stored or not).
  int32_t PreloadReadsAnswered() const { return readsAnswered_; }

 private:
  uint64_t buildTime_;
  std::shared_ptr<FileSystemSqlStore> settingsNode_;
  // The answer of a queued read reaches the cache only while this lives.
  std::shared_ptr<RendererProgramCache*> self_;
  int32_t readsAnswered_ = 0;
};

}  // namespace hlx
