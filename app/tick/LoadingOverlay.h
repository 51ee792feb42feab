// LoadingOverlay: the one loading message the client shows while it starts,
// preloads and loads the world, the priority rule that decides which
// producer holds it, the per-language texts with their percentages, the
// loading-screen flags and the framed loading box.
//
// The slot holds one message and its code; a lower code wins (5 entering
// the game, 6 the GPU benchmark, 7 game data the start-up cannot get, 9 the
// sign-in's status on the login screens, 10 the interface manager's
// reconnect texts, 15 world preloading, 16 icon preloading, 20 shader
// preloading).
// Each producer refreshes its own message every frame while it runs and
// clears only its own code when it stops. The producers read their progress
// through LoadingProgressSources, which the application implements over the
// subsystems that exist (an absent one never produces).
//
// The box is configured by the loading-box script instruction (alignment,
// position, minimum size, three sprites, colour, font); it is drawn only
// when enabled, with a message, and with its sprites resolved (the frame
// and fill only when all three are loaded, the text always).
//
// Ownership: created by the client init and owned by its members; it is a
// client-state observer registered there. The sources, sprites and font
// are borrowed. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/tick/ClientState.h"

namespace hlx {

class Renderer2D;
namespace text {
class Font;
}

// What the producers read each frame (main thread, from UpdateMessages);
// every answer false means "not running". The application implements all of
// them over the subsystems it has.
class LoadingProgressSources {
 public:
  virtual ~LoadingProgressSources() = default;
  // World preloading: loading allowed and its load targets set.
  virtual bool WorldLoading(int32_t& percent) = 0;
  // The world message went away: the shader preload list is saved, then
  // read again for the next preload.
  virtual void SaveShaderPreloadList() = 0;
  virtual void LoadShaderPreloadList() = 0;
  // Icon preloading: the asset preload list is not done.
  virtual bool IconPreloading(uint32_t& percent) = 0;
  // Shader preloading: the preload flag is set (index and list length).
  virtual bool ShaderPreloading(int32_t& index, int32_t& length) = 0;
  // The GPU benchmark is running (state 0): its tests and those still queued.
  virtual bool BenchmarkRunning(int32_t& tests, int32_t& queued) = 0;
};

// The box's three sprites as the loading-box instruction asked for them.
class LoadingBoxSprites {
 public:
  struct Frame {
    bool loaded = false;
    float u = 0, v = 0, width = 0, height = 0;  // texture rectangle
    int32_t inset = 0;                          // text margin (edge sprite)
    int32_t size = 0;                           // corner size, edge thickness
  };
  virtual ~LoadingBoxSprites() = default;
  // Asks the cache for the three sprites (corner, edge, fill).
  virtual void Request(int32_t corner, int32_t edge, int32_t fill) = 0;
  // Whether every requested sprite has resolved (loaded or known missing).
  virtual bool Ready() = 0;
  virtual Frame Corner() = 0;
  virtual Frame Edge() = 0;
  virtual Frame Fill() = 0;
  // Draws the frame and fill of a box with these sprites (all three loaded).
  virtual void DrawFrame(Renderer2D& renderer, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

struct LoadingBoxLayout {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t pad = 0;
};

class LoadingOverlay final : public ClientStateObserver {
 public:
  static constexpr int32_t kNoMessage = -1;
  static constexpr int32_t kCodeEnterGame = 5;
  static constexpr int32_t kCodeBenchmark = 6;
  static constexpr int32_t kCodeGameData = 7;
  static constexpr int32_t kCodeSignIn = 9;
  static constexpr int32_t kCodeInterfaces = 10;
  static constexpr int32_t kCodeWorld = 15;
  static constexpr int32_t kCodeIcons = 16;
  static constexpr int32_t kCodeShaders = 20;
  static constexpr int32_t kLanguageCount = 7;
  static constexpr int32_t kWrapWidth = 250;

  // languageIndex: the display language id, read at each use (null: 0).
  explicit LoadingOverlay(const int32_t* languageIndex) : language_(languageIndex) {}

  // The slot: a code at or below the held one replaces the message.
  void SetMessage(int32_t code, const std::string& text);
  // Empties the slot when it holds this code.
  void ClearMessage(int32_t code);
  const std::string& Message() const { return message_; }
  int32_t MessageCode() const { return messageCode_; }

  // Entering the game starts the loading screen with message 5; the login
  // states end it.
  void OnStateChange(int32_t oldState, int32_t newState) override;

  // The producers, in their order: world, icons, shaders, benchmark.
  void UpdateMessages(LoadingProgressSources& sources);
  // The end of the loading screen: with loading and scene loaded set and
  // the completion test holding, loading ends and message 5 goes.
  bool EndLoadingScreen(bool complete);
  // The completion test: no top-level interface, or the world is past 94 %
  // (or not loading), the interfaces ready and the map-square builder idle.
  static bool LoadingScreenComplete(bool noTopLevelInterface, int32_t worldPercent, bool worldLoading,
                                    bool interfacesReady, bool builderIdle);

  // The loading-box instruction's eleven values, in push order.
  void ConfigureBox(const int32_t (&values)[11], LoadingBoxSprites* sprites, text::Font* font);
  // Where a box for this message goes on a virtual screen of this size.
  LoadingBoxLayout LayoutBox(int32_t textWidth, int32_t textHeight, int32_t edgeInset, int32_t screenWidth,
                             int32_t screenHeight) const;
  // Draws the box (see the class comment); false when nothing was drawn.
  bool DrawBox(Renderer2D& renderer, int32_t screenWidth, int32_t screenHeight);

  // The per-language texts (empty for language ids 4 and 5 and unknown ids).
  static const char* EnterGameText(int32_t language);
  static const char* Prefix(int32_t code, int32_t language);          // codes 6, 15, 16, 20
  // The benchmark's percentage of done tests (100 without tests).
  static int32_t BenchmarkPercent(int32_t tests, int32_t queued);

  bool loading = false;
  bool sceneLoaded = false;
  // When the area round the player was first seen built (render-clock
  // seconds; below 0 while not), for the bound on waiting for its scenes.
  double areaBuiltAt = -1.0;
  bool worldMessageShown = false;
  bool boxEnabled = false;
  int32_t horizontalAlignment = 0;  // 0 use x, 1 centre, 2 right
  int32_t verticalAlignment = 0;    // 0 use y, 1 centre, 2 bottom
  int32_t x = 0, y = 0;
  int32_t minimumWidth = 0, minimumHeight = 0;
  int32_t cornerSprite = -1, edgeSprite = -1, fillSprite = -1;
  uint32_t textColour = 0;  // 0xRRGGBB
  int32_t fontId = -1;

 private:
  int32_t Language() const { return language_ != nullptr ? *language_ : 0; }

  const int32_t* language_;
  std::string message_;
  int32_t messageCode_ = kNoMessage;
  LoadingBoxSprites* sprites_ = nullptr;  // borrowed; null: no box
  text::Font* font_ = nullptr;            // borrowed; null: no box
};

}  // namespace hlx
