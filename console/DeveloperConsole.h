// DeveloperConsole: the in-game text console that drops down over the top
// of the window -- its output buffer of coloured lines, the editable input
// line, history recall and command completion, the command registry and the
// dispatcher that runs typed, pasted and scripted lines one per game tick.
//
// Ownership: the application owns the console (GameDeveloperConsole) from
// the developer-tools set-up to shutdown. The console owns its output lines,
// pending lines, history, registry and the Matches canvas; it holds the host,
// the drawing surface and the settings node by pointer (all outlive it).
//
// Bounds: the output keeps at most 1 MiB of text (the oldest lines leave
// first); parsed lines are cut at 256 characters and names above 127 fail;
// a script file above 1 MiB is ignored and includes nest at most
// kMaxIncludeDepth deep; scripts are opened read-only. Credentials: the
// arguments of the login commands are masked in the echo and on screen,
// never saved in the history, and never forwarded to the server. A paste of
// several lines waits for Enter before any of it runs.
//
// Threads: main thread only (input, tick, draw and the packet handlers that
// execute lines all run there).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/ConsoleHistory.h"
#include "console/ConsoleInputLine.h"

namespace hlx {

class ConsoleHost;
class ConsoleSnow;
class DebugLabel;
class DebugListBox;
class DebugWidgetCanvas;
class DeveloperDrawSurface;
class SettingsStore;
struct WidgetEvent;

struct ConsoleOutputLine {
  std::string text;  // markup unless the level is 6; character 8 separates columns
  int32_t level = 0;
  int32_t rows = 1;
  int32_t pixelHeight = 12;
};

struct ConsolePendingLine {
  std::string text;
  std::string source;
  int32_t line = -1;
  int32_t depth = 0;  // include nesting of the file the line came from
};

using CommandHandler = std::function<void(const std::vector<std::string>&)>;

struct ConsoleCommand {
  std::string name;
  CommandHandler handler;
};

// Sorted registry of named commands (byte-wise name order, unique names).
class ConsoleCommandRegistry {
 public:
  static constexpr size_t kReserved = 256;
  ConsoleCommandRegistry() { entries.reserve(kReserved); }
  void Register(const std::string& name, CommandHandler handler);
  const ConsoleCommand* Find(const std::string& name) const;
  void Clear() { entries.clear(); }
  std::vector<ConsoleCommand> entries;
};

class DeveloperConsole {
 public:
  using FallbackHandler = std::function<void(const std::string& line, bool fromTool, bool partial)>;

  static constexpr int32_t kBackgroundAlpha = 196;
  static constexpr uint32_t kBackgroundColour = 0x332277;
  static constexpr int64_t kMaxOutputBytes = 1048576;
  static constexpr int64_t kMaxScriptBytes = 1048576;
  static constexpr int32_t kMaxIncludeDepth = 8;
  static constexpr size_t kMaxParsedLength = 256;
  static constexpr size_t kMaxNameLength = 127;
  static constexpr int32_t kNoShortestMasked = 2147483647;
  static constexpr int32_t kMaxSavedHistory = 100;
  static constexpr const char* kLayerName = "2console";
  static constexpr const char* kSettingsNode = "console";
  static constexpr const char* kClipboardSource = "Clipboard";

  explicit DeveloperConsole(ConsoleHost& host);
  virtual ~DeveloperConsole();
  DeveloperConsole(const DeveloperConsole&) = delete;
  DeveloperConsole& operator=(const DeveloperConsole&) = delete;

  // Virtual operations (a derived console overrides some of them).
  virtual void ReleaseDeviceObjects() { fontPresent = false; }
  virtual void OnDeviceReset(int32_t event) {
    if (event == 0) fontPresent = false;
  }
  virtual void Toggle();
  virtual void Draw();
  virtual bool PageKeysBrowseHistory() { return false; }
  virtual bool OnTextInput(uint32_t codePoint);
  virtual bool OnKeyDown(int32_t key);
  virtual bool OnKeyUp(int32_t key);
  virtual bool OnWheel(float x, float y, float delta);
  virtual bool OnPointerDown(float x, float y);
  virtual bool OnPointerUp(float x, float y);
  virtual bool OnPointerMove(float x, float y);
  virtual bool OnPointerHover(float x, float y);
  bool OnPressedHandled(bool handled, float x, float y) { return handled ? false : OnPointerDown(x, y); }
  bool OnReleasedHandled(bool handled, float x, float y) { return handled ? false : OnPointerUp(x, y); }
  bool OnMovedHandled(bool handled, float x, float y) { return handled ? false : OnPointerMove(x, y); }
  virtual bool OnControllerEvent(int32_t kind, int32_t value);

  // Per game tick: a requested completion, else the pending lines.
  void Tick();

  // Output.
  void Print(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void PrintV(int32_t level, const char* format, va_list args);
  void AppendLine(const std::string& text, int32_t level);
  void MeasureLine(ConsoleOutputLine& line) const;
  void ClearOutput();
  static uint32_t LevelColour(int32_t level);

  // Editing and parsing.
  void QueueLine(const std::string& text, const std::string& source, int32_t line, int32_t depth = 0);
  std::string MaskArguments(const std::string& line) const;
  static bool ParseCommandLine(const std::string& line, std::string& name, std::string& rest,
                               std::vector<std::string>& arguments);
  void Paste();
  void CopyOutput();

  // Registry and dispatch.
  void Register(const std::string& name, CommandHandler handler) { registry.Register(name, std::move(handler)); }
  void RegisterMasked(const std::string& name, CommandHandler handler, int32_t shown);
  void ClearCommands();
  void SetFallbackHandler(FallbackHandler handler) { fallback = std::move(handler); }
  bool HasFallbackHandler() const { return static_cast<bool>(fallback); }
  void ExecuteLine(const std::string& text, bool fromTool, const std::string* source, int32_t line);
  void SubmitInputLine(bool clearInput, const std::string* source, int32_t line);
  void RunPendingLines();
  // Whether the command name's arguments are hidden, and how many stay shown.
  bool MaskedCommand(const std::string& name, int32_t* shown) const;

  // History.
  void SaveHistory(SettingsStore& node);
  void LoadHistory(const std::vector<std::string>& oldestFirst);

  // Completion and the Matches canvas.
  void Complete();
  void ShowMatches(std::vector<std::string> texts, bool showDescriptions);
  void ShowMatchDescription();
  void OnMatchesEvent(const WidgetEvent& event, bool showDescriptions);
  void CloseMatches();

  void Teleport(int32_t level, int32_t tileX, int32_t tileZ);

  // The drawing surface and its font (null or without a font: drawing is skipped).
  void SetSurface(DeveloperDrawSurface* target);
  void SetSettingsNode(SettingsStore* node) { settingsNode = node; }

  bool IsOpen() const { return open; }
  const std::deque<ConsoleOutputLine>& Output() const { return output; }
  const std::list<ConsolePendingLine>& Pending() const { return pending; }
  const std::vector<std::string>& HeldPaste() const { return heldPaste; }

  // Members (public for the command tables and the tests).
  ConsoleHost& host;
  bool open = false;
  bool redraw = true;
  int32_t backgroundAlpha = kBackgroundAlpha;
  std::string title;
  int32_t height = 240;
  bool heightDrag = false;
  int32_t dragY = 0;
  std::deque<ConsoleOutputLine> output;  // newest first
  int64_t totalRows = 0;
  int64_t totalBytes = 0;
  ConsoleInputLine input;
  int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
  ConsoleHistory history;
  bool historyChanged = false;
  bool swallowNextText = true;
  bool completionRequested = false;
  std::shared_ptr<DebugWidgetCanvas> matches;
  std::shared_ptr<DebugWidgetCanvas> secondCanvas;
  int32_t scrollOffset = 0;
  int32_t lineHeight = 12;
  ConsoleCommandRegistry registry;
  std::vector<std::pair<std::string, int32_t>> masked;  // sorted by name
  int32_t shortestMasked = kNoShortestMasked;
  FallbackHandler fallback;
  bool completionActive = false;
  std::unordered_map<std::string, std::string> descriptions;
  std::shared_ptr<DebugListBox> matchesList;
  std::shared_ptr<DebugLabel> matchesLabel;
  std::list<ConsolePendingLine> pending;
  uint64_t resumeTime = 0;
  std::vector<std::string> heldPaste;  // a multi-line paste waiting for Enter
  SettingsStore* settingsNode = nullptr;
  std::string scriptFolder;
  std::unique_ptr<ConsoleSnow> snow;
  bool snowEnabled = true;
  DeveloperDrawSurface* surface = nullptr;
  bool fontPresent = false;

 protected:
  bool HandleKey(int32_t key);
  bool Ctrl() const;
  int32_t VirtualScreenWidth() const;
  int32_t VirtualScreenHeight() const;
  // Include: the script file's lines go ahead of everything pending.
  void RunScriptFile(const std::string& path, int32_t depth);
  void ReportError(int32_t level, const std::string& message, const std::string* source, int32_t line);
  int32_t VisibleRows() const;
};

// "Unknown developer command: " and "There was an error executing the command."
// for a display language (empty for the languages without a text).
const char* UnknownCommandPrefix(int32_t language);
const char* CommandErrorText(int32_t language);

}  // namespace hlx
