// The census of the shell, start-up, settings, sign-in and game-protocol
// hosts in the running client: what the entity-update decoders read of the
// definitions, what the world packets ask of the client, the game state's
// hosts, the tick's chat, sound and asset slots, the two actor tables as
// state observers and world-reset walks, the key presses of the input report
// and the error reports' player values are the client's own objects
// answering its real data.
#include <GL/glew.h>

#include <algorithm>

#include "app/ClientConsole.h"
#include "app/GameStateWiring.h"
#include "app/ServerScriptBridge.h"
#include "app/ServerUrlOpener.h"
#include "app/init/ClientServiceWiring.h"
#include "app/init/world/ContactMarkers.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/definitions/EntityDefinitionWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/interfaces/InterfacePacketWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/scripts/WorldListOperationWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/audio/SoundWiring.h"
#include "app/tick/FriendNotices.h"
#include "app/tick/TickRecords.h"
#include "app/tick/InputReport.h"
#include "app/tick/ValueFormatter.h"
#include "app/boot/FrameRenderer.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "render/atlas/MaterialDefinition.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/GlTexture.h"
#include "app/boot/LanguageTables.h"
#include "app/boot/StartupRecord.h"
#include "app/login/SignInFlows.h"
#include "app/client/ClientObject.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "app/Window.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "core/random/SystemRandom.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/CharacterDefinition.h"
#include "scene/node/SceneNode.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

TEST_F(HostCensus, StartupTheEntityDecodersReadTheClientsDefinitions) {
  EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  auto* lookup = dynamic_cast<ClientEntityDefinitions*>(world.definitions);
  ASSERT_NE(lookup, nullptr) << "the decoders read the client's definitions";
  EXPECT_EQ(world.definitions, Members().entities->definitions.get());
  DefinitionManager* manager = App().DefinitionManagerOrNull();
  ASSERT_NE(manager, nullptr);
  // An NPC kind and an animation of the test world answer their own values.
  int32_t npc = -1;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (int32_t id = 0; id < 64 && npc == -1; ++id) {
          if (manager->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, id)) npc = id;
        }
        return npc != -1;
      },
      60));
  const DefinitionRef<CharacterDefinition> character = manager->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, npc);
  EXPECT_EQ(lookup->NpcRecolourCount(npc), static_cast<int32_t>(character->recolourDestination.size()));
  EXPECT_EQ(lookup->NpcSize(npc), character->value12);
  int32_t animation = -1;
  Client().RunUntil(
      [&] {
        for (int32_t id = 0; id < 256 && animation == -1; ++id) {
          if (manager->LookupKind12(id)) animation = id;
        }
        return animation != -1;
      },
      30);
  if (animation != -1) {
    uint32_t priority = 0;
    int32_t mode = 0;
    ASSERT_TRUE(lookup->AnimationRule(animation, priority, mode));
    EXPECT_EQ(priority, static_cast<uint32_t>(manager->LookupKind12(animation)->value5));
    EXPECT_EQ(mode, manager->LookupKind12(animation)->value11);
  }
}

// The start-up opened the process's random source and holds it: the login's
// key words are read from the device, not from a source of their own.
TEST_F(HostCensus, StartupTheClientHoldsTheProcessRandomSource) {
  EXPECT_TRUE(Inside(App()).signInSession.holdsRandomSource);
  EXPECT_GE(SystemRandom::Users(), 1);
  EXPECT_TRUE(SystemRandom::IsOpen()) << "the device opens on this machine";
  uint32_t words[4] = {};
  ASSERT_TRUE(SystemRandom::ReadWords(words, 4));
  EXPECT_TRUE(words[0] | words[1] | words[2] | words[3]);
}

// The tick's input slot is the client object's: every tick takes one entry
// of its input queue and keeps the keyboard's held keys as the previous
// tick's state.
TEST_F(HostCensus, StartupTheTicksInputSlotPacesTheClientObjectsInputRecords) {
  ASSERT_NE(dynamic_cast<ClientTickInput*>(Inside(App()).subsystems.clientInput.get()), nullptr);
  ASSERT_TRUE(Members().clientObject);
  ClientObject& client = *Members().clientObject;
  TickInputRecords& records = client.tickInput;
  const uint32_t ticksBefore = App().ticksRun;
  for (int i = 0; i < 3; ++i) records.Post();
  ASSERT_EQ(records.QueueCount(), 3u);
  ASSERT_TRUE(Client().RunUntil([&] { return records.QueueEmpty(); }, 10)) << "the ticks never took the entries";
  EXPECT_GE(App().ticksRun - ticksBefore, 3u) << "one entry per tick";

  constexpr int32_t kGameKeyB = 68;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_B;
  key.key.keysym.sym = SDLK_b;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_TRUE(Client().RunUntil([&] { return records.HeldLastTick(kGameKeyB); }, 10))
      << "the snapshot never saw the held key";
  EXPECT_TRUE(client.keyboard.IsHeld(kGameKeyB));
  EXPECT_GE(records.previous.keysHeld, 1);
  key.type = SDL_KEYUP;
  key.key.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_TRUE(Client().RunUntil([&] { return !records.HeldLastTick(kGameKeyB); }, 10))
      << "the snapshot kept the released key";
}

// Once the definitions are loaded the tick installs the value formatter on
// the message templates' provider: ids of items and NPCs become their names.
TEST_F(HostCensus, StartupTheTickInstalledTheMessageValueFormatter) {
  DefinitionManager* manager = App().DefinitionManagerOrNull();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return Inside(App()).tickState.valueFormatterInstalled; }, 30));
  MessageTemplateDefinitionProvider* templates = manager->MessageTemplates();
  ASSERT_NE(templates, nullptr);
  ASSERT_TRUE(templates->valueFormatter);
  EXPECT_EQ(templates->valueFormatter(3, {}, -42), "-42") << "a plain number";
  int32_t item = -1;
  Client().RunUntil(
      [&] {
        for (int32_t id = 0; id < 64 && item == -1; ++id) {
          if (manager->LookupAs<ItemDefinition>(kFormatterItemSlot, id)) item = id;
        }
        return item != -1;
      },
      20);
  ASSERT_NE(item, -1) << "the test world has items";
  EXPECT_EQ(templates->valueFormatter(1, {}, item),
            std::string(manager->LookupAs<ItemDefinition>(kFormatterItemSlot, item)->name.View()));
  int32_t npc = -1;
  for (int32_t id = 0; id < 64 && npc == -1; ++id) {
    if (manager->LookupAs<CharacterDefinition>(kFormatterNpcSlot, id)) npc = id;
  }
  if (npc != -1) {
    EXPECT_EQ(templates->valueFormatter(10, {}, npc),
              std::string(manager->LookupAs<CharacterDefinition>(kFormatterNpcSlot, npc)->name.View()));
  }
}

// What the console key asks of the application is the client's own: its
// game, its settings, its sign-in generator and its camera system.
TEST_F(HostCensus, StartupTheConsoleKeyHostAnswersFromTheClient) {
  ASSERT_TRUE(Inside(App()).cacheUpdate.startupRecord);
  EXPECT_EQ(App().RunsFirstGame(), Inside(App()).cacheUpdate.startupRecord->game == &kGames[0]);
  EXPECT_EQ(App().GetGraphicsSettings(), Inside(App()).clientSettings.graphicsSettings.get());
  ASSERT_NE(App().GetGraphicsSettings(), nullptr);

  // The sign-in generator exists once a social sign-in started.
  ASSERT_TRUE(Inside(App()).signInSession.loginController);
  SocialSignIn& social = Inside(App()).signInSession.loginController->social;
  if (!Inside(App()).signInSession.signInRandom) {
    EXPECT_FALSE(App().DebugCameraAllowed()) << "no generator yet";
    social.state = SocialSignIn::kStartRequested;
    social.Update();
    social.Reset();
  }
  ASSERT_NE(Inside(App()).signInSession.signInRandom, nullptr) << "the sign-in start made the generator";
  EXPECT_EQ(App().SignInRandom(), Inside(App()).signInSession.signInRandom.get()) << "made once";
  EXPECT_EQ(App().DebugCameraAllowed(), Inside(App()).signInSession.signInRandom->Result(1) > 1);

  // The free-fly key is the camera system's free-camera command: outside a
  // cutscene it leaves the free camera off.
  ASSERT_TRUE(Members().cameraSystem);
  const bool before = Members().cameraSystem->freeCamera;
  App().ToggleFreeFlyCamera();
  EXPECT_EQ(Members().cameraSystem->freeCamera, before);
}

// The texture-filtering setting reaches the client's texture manager: the
// material atlas texture that samples with an anisotropic preset takes the
// new anisotropy in GL.
TEST_F(HostCensus, StartupTheFilteringSettingReappliesTheClientsSamplers) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).rendering.materialContext &&
              Inside(App()).clientSettings.graphicsSettings);
  TextureManager& textures = Inside(App()).rendering.materialContext->Textures();
  ASSERT_EQ(Inside(App()).rendering.frameRenderer->textureSource(), &textures);
  ASSERT_FALSE(textures.MaterialAtlases().empty()) << "the world's materials have an atlas";
  MaterialTextureAtlas& atlas = *textures.MaterialAtlases().front().second;
  GlTexture& texture = atlas.AtlasTexture();
  ASSERT_NE(texture.name, 0u);
  const int before = Inside(App()).clientSettings.graphicsSettings->Value(GraphicsSettingId::AnisotropicFiltering);
  texture.ApplySamplerPreset(kPresetAnisoTrilinearClamp2, true);
  Inside(App()).clientSettings.graphicsSettings->Set(GraphicsSettingId::AnisotropicFiltering, before == 2 ? 3 : 2);
  const float expected = AnisotropyForFilteringSetting(
      Inside(App()).clientSettings.graphicsSettings->Value(GraphicsSettingId::AnisotropicFiltering));
  EXPECT_FLOAT_EQ(GetSamplerPreset(kPresetAnisoTrilinearClamp2).maxAnisotropy, expected);
  if (RenderDevice::Get()->capabilities.hasAnisotropy) {
    GLfloat value = 0.0f;
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FLOAT_EQ(value, std::min(expected, RenderDevice::Get()->capabilities.maxAnisotropy));
  }
  texture.ApplySamplerPreset(kPresetTrilinearClamp2, true);
  Inside(App()).clientSettings.graphicsSettings->Set(GraphicsSettingId::AnisotropicFiltering, before);
}

// The texturing setting reaches the client's materials: the process-wide
// material flags follow the value, and every material atlas is built again
// -- GL textures of the atlas's size, every material's textures resolved
// again by the process-wide texturing mode and every tile waiting to be uploaded
// again -- for each value the device allows, assigned as the settings load
// assigns them (with force, so an unchanged value is applied too).
TEST_F(HostCensus, StartupTheTexturingSettingRebuildsTheClientsMaterialAtlases) {
  ASSERT_TRUE(Inside(App()).rendering.frameRenderer && Inside(App()).rendering.materialContext &&
              Inside(App()).clientSettings.graphicsSettings);
  ClientMaterialContext& materials = *Inside(App()).rendering.materialContext;
  TextureManager& textures = materials.Textures();
  ASSERT_TRUE(materials.Loaded());
  ASSERT_FALSE(textures.MaterialAtlases().empty()) << "the world's materials have an atlas";
  MaterialTextureAtlas& atlas = *textures.MaterialAtlases().front().second;
  Setting& setting = Inside(App()).clientSettings.graphicsSettings->Get(GraphicsSettingId::Texturing);
  FrameRenderer& host = *Inside(App()).rendering.frameRenderer;
  const int before = setting.GetValue();
  const MaterialDefinitionTable& definitions = materials.Table().Definitions();
  std::vector<int> values;
  for (int v = setting.Minimum(); v <= setting.Maximum(); ++v) values.push_back(v);
  values.push_back(before);
  for (const int value : values) {
    SCOPED_TRACE(value);
    setting.SetValue(value, &host, &host, true);
    ASSERT_EQ(setting.GetValue(), value);
    const MaterialFlags flags = GetMaterialFlags();
    EXPECT_EQ(flags.first, value == 2);
    EXPECT_EQ(flags.second, value == 1);
    EXPECT_EQ(flags.third, value == 1);
    // Both textures were made again and hold the atlas's size in GL.
    ASSERT_NE(atlas.AtlasTexture().name, 0u);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(static_cast<uint32_t>(width), atlas.AtlasSize());
    EXPECT_NE(atlas.SettingsTexture().name, 0u);
    int32_t checked = 0;
    for (size_t id = 0; id < definitions.records.size(); ++id) {
      const MaterialTextureAtlas::Material* m = atlas.FindMaterial(static_cast<int32_t>(id));
      if (m == nullptr) continue;
      int32_t ids[3];
      int32_t sizes[3];
      ResolveMaterialTextures(definitions.Resolve(static_cast<int32_t>(id)), GetTexturingMode(), ids, sizes);
      for (int32_t t = 0; t < 3; ++t) {
        // A position without a texture holds none (a default id below 0).
        if (ids[t] < 0) {
          EXPECT_LT(m->textureIds[t], 0) << id;
          continue;
        }
        EXPECT_EQ(m->textureIds[t], ids[t]) << id;
        EXPECT_EQ(atlas.pendingTileLoads.count(ids[t]), 1u) << id;
      }
      ++checked;
    }
    EXPECT_GT(checked, 0) << "the atlas holds some of the world's materials";
  }
}

TEST_F(HostCensus, StartupTheWorldPacketHostIsTheClients) {
  EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  auto* host = dynamic_cast<ClientWorldPacketHost*>(world.host);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host, &Members().entities->packetHost);
  EXPECT_EQ(host->cameras, Members().cameraSystem.get()) << "the camera looks its followed entities up again";
  EXPECT_TRUE(host->runTrigger) << "the local player's values run their trigger scripts";
  EXPECT_NE(Inside(App()).subsystems.interfaces.get(), nullptr) << "through the interface runtime's script runner";
  EXPECT_EQ(host->world, Members().world.get());
}

TEST_F(HostCensus, StartupTheTicksChatAndSoundSlotsAreTheClients) {
  auto* chat = Inside(App()).subsystems.chat.get();
  ASSERT_NE(chat, nullptr);
  ChatHistory& history = Inside(App()).gameProtocol.protocolClient->gameState.chat;
  EXPECT_EQ(chat->History(), &history);
  const size_t before = history.MessagesOfType(kFriendNoticeChatKind).size();
  chat->AddChatMessage(kFriendNoticeChatKind, std::string(), "Census has logged in.");
  EXPECT_EQ(history.MessagesOfType(kFriendNoticeChatKind).size(), before + 1);

  auto* sound = dynamic_cast<ClientTickSound*>(Inside(App()).subsystems.sound.get());
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(Inside(App()).sound && Inside(App()).sound->manager);
  EXPECT_EQ(sound->CurrentMusicTrack(), CurrentSoundMusicId(*Inside(App()).sound->manager));
}

// Every host the game state's packets reach the client through, and the
// scene lists and timed objects of the world packets, are the client's own.
TEST_F(HostCensus, StartupTheGameStateHostsAreTheClients) {
  const GameState& state = Inside(App()).gameProtocol.protocolClient->gameState;
  ClientMembers& m = Members();
  EXPECT_EQ(state.huffman, m.huffman.get()) << "the chat text codec over the cache's code lengths";
  EXPECT_EQ(state.definitions, m.gameDefinitions.get());
  ASSERT_TRUE(m.gameStateWiring);
  EXPECT_EQ(state.containers, &m.gameStateWiring->containers);
  EXPECT_EQ(state.variables, &m.gameStateWiring->variables);
  EXPECT_NE(dynamic_cast<ApplicationStatTable*>(state.skillTarget), nullptr) << "skills land in the stat table";
  ASSERT_TRUE(Inside(App()).developerConsole);
  EXPECT_EQ(state.console, static_cast<ConsoleSink*>(Inside(App()).developerConsole.get()));
  EXPECT_EQ(state.completions, &Inside(App()).developerConsole->completions);
  EXPECT_EQ(state.entities, m.contactMarkers.get());
  EXPECT_EQ(state.scripts, m.serverScripts.get());
  EXPECT_EQ(state.urls, m.serverUrls.get());
  EXPECT_EQ(state.services, m.clientServices.get());
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_NE(dynamic_cast<InterfacePacketWiring*>(state.interfaceHost), nullptr);
  EXPECT_EQ(state.interfaceHost->Interfaces(), &runtime->Manager()) << "the runtime's own interfaces";

  const EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  ASSERT_TRUE(m.entities && m.entities->effects && m.world);
  EXPECT_EQ(world.projectileList, &m.entities->sceneObjects.projectiles);
  EXPECT_EQ(world.pathMarkers, &m.entities->sceneObjects.paths);
  EXPECT_EQ(world.timedObjects, &m.world->timedObjects);
  EXPECT_EQ(world.timedObjectFactory, &m.entities->effects->spotEffects);
}

// The asset slot is the worker pool the boot made over the client's cache:
// its workers run, and the client's model and sequence users reach the
// same pool through it.
TEST_F(HostCensus, StartupTheAssetSlotIsTheClientsWorkerPool) {
  TickAssetPool* assets = Inside(App()).subsystems.assets.get();
  ASSERT_NE(assets, nullptr);
  AssetWorkerPool* pool = assets->WorkerPool();
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->Running());
  EXPECT_EQ(pool->ThreadCount(), AssetWorkerPool::kDefaultThreadCount);
  EXPECT_NE(assets->Archives(), nullptr);
  ASSERT_TRUE(Members().entities && Members().entities->animatorWorkers);
  EXPECT_EQ(Members().entities->animatorWorkers(), pool) << "the actors' animations build on it";
}

// The host-resolution slot pings the protocol's world list: in the world its
// flag is clear and the list holds no resolver or ping service.
TEST_F(HostCensus, StartupTheHostResolverSlotPingsTheClientsWorldList) {
  auto* resolver = dynamic_cast<ClientTickHostResolver*>(Inside(App()).subsystems.hostResolver.get());
  ASSERT_NE(resolver, nullptr);
  const WorldList& list = Inside(App()).gameProtocol.protocolClient->worldList;
  EXPECT_EQ(resolver->Active(), list.pinging);
  EXPECT_FALSE(list.pinging);
  EXPECT_EQ(list.hostResolver, nullptr);
}

// The world-list screens' script operation is the pings' switch: it sets
// the client's world-list flag that the host-resolution slot follows, and
// clears it again.
TEST_F(HostCensus, StartupTheWorldListScriptSwitchTurnsTheClientsPingsOnAndOff) {
  auto* resolver = dynamic_cast<ClientTickHostResolver*>(Inside(App()).subsystems.hostResolver.get());
  ASSERT_NE(resolver, nullptr);
  const WorldList& list = Inside(App()).gameProtocol.protocolClient->worldList;
  const auto set = [&](int32_t value) {
    const test::ClientScriptRun run = test::RunClientScript(
        App(), "script 1 \"pings\"\n  int " + std::to_string(value) +
                   "\n  op @SetWorldListFlag\n  op @ReturnFromScript\nend\n");
    ASSERT_EQ(run.status, ScriptStatus::Continue);
  };
  set(1);
  EXPECT_TRUE(list.pinging);
  EXPECT_TRUE(resolver->Active()) << "the slot follows the client's list";
  set(0);
  EXPECT_FALSE(list.pinging);
  EXPECT_FALSE(resolver->Active());
}

TEST_F(HostCensus, StartupTheActorTablesAreStateObserversAndResetWalks) {
  ClientEntities& entities = *Members().entities;
  EXPECT_EQ(Inside(App()).worldHolders.firstEntityList, &entities.playerTable);
  EXPECT_EQ(Inside(App()).worldHolders.secondEntityList, &entities.npcTable);
  const auto& observers = Inside(App()).clientState.Observers();
  EXPECT_NE(std::find(observers.begin(), observers.end(), &entities.playerTable), observers.end());
  EXPECT_NE(std::find(observers.begin(), observers.end(), &entities.npcTable), observers.end());
  EXPECT_EQ(entities.connected, &Inside(App()).gameProtocol.protocolClient->entities);
}

TEST_F(HostCensus, StartupErrorReportsCarryThePlayersNameAndPlace) {
  const LocalPlayer& local = *Inside(App()).gameProtocol.protocolClient->localPlayer;
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(Members().entities->players.Find(local.playerIndex)); },
                                30));
  Client().RunFor(1500);  // the reports' values are refreshed each second
  const HeapString name = Inside(App()).errorReports.GetUserName();
  const String& shown = local.GetDisplayName();
  EXPECT_EQ(std::string(name.begin(), name.end()), std::string(shown.begin(), shown.end()));
  EXPECT_FALSE(shown.IsEmpty());
  ByteBuffer block;
  Inside(App()).errorReports.WriteClientState(block);
  block.SetPosition(0);
  ASSERT_EQ(block.ReadUInt8(), 1) << "the map area the region loaded";
  const EntityWorld& world = Inside(App()).gameProtocol.protocolClient->entities;
  EXPECT_EQ(static_cast<int32_t>(block.ReadUInt16()), world.mapBaseX);
  EXPECT_EQ(static_cast<int32_t>(block.ReadUInt16()), world.mapBaseY);
  block.ReadSmart();
  block.ReadSmart();
  ASSERT_EQ(block.ReadUInt8(), 1) << "the local player's place";
  const uint32_t place = block.ReadUInt32();
  const SharedRef<PlayerActor>& player = Members().entities->players.Find(local.playerIndex);
  EXPECT_EQ(static_cast<int32_t>(place >> 28), player->level);
  EXPECT_EQ(static_cast<int32_t>((place >> 14) & 0x3FFF),
            static_cast<int32_t>(SceneNode::GetWorldPosition(player->transform).x / 512.0f) & 0x3FFF);
}

TEST_F(HostCensus, StartupTheClientHostKeepsTheEnteredGameTime) {
  ASSERT_TRUE(Inside(App()).clientSettings.graphicsSettings);
  EXPECT_GT(Inside(App()).clientSettings.graphicsSettings->enteredGameMs, 0) << "written on entering the game";
  EXPECT_LE(Inside(App()).clientSettings.graphicsSettings->enteredGameMs, static_cast<int64_t>(App().Clock().NowMs()));
}

TEST_F(HostCensus, StartupTheInputReportSendsTheInterfacesKeyPresses) {
  ASSERT_NE(Inside(App()).gameProtocol.inputReport, nullptr);
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  const std::vector<ReportedKeyEvent>& keys = Inside(App()).gameProtocol.inputReport->KeyEvents();
  const std::vector<InputKeyEvent>& pressed = runtime->Manager().KeyEventsB();
  ASSERT_EQ(keys.size(), pressed.size()) << "the tick's key presses, one report record each";
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].keyCode, static_cast<uint8_t>(pressed[i].second));
}

// A window resize in the world reports the window to the game server: the
// tick sees the renderer's new viewport and sends the window status (mode,
// width, height, antialiasing) through its protocol slot, which is the
// client's input report.
TEST_F(HostCensus, StartupAWindowResizeInTheWorldReportsTheWindowStatus) {
  ASSERT_NE(dynamic_cast<ClientTickProtocol*>(Inside(App()).subsystems.protocol.get()), nullptr);
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(App().GetWindow(), nullptr);
  ASSERT_NE(App().MainContext(), nullptr);
  SDL_Window* sdl = App().GetWindow()->handle->sdlWindow;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  const std::string log = Client().logs.Path() + "/loginpeer.jsonl";
  const size_t before = test::TestPeer::ReadRecords(log).size();
  // The window status of the new size, as the server logged it (hex bytes).
  const auto reported = [&](int32_t w, int32_t h) {
    const std::vector<Json::Value> records = test::TestPeer::ReadRecords(log);
    for (size_t i = before; i < records.size(); ++i) {
      if (records[i]["event"] != "client_packet" || records[i]["opcode"].asInt() != 9) continue;
      const std::string bytes = records[i]["bytes"].asString();
      if (bytes.size() != 12) continue;
      if (std::stoi(bytes.substr(2, 4), nullptr, 16) == w && std::stoi(bytes.substr(6, 4), nullptr, 16) == h) {
        return true;
      }
    }
    return false;
  };
  SDL_SetWindowSize(sdl, width - 60, height - 30);
  ASSERT_TRUE(Client().RunUntil([&] { return renderer->renderWidth != static_cast<uint32_t>(width); }, 20));
  // The report carries the main render context's size.
  const int32_t shownWidth = App().MainContext()->Width();
  const int32_t shownHeight = App().MainContext()->Height();
  EXPECT_EQ(shownWidth, width - 60);
  EXPECT_EQ(shownHeight, height - 30);
  bool heard = false;
  for (int i = 0; i < 100 && !heard; ++i) {
    Client().RunFor(200);
    heard = reported(shownWidth, shownHeight);
  }
  EXPECT_TRUE(heard) << "no window status of " << shownWidth << "x" << shownHeight << " reached the server";
  SDL_SetWindowSize(sdl, width, height);
  EXPECT_TRUE(Client().RunUntil([&] { return renderer->renderWidth == static_cast<uint32_t>(width); }, 20));
}

// The world's state sequence updates skill 0 (experience 250, level byte
// 5): its level comes from the skill's progression record (thresholds 10
// and 20 reached from first level 1), and the update lands in the skill
// table and in the stat table the scripts read.
TEST_F(HostCensus, StartupTheServersSkillUpdateReachesTheSkillTable) {
  const GameState& state = Inside(App()).gameProtocol.protocolClient->gameState;
  ASSERT_TRUE(Client().RunUntil([&] { return !state.skills.entries.empty(); }, 30));
  EXPECT_EQ(state.skills.entries[0].experience, 250u);
  EXPECT_EQ(state.skills.entries[0].levelByte, 5);
  EXPECT_EQ(state.skills.entries[0].level, 3) << "both thresholds reached";
  ASSERT_NE(Inside(App()).tickState.statTable, nullptr);
  ASSERT_FALSE(Inside(App()).tickState.statTable->empty());
  EXPECT_EQ((*Inside(App()).tickState.statTable)[0].experience, 250);
  EXPECT_EQ((*Inside(App()).tickState.statTable)[0].level, 3);
  EXPECT_EQ((*Inside(App()).tickState.statTable)[0].currentLevel, 5);
}

}  // namespace
}  // namespace hlx
