/*
 * Keeps a single message slot that several producers compete for by code, and draws its text in a
 * framed box. State changes put the entering-game message in the slot, UpdateMessages polls the
 * running producers, and EndLoadingScreen takes the entering-game message out once the scene is
 * in. DrawBox measures whatever the slot holds, lets LayoutBox place it and draws it with the
 * sprites and font that ConfigureBox stored.
 */
#include "app/tick/LoadingOverlay.h"

#include <algorithm>
#include <cstdio>

#include "text/Font.h"
#include "text/Renderer2D.h"

namespace hlx {

namespace {

// Each table below must list this many entries: a short initialiser would leave null pointers at
// the end, and these texts are turned into std::string or printed with %s.
constexpr int32_t kOverlayLanguages = LoadingOverlay::kLanguageCount;

const char* const kOverlayEnterGame[kOverlayLanguages] = {
    "Loading - please wait.", "Ladevorgang - bitte warte.", "Chargement en cours. Veuillez patienter.",
    "Carregando. Aguarde.", "", "", "Cargando. Por favor, espera."};
const char* const kOverlayBenchmark[kOverlayLanguages] = {
    "Running Auto-Configuration...", "Ausf\xC3\xBChren von Auto-Konfiguration...",
    "Ex\u00E9cution Auto-Configuration...", "Executando Auto-Configuration...", "", "",
    "Haciendo Auto-Configuraci\xC3\xB3n..."};
const char* const kOverlayWorld[kOverlayLanguages] = {
    "Pre-loading world...", "Vorbereitung der Umgebung...", "Pr\u00E9chargement de l'environnement...",
    "Pr\xC3\xA9-carregando mundo...", "", "", "Precargando mundo..."};
const char* const kOverlayIcons[kOverlayLanguages] = {
    "Pre-loading inventory icons...", "Vorbereitung der Inventarsymbole...",
    "Pr\u00E9chargement des ic\xC3\xB4nes de l'inventaire...", "Pr\xC3\xA9-carregando \u00EDcones do invent\xC3\xA1rio...",
    "", "", "Precargando iconos del inventario..."};
const char* const kOverlayShaders[kOverlayLanguages] = {
    "Pre-loading shaders...", "Vorbereitung der Shader...", "Pr\u00E9chargement des nuanceurs...",
    "Pr\xC3\xA9-carregando sombreadores...", "", "", "Precargando shaders..."};

// Taking the array by reference with its size makes a table of another length fail to compile.
const char* OverlayText(const char* const (&table)[kOverlayLanguages], int32_t language) {
  return language >= 0 && language < kOverlayLanguages ? table[language] : "";
}

// The format must take a string and then a long long; the parameter type widens the callers'
// 32-bit values to match %lld. Text past 255 bytes is cut off.
std::string OverlayFormat(const char* format, const char* prefix, long long value) {
  char text[256];
  std::snprintf(text, sizeof text, format, prefix, value);
  return text;
}

}  // namespace

void LoadingOverlay::SetMessage(int32_t code, const std::string& text) {
  // With 15 held, 16 is ignored while 6 or another 15 gets in. The empty slot needs its own test,
  // since its -1 is below every code and would block them all. A displaced text is not kept; it
  // returns when its producer sets it again.
  if (messageCode_ != kNoMessage && messageCode_ < code) return;
  if (message_ != text) message_ = text;
  messageCode_ = code;
}

void LoadingOverlay::ClearMessage(int32_t code) {
  if (messageCode_ != code) return;
  messageCode_ = kNoMessage;
  message_.clear();
}

void LoadingOverlay::OnStateChange(int32_t oldState, int32_t newState) {
  if (newState == ClientState::kLoginScreen || newState == ClientState::kLobby) {
    loading = false;
    return;
  }
  // Reaching the game counts as loading only from the login screen or the lobby, so coming back
  // from another state does not start it again. Clearing sceneLoaded keeps EndLoadingScreen from
  // ending on the previous scene's flag.
  if (newState == ClientState::kChangingWorld ||
      (newState == ClientState::kInGame &&
       (oldState == ClientState::kLoginScreen || oldState == ClientState::kLobby))) {
    loading = true;
    sceneLoaded = false;
    areaBuiltAt = -1.0;
    SetMessage(kCodeEnterGame, EnterGameText(Language()));
  }
}

// The benchmark comes last yet wins the slot through its lower code. When it stops, the slot stays
// empty until the next call lets the others in; when the world stops, icons can take over in the
// same call.
void LoadingOverlay::UpdateMessages(LoadingProgressSources& sources) {
  const int32_t language = Language();
  int32_t worldPercent = 0;
  if (sources.WorldLoading(worldPercent)) {
    // This format alone adds a space before the number, as in "Pre-loading world... 42%"; the
    // other prefixes run straight into it.
    SetMessage(kCodeWorld, OverlayFormat("%s %lld%%", Prefix(kCodeWorld, language), worldPercent));
    worldMessageShown = true;
  } else {
    ClearMessage(kCodeWorld);
    // The flag makes the save and reload happen once, on the first call after world loading stops.
    // It is set even if a lower code kept the world text out of the slot.
    if (worldMessageShown) {
      sources.SaveShaderPreloadList();
      sources.LoadShaderPreloadList();
      worldMessageShown = false;
    }
  }
  uint32_t iconPercent = 0;
  if (sources.IconPreloading(iconPercent)) {
    SetMessage(kCodeIcons, OverlayFormat("%s%lld%%", Prefix(kCodeIcons, language), iconPercent));
  } else {
    ClearMessage(kCodeIcons);
  }
  int32_t index = 0;
  int32_t length = 0;
  // An index outside the list counts as not running, which also rules out a division by zero.
  if (sources.ShaderPreloading(index, length) && index >= 0 && index < length) {
    // Widened before multiplying so that a large index cannot overflow; index 3 of 8 gives 37.
    const int64_t percent = static_cast<int64_t>(index) * 100 / length;
    SetMessage(kCodeShaders, OverlayFormat("%s%lld%%", Prefix(kCodeShaders, language), percent));
  } else {
    ClearMessage(kCodeShaders);
  }
  int32_t tests = 0;
  int32_t queued = 0;
  if (sources.BenchmarkRunning(tests, queued)) {
    SetMessage(kCodeBenchmark,
               OverlayFormat("%s%lld%%", Prefix(kCodeBenchmark, language), BenchmarkPercent(tests, queued)));
  } else {
    ClearMessage(kCodeBenchmark);
  }
}

// Answers true once per loading, because it clears the flag it tests.
bool LoadingOverlay::EndLoadingScreen(bool complete) {
  if (!loading || !sceneLoaded || !complete) return false;
  loading = false;
  ClearMessage(kCodeEnterGame);
  return true;
}

bool LoadingOverlay::LoadingScreenComplete(bool noTopLevelInterface, int32_t worldPercent, bool worldLoading,
                                           bool interfacesReady, bool builderIdle) {
  if (noTopLevelInterface) return true;
  // 95 is the first percentage that passes, and even then the interfaces and the builder must be
  // done.
  return (worldPercent > 94 || !worldLoading) && interfacesReady && builderIdle;
}

void LoadingOverlay::ConfigureBox(const int32_t (&values)[11], LoadingBoxSprites* sprites, text::Font* font) {
  horizontalAlignment = values[0];
  verticalAlignment = values[1];
  x = values[2];
  y = values[3];
  minimumWidth = values[4];
  minimumHeight = values[5];
  cornerSprite = values[6];
  edgeSprite = values[7];
  fillSprite = values[8];
  textColour = static_cast<uint32_t>(values[9]);
  fontId = values[10];
  sprites_ = sprites;
  font_ = font;
  if (sprites_ != nullptr) {
    sprites_->Request(cornerSprite, edgeSprite, fillSprite);
    // The answer is dropped here because DrawBox asks again on each draw.
    sprites_->Ready();
  }
  boxEnabled = true;
}

// The pad is added on both sides before the minimum applies. Text of 200 by 30 with inset 4 has
// pad 6 and a box of 212 by 42; centred on a screen 800 wide, it starts at x 294. Alignments other
// than 1 and 2 keep the configured position.
LoadingBoxLayout LoadingOverlay::LayoutBox(int32_t textWidth, int32_t textHeight, int32_t edgeInset,
                                           int32_t screenWidth, int32_t screenHeight) const {
  LoadingBoxLayout box;
  box.pad = edgeInset + 2;
  box.width = std::max(textWidth + 2 * box.pad, minimumWidth);
  box.height = std::max(textHeight + 2 * box.pad, minimumHeight);
  box.x = x;
  box.y = y;
  if (horizontalAlignment == 2) box.x = screenWidth - box.width;
  if (horizontalAlignment == 1) box.x = (screenWidth - box.width) / 2;
  if (verticalAlignment == 2) box.y = screenHeight - box.height;
  if (verticalAlignment == 1) box.y = (screenHeight - box.height) / 2;
  return box;
}

bool LoadingOverlay::DrawBox(Renderer2D& renderer, int32_t screenWidth, int32_t screenHeight) {
  if (!boxEnabled || message_.empty() || sprites_ == nullptr || font_ == nullptr || !sprites_->Ready()) return false;
  const LoadingBoxSprites::Frame edge = sprites_->Edge();
  // The edge sprite supplies the inset for the layout, so without it nothing is drawn; a missing
  // corner or fill below drops only the frame.
  if (!edge.loaded) return false;
  const FontMetrics& metrics = font_->Metrics();
  const int32_t textWidth = text::Font::MeasureLines(message_.data(), message_.size(), kWrapWidth, metrics);
  const int32_t textHeight =
      text::Font::GetTextHeight(message_.data(), message_.size(), kWrapWidth, metrics.lineHeight, metrics, false);
  const LoadingBoxLayout box = LayoutBox(textWidth, textHeight, edge.inset, screenWidth, screenHeight);
  if (sprites_->Corner().loaded && sprites_->Fill().loaded) {
    sprites_->DrawFrame(renderer, box.x, box.y, box.width, box.height);
  }
  TextStyle style;
  // Moves the colour up to make room for full alpha: 0xFF8000 becomes 0xFF8000FF.
  const uint32_t colour = (textColour << 8) | 0xFFu;
  style.Init(&renderer, colour, false, 0);
  font_->DrawTextBox(style, message_.data(), message_.size(), box.x + box.pad, box.y + box.pad,
                     box.width - 2 * box.pad, box.height - 2 * box.pad, 1, 1, metrics.lineHeight, std::nullopt,
                     colour, std::nullopt, false);
  return true;
}

const char* LoadingOverlay::EnterGameText(int32_t language) { return OverlayText(kOverlayEnterGame, language); }

const char* LoadingOverlay::Prefix(int32_t code, int32_t language) {
  switch (code) {
    case kCodeBenchmark:
      return OverlayText(kOverlayBenchmark, language);
    case kCodeWorld:
      return OverlayText(kOverlayWorld, language);
    case kCodeIcons:
      return OverlayText(kOverlayIcons, language);
    case kCodeShaders:
      return OverlayText(kOverlayShaders, language);
    default:
      return "";
  }
}

// One test besides the queued ones counts as unfinished: 10 tests with 4 queued are 5 done, or 50
// percent.
int32_t LoadingOverlay::BenchmarkPercent(int32_t tests, int32_t queued) {
  if (tests <= 0) return 100;
  // Before the first test is taken from the queue every test waits; that
  // counts as none done rather than as a negative share.
  const int32_t done = std::max(0, std::min(tests, tests - 1 - queued));
  // Adding a half rounds to the nearest whole, so 2 of 3 gives 67.
  return static_cast<int32_t>(static_cast<float>(done) / static_cast<float>(tests) * 100.0f + 0.5f);
}

}  // namespace hlx
