// Owns: ClientMembers (held by the application) and, through it, every object of the client init.
// Binds: the script context's hosts, the variable domains 0, 2, 6 and 9, the client-state observers and the
// game state's slots, each as its user is made.
// Order: the boot's client init stage, after the definitions, the asset workers, the renderer and the prepared world; before
// the sound manager and the developer console. Release runs in reverse.
//
// ClientMembers: the game side of the client, which the application's
// client init (ClientApplication::InitClient, the init list of app/init/ClientStages.h)
// builds in one pass, once per process, from the staged boot.
//
// It creates the objects of its construction order (the input report, the
// client object, the script cache, the script runner, the state holders of
// the start-up wiring, the chat-text codec, the object-cache store and its
// preload list), stores each in its member of ClientMembers, registers the
// observers among them with the client state in construction order (so the
// last one registered hears of a change first) and fills the script opcode
// table from the script machine's one list right after the runner exists.
// The packet decoder set and the login controller are built with the
// connections when the application is constructed; the init takes them as
// they are. Objects another owner holds (the interface runtime's mini-menu
// and map view, the game state's group slots, chat channel and member
// group, the camera's path tracks, the definition operations' table
// indexes) get a slot here that points at them.
//
// Objects whose subsystem is not built yet would be named with their step
// and the reason in kObjectsToCome (empty now); the boot prints that list at
// debug level.
//
// Ownership: ClientMembers owns every object it holds; the application owns
// ClientMembers. Its release (ClientApplication::ReleaseClientMembers,
// called by the shutdown) takes the observers off the client state, then
// runs the releases of the init list's stages from the last to the first;
// what a stage leaves to them goes with ClientMembers' destructor. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/SystemInfo.h"
#include "app/init/definitions/DefinitionWiring.h"
#include "protocol/HuffmanCodec.h"
#include "script/vm/Script.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"

namespace hlx {

class AreaRecord;
class AssetPreloadList;
class CacheManager;
class CameraPathTracks;
class CameraStateObserver;
struct ChatChannel;
class ClientInputReport;
class ClientLoadingBoxSprites;
class DestinationMarkerHolder;
class EntityOverlay;
class ClientEntityOverlayHost;
class FileSystemSqlStore;
class MapViewWiring;
class MiniMenu;
struct PlayerGroup;
class PooledTextList;
class SlotGrid;
class TableIndexCache;
class TypeHandlerRegistry;
struct GroupSlots;
class CameraSystem;
class ClientWorld;
class ClientLocations;
class ClientGroundItems;
class ClientScriptReports;
class ClientVariableStore;
class ClientObject;
class ClientState;
class ClientStateObserver;
class CounterBlock;
class DefinitionManager;
class DeferredComponentChanges;
class GpuBenchmark;
class GpuBenchmarkStarter;
class LoadingOverlay;
struct LobbySession;
class LoginReplyRecord;
class MessageHistory;
class MinimapState;
class PlayerGroupVariables;
class PooledListPair;
class PooledObjectList;
class SlotTable;
class WorldModelState;
class ObjectCacheEntryTable;
class ScheduledVariables;
class ClientNodeSounds;
class ServerVariableStorage;
class RecordLists;
class ScriptRunner;
class ServerScriptBridge;
class ServerUrlOpener;
class ClientServiceWiring;
class ScriptItemContainerReader;
class ApplicationScriptRequests;
class ApplicationScriptLogin;
class ApplicationMemberGroupQueries;
class ApplicationClientValues;
class ApplicationGameDefinitions;
class TextEntryList;
class ValueHolder;
struct GameStateWiring;
struct ScriptContextHostSet;

// One object of the init that waits for its subsystem, and why only that
// subsystem can use it.
struct PendingClientObject {
  int32_t step;
  const char* object;
  const char* subsystem;
  const char* reason;
};
extern const PendingClientObject kObjectsToCome[];
extern const size_t kObjectsToComeCount;

// Client scripts come from the definition manager's table of archive 12 (the
// raw files of its groups); the variable and variable-bit definitions their
// operands name come from the variable kinds, converted once and kept by
// the game-state definitions. A definition not loaded yet leaves the
// operand without one, which the machine treats as an unknown variable.
class DefinitionScriptFiles final : public ScriptFileSource {
 public:
  DefinitionScriptFiles(const DefinitionManager* definitions, ApplicationGameDefinitions* variables)
      : definitions_(definitions), variables_(variables) {}
  ByteBuffer* GetScriptFile(uint32_t id) override;
  std::shared_ptr<const ScriptVariable> FindVariableDefinition(uint32_t domainId, int32_t id) override;
  std::shared_ptr<const ScriptVarBit> FindVarBitDefinition(int32_t id) override;

 private:
  const DefinitionManager* definitions_;  // null: no scripts
  ApplicationGameDefinitions* variables_; // null: no variable definitions
  std::unique_ptr<ByteBuffer> file_;      // the file last asked for; the decoder reads it at once
};

// The chat-text code lengths: the cache file "huffman" of archive 10.
class CacheHuffmanSource final : public HuffmanSource {
 public:
  explicit CacheHuffmanSource(CacheManager* cache) : cache_(cache) {}
  bool FetchLengths(std::vector<uint8_t>& out) override;

 private:
  CacheManager* cache_;  // null: never available
};

// The machine description and the OpenGL strings, as the world preparation
// records them for error reports.
struct ClientSystemRecord {
  SystemInfo machine;
  std::string glRenderer;
  std::string glVersion;
};

struct ClientEntities;
class ContactMarkers;

struct ClientMembers {
  ClientMembers();
  ~ClientMembers();
  ClientMembers(const ClientMembers&) = delete;
  ClientMembers& operator=(const ClientMembers&) = delete;

  // The application's domain-0 store (the player's variables, with the
  // changes the server schedules; the tick applies them when due) and the
  // definitions as the game state and the player-state readers see them.
  std::unique_ptr<ScheduledVariables> playerVariables;
  std::unique_ptr<ApplicationGameDefinitions> gameDefinitions;
  ClientInputReport* inputRecorder = nullptr;            // made here, held by the application
  std::unique_ptr<ClientObject> clientObject;
  std::unique_ptr<LoadingOverlay> loadingOverlay;        // the loading message slot and box
  std::unique_ptr<ClientLoadingBoxSprites> loadingBoxSprites;  // the box's sprites, once a script asks for a box
  // The item containers and the two variable stores as the game state and
  // the scripts reach them; connected to the game state at the end.
  std::unique_ptr<GameStateWiring> gameStateWiring;
  std::unique_ptr<ApplicationPlayerState> playerState;   // what definitions evaluate against
  // The server-decided variables (domain 6) and the player group's own
  // (domain 9, while the game state holds a group) as the scripts reach them.
  std::unique_ptr<ServerVariableStorage> serverVariables;
  std::unique_ptr<PlayerGroupVariables> groupVariables;
  std::unique_ptr<MinimapState> minimap;
  std::unique_ptr<CameraSystem> cameraSystem;
  std::unique_ptr<CameraStateObserver> cameraObserver;
  // The overhead overlays of the game view (its host answers the defaults).
  std::unique_ptr<ClientEntityOverlayHost> entityOverlayHost;
  std::unique_ptr<EntityOverlay> entityOverlay;
  MapViewWiring* mapViewLink = nullptr;                  // the interface runtime's map view
  std::unique_ptr<GpuBenchmark> gpuBenchmark;            // the start-up benchmark over frames
  // The render target and tests a script's benchmark start makes
  // (ClientBenchmarkTests): none while the scene renderer does not exist.
  std::unique_ptr<GpuBenchmarkStarter> benchmarkTests;
  std::unique_ptr<DefinitionScriptFiles> scriptFiles;
  std::unique_ptr<ScriptCache> scriptCache;
  std::unique_ptr<ClientScriptReports> scriptReports;
  ScriptContext scriptContext;
  // The fonts, property registry, clock, goals and progress the context and
  // the client-state operations read.
  std::unique_ptr<ScriptContextHostSet> scriptHosts;
  std::unique_ptr<ScriptRunner> scriptRunner;
  std::unique_ptr<ServerScriptBridge> serverScripts;  // runs the scripts the server asks for
  std::unique_ptr<ServerUrlOpener> serverUrls;        // the web pages the server asks to open
  std::unique_ptr<ClientServiceWiring> clientServices;  // the client-state and game-control packets' host
  std::unique_ptr<ScriptItemContainerReader> scriptItemContainers;
  std::unique_ptr<ApplicationScriptRequests> scriptRequests;
  // The login controller, the member group and the client values as the
  // scripts read them.
  std::unique_ptr<ApplicationScriptLogin> scriptLogin;
  std::unique_ptr<ApplicationMemberGroupQueries> scriptMemberGroup;
  std::unique_ptr<ApplicationClientValues> scriptClientValues;
  ScriptOpcodeTable opcodeTable;                         // filled right after the runner is made
  MiniMenu* miniMenu = nullptr;                          // the interface runtime's
  std::unique_ptr<MessageHistory> messageHistory;
  LobbySession* lobbySession = nullptr;                  // the lobby requests' session (the lobby connection's)
  std::unique_ptr<LoginReplyRecord> loginReply;
  std::unique_ptr<DeferredComponentChanges> deferredChanges;
  // The group channel and settings slots, the chat channel and
  // the member group's record, as the game state keeps them.
  GroupSlots* groupSlots = nullptr;
  ChatChannel* chatChannel = nullptr;
  std::shared_ptr<PlayerGroup>* memberGroup = nullptr;
  std::unique_ptr<TypeHandlerRegistry> handlerRegistry;
  std::unique_ptr<RecordLists> recordLists;
  std::unique_ptr<SlotGrid> slotGrid;
  std::unique_ptr<ObjectCacheEntryTable> objectCacheEntries;  // looked up again after a device reset
  std::unique_ptr<CounterBlock> counters;
  std::unique_ptr<PooledObjectList> pooledWorldObjects;  // animated world objects the scene passes draw
  std::unique_ptr<PooledListPair> pooledObjects;
  std::unique_ptr<AreaRecord> areaRecord;
  std::unique_ptr<SlotTable> slotTable;                  // two blocks of held scene objects
  std::unique_ptr<DestinationMarkerHolder> destinationMarker;  // over the entity scene's markers
  std::unique_ptr<WorldModelState> worldModels;          // a block of held world models
  // The "ObjCache" store (none when it cannot be had) and the preload
  // list its "PreloadList" record fills.
  std::shared_ptr<FileSystemSqlStore> objectCacheStore;
  std::shared_ptr<AssetPreloadList> preloadList;  // shared with the pending read only
  std::unique_ptr<ValueHolder> valueHolder;
  std::unique_ptr<PooledTextList> pooledTexts;
  TableIndexCache* tableIndexes = nullptr;               // the definition operations' row maps
  std::unique_ptr<CacheHuffmanSource> huffmanSource;
  std::unique_ptr<HuffmanCodec> huffman;
  CameraPathTracks* cameraPaths = nullptr;               // the camera system's
  std::unique_ptr<TextEntryList> textEntries;
  std::unique_ptr<ClientEntities> entities;
  std::unique_ptr<ClientNodeSounds> nodeSounds;          // bound while it lives: the nodes' play-sound callback
  std::unique_ptr<ClientStateObserver> timedObjectObserver;  // the world's timed objects hear of the state
  std::unique_ptr<ContactMarkers> contactMarkers;        // the players' contact flags
  // Location cells and the change queue; goes before entities, and after
  // the world, whose blocks keep their entities registered in its cells.
  std::unique_ptr<ClientLocations> locations;
  std::unique_ptr<ClientWorld> world;  // the map squares around the local player
  std::unique_ptr<ClientGroundItems> groundItems;  // ground-item pile nodes; goes before entities
  int32_t gameSelector = 0;  // 1 for this game's row, 2 for game 3, else 0

  // The observers the init registered, in registration order.
  std::vector<ClientStateObserver*> observers;
};

// The game selector of a game row id: 1 for game 0, 2 for game 3, else 0.
int32_t GameSelectorFor(int32_t gameId);

// Queues the preload list's record for its store (nothing without either).
void SavePreloadList(ClientMembers& members);

}  // namespace hlx
