// The boot's subsystem stages, handed the parts they read: the definition
// manager, the asset worker pool, the world's preparation, the sound manager
// and the developer console, each made through the boot's subsystem calls
// (BootSubsystems); and their halves of the shutdown. Each stage is in the
// folder of what it makes; they share one record of parts because they read
// the same few (the boot's calls, the cache, the settings).
//
// The application makes the parts for each call (SubsystemParts); the
// stages see nothing else of it. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootSubsystems;
class ClientConsole;
class ItemContainerStore;
class ScriptVariableDomains;
struct ClientCacheUpdate;
struct ClientSettings;
struct ClientSound;
struct ClientSystemRecord;
struct TickSubsystems;

struct SubsystemStageParts {
  const std::unique_ptr<BootSubsystems>& boot;          // the calls that make the subsystems
  const ClientCacheUpdate& cache;                       // the cache manager and the start-up record they read
  const ClientSettings& settings;                       // the graphics settings the sound's volumes read
  const ScriptVariableDomains& variableDomains;         // registered by the definitions
  TickSubsystems& subsystems;                           // the definitions, asset workers and sound the tick pumps
  std::unique_ptr<ClientSound>& sound;                  // the sound manager and its files
  std::unique_ptr<ItemContainerStore>& itemContainers;  // made by the world's preparation
  std::unique_ptr<ClientSystemRecord>& systemRecord;    // made by the world's preparation
  std::unique_ptr<ClientConsole>& console;              // the developer console
  std::function<StageResult(float)> reportProgress;     // the boot's percentage; kStop when a quit was asked
  std::function<void(float)> reportProgressOnly;        // the boot's percentage, whatever was asked
};

StageResult MakeDefinitions(const SubsystemStageParts& parts);   // app/init/definitions/DefinitionsStage.cpp
StageResult MakeAssetWorkers(const SubsystemStageParts& parts);  // app/init/assets/AssetWorkersStage.cpp
StageResult PrepareWorld(const SubsystemStageParts& parts);      // app/init/world/WorldPreparationStage.cpp
StageResult MakeSound(const SubsystemStageParts& parts);         // app/init/audio/SoundStage.cpp
StageResult MakeConsole(const SubsystemStageParts& parts);       // app/init/console/ConsoleStage.cpp
void ReleaseDefinitions(const SubsystemStageParts& parts);       // app/init/definitions/DefinitionsStage.cpp
void StopAssetWorkers(const SubsystemStageParts& parts);         // app/init/assets/AssetWorkersStage.cpp
void ReleaseWorldPreparation(const SubsystemStageParts& parts);  // app/init/world/WorldPreparationStage.cpp
void ReleaseSound(const SubsystemStageParts& parts);             // app/init/audio/SoundStage.cpp
void ReleaseConsole(const SubsystemStageParts& parts);           // app/init/console/ConsoleStage.cpp

}  // namespace hlx
