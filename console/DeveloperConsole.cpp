/*
 * Runs the developer console: it takes typed, pasted and scripted lines, executes them as commands
 * and draws the output. Submitted lines go into one pending queue, from which Tick takes at most
 * one per call and passes it through SubmitInputLine to ExecuteLine, which finds the handler.
 * Output is a list with the newest line first, with running totals of rows and bytes that
 * scrolling and trimming rely on. Draw also sets the input box's position, which the pointer
 * handlers use. The completion popup is a widget canvas that gets keys and pointer input before
 * the console itself.
 */
#include "console/DeveloperConsole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/ConsoleHost.h"
#include "console/ConsoleSnow.h"
#include "console/ConsoleText.h"
#include "console/DebugWidgets.h"
#include "console/DeveloperDrawSurface.h"
#include "core/text/CharacterEncoding.h"
#include "settings/SettingsStore.h"

namespace hlx {

namespace {

// The login commands carry a password: whether or not this deployment
// registers them, their arguments stay masked, out of the saved history
// and off the wire.
constexpr std::pair<const char*, int32_t> kCredentialCommands[] = {{"directlogin", 1}, {"dl", 1}};

// Indexed by the display language. Languages 4 and 5 have empty texts, so an error there shows
// only the command name, and a number outside 0 to 6 is treated the same way.
constexpr const char* kUnknownPrefix[] = {
    "Unknown developer command: ", "Unbekannter Befehl: ", "Commande inconnue : ", "Comando desconhecido: ", "", "",
    "Comando desconocido: "};
constexpr const char* kErrorText[] = {"There was an error executing the command.",
                                      "Es gab einen Fehler beim Ausführen des Befehls.",
                                      "Une erreur s'est produite lors de l'exécution de la commande.",
                                      "Houve um erro quando o comando foi executado.",
                                      "",
                                      "",
                                      "Se produjo un error al ejecutar el comando."};

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* UnknownCommandPrefix(int32_t language) {
  return language >= 0 && language < 7 ? kUnknownPrefix[language] : "";
}
const char* CommandErrorText(int32_t language) { return language >= 0 && language < 7 ? kErrorText[language] : ""; }

// ---- registry ----

void ConsoleCommandRegistry::Register(const std::string& name, CommandHandler handler) {
  // Entries stay sorted by CompareNames, which the binary search here and in Find needs.
  // Registering an existing name replaces its handler instead of adding a second entry.
  auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const ConsoleCommand& e, const std::string& n) {
    return CompareNames(e.name, n) < 0;
  });
  if (it == entries.end() || it->name != name) it = entries.insert(it, ConsoleCommand{name, nullptr});
  it->handler = std::move(handler);
}

const ConsoleCommand* ConsoleCommandRegistry::Find(const std::string& name) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const ConsoleCommand& e, const std::string& n) {
    return CompareNames(e.name, n) < 0;
  });
  // The pointer refers into the registry, so it must not be kept across a call that can register
  // or clear commands.
  return it != entries.end() && it->name == name ? &*it : nullptr;
}

// ---- life ----

DeveloperConsole::DeveloperConsole(ConsoleHost& host) : host(host) {}

DeveloperConsole::~DeveloperConsole() {
  // The settings node must still exist at this point, because unsaved history is written to it.
  if (historyChanged && settingsNode != nullptr) SaveHistory(*settingsNode);
  CloseMatches();
  secondCanvas.reset();
}

void DeveloperConsole::SetSurface(DeveloperDrawSurface* target) {
  surface = target;
  // fontPresent implies a surface, and other methods rely on that when they use the surface after
  // checking only the flag.
  fontPresent = surface != nullptr && surface->HasFont();
  if (fontPresent) lineHeight = surface->Ascent() + surface->Descent();
}

int32_t DeveloperConsole::VirtualScreenWidth() const { return surface != nullptr ? surface->ScreenWidth() : 1280; }
int32_t DeveloperConsole::VirtualScreenHeight() const { return surface != nullptr ? surface->ScreenHeight() : 720; }

bool DeveloperConsole::Ctrl() const { return host.KeyHeld(kKeyLeftCtrl); }

void DeveloperConsole::Toggle() {
  open = !open;
  if (open && fontPresent) {
    // The key that opens the console may also arrive as text. OnTextInput drops that one
    // character, and the next key release clears the flag if no text came.
    swallowNextText = true;
    return;
  }
  // Closing does not touch the pending queue, and Tick does not look at the open flag, so a
  // running script carries on while the console is closed.
  if (!open) {
    CloseMatches();
    if (historyChanged && settingsNode != nullptr) SaveHistory(*settingsNode);
    snow.reset();
    // A paste waiting for Enter does not outlive the console it was made in.
    heldPaste.clear();
  }
}

// ---- output ----

uint32_t DeveloperConsole::LevelColour(int32_t level) {
  // Colours are red, green, blue and alpha from the top byte down. In this code level 3 marks
  // notices, 4 failed commands and 5 the echo of a command; level 6 is measured and drawn without
  // markup.
  switch (level) {
    case 1: return 0xE0E0E0FF;
    case 2: return 0xA0FFA0FF;
    case 3: return 0xC0C040FF;
    case 4: return 0xFF6060FF;
    case 5: return 0xC0C0A0FF;
    case 6: return 0xA0FFA0FF;
    default: return 0x808080FF;
  }
}

void DeveloperConsole::Print(int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(level, format, args);
  va_end(args);
}

void DeveloperConsole::PrintV(int32_t level, const char* format, va_list args) {
  char inlineBuffer[1024];
  va_list copy;
  // Formatting may need two passes and the first uses up its argument list, so it works on a copy
  // and leaves args for the second.
  va_copy(copy, args);
  const int n = std::vsnprintf(inlineBuffer, sizeof inlineBuffer, format, copy);
  va_end(copy);
  if (n < 0) return;
  // The returned length leaves out the terminator: 1023 characters still fit the buffer, while
  // 1024 take the second pass with an exact size.
  if (static_cast<size_t>(n) < sizeof inlineBuffer) {
    AppendLine(std::string(inlineBuffer, static_cast<size_t>(n)), level);
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  AppendLine(text, level);
}

void DeveloperConsole::MeasureLine(ConsoleOutputLine& line) const {
  // Without a font a line counts as one row of 12 pixels, so the row totals still work before a
  // surface is set.
  if (!fontPresent || surface == nullptr) {
    line.rows = 1;
    line.pixelHeight = 12;
    return;
  }
  // The width must be the one Draw gives the text box, or the rows counted here would not match
  // the rows shown.
  surface->MeasureWrapped(line.text, VirtualScreenWidth() - 20, lineHeight, line.level != 6, line.rows,
                          line.pixelHeight);
  if (line.rows < 1) line.rows = 1;
}

void DeveloperConsole::AppendLine(const std::string& text, int32_t level) {
  ConsoleOutputLine line;
  line.text = text;
  line.level = level;
  MeasureLine(line);
  // Newest first: Draw walks from the front upwards from the bottom edge, and trimming removes
  // from the back.
  output.push_front(line);
  totalRows += line.rows;
  // scrollOffset counts rows from the bottom, so a reader who has scrolled up keeps the same text
  // in view: at offset 5, a new line of 2 rows makes it 7.
  if (scrollOffset > 0) scrollOffset += line.rows;
  totalBytes += static_cast<int64_t>(text.size());
  // The newest line stays even when it alone passes the bound.
  while (totalBytes > kMaxOutputBytes && output.size() > 1) {
    totalBytes -= static_cast<int64_t>(output.back().text.size());
    totalRows -= output.back().rows;
    output.pop_back();
  }
  redraw = true;
}

void DeveloperConsole::ClearOutput() {
  // The totals and the offset describe the list and must be reset with it.
  output.clear();
  totalRows = 0;
  totalBytes = 0;
  scrollOffset = 0;
}

// ---- typing and keys ----

bool DeveloperConsole::OnTextInput(uint32_t codePoint) {
  if (!open) return false;
  if (swallowNextText) {
    swallowNextText = false;
    return true;
  }
  if (matches && matches->WantsKeyboard()) {
    auto focus = matches->Focus();
    if (focus && focus->OnTextInput(codePoint)) return true;
  }
  if (codePoint >= 32 && codePoint <= 191 && codePoint != 128) {
    const int8_t c = CodePointToCp1252Char(static_cast<uint16_t>(codePoint));
    if (c != 0) {
      // The selection goes first so that the typed character replaces it. Text is reported as
      // consumed even when the character cannot be inserted.
      input.DeleteSelection();
      input.Insert(std::string(1, static_cast<char>(c)));
    }
  }
  return true;
}

bool DeveloperConsole::OnKeyDown(int32_t key) {
  if (!open) return false;
  return HandleKey(key);
}

int32_t DeveloperConsole::VisibleRows() const {
  // For height 300 and a line height of 16, (300 - 16 - 2) / 16 gives 17 rows; the part taken off
  // is the input line.
  const int32_t ascentDescent = fontPresent ? surface->Ascent() + surface->Descent() : 12;
  return lineHeight > 0 ? (height - ascentDescent - 2) / lineHeight : 0;
}

bool DeveloperConsole::HandleKey(int32_t key) {
  // An open popup sees the key first. Escape closes only the popup and leaves a held paste in
  // place; keys its list does not use go on to the input line below.
  if (matches) {
    if (key == kKeyEscape) {
      CloseMatches();
      return true;
    }
    if (matches->WantsKeyboard()) {
      if (key == kKeyEnter) {
        // Enter takes over the selected name, with a space after it for the arguments, but does
        // not run it. The popup is then gone, so the next Enter submits the line.
        if (matchesList && !input.text.empty()) {
          if (completionActive) {
            std::string text = StripMarkupTail(matchesList->GetSelectedText());
            if (text.find(' ') == std::string::npos) text += ' ';
            input.SetText(text);
            input.cursor = static_cast<int32_t>(input.text.size());
            if (!input.shiftSelecting) input.anchor = -1;
          }
          CloseMatches();
          history.Reset();
        }
        return true;
      }
      if (key == kKeyTab) {
        // Only a request is noted here; Tick does the completion.
        completionRequested = true;
        return true;
      }
      auto focus = matches->Focus();
      if (focus && focus->OnKeyDown(key)) return true;
    }
  }
  const bool ctrl = Ctrl();
  auto clipboard = [this](const std::string& text) { host.SetClipboardText(text); };
  switch (key) {
    case kKeyTab:
      completionRequested = true;
      return true;
    case kKeyEnter:
      if (!heldPaste.empty()) {
        // The user has seen what was pasted and asks for it to run.
        int32_t n = 1;
        // Pasted lines are queued ahead of the typed line and numbered from 1, so an error message
        // can name the line. A typed line gets number -1, which suppresses that prefix.
        for (const auto& piece : heldPaste) QueueLine(piece, kClipboardSource, n++);
        heldPaste.clear();
      }
      if (!input.text.empty()) {
        QueueLine(input.text, "", -1);
        input.Clear();
      }
      return true;
    case kKeyEscape:
      // The first Escape discards a held paste; only another one reaches the history.
      if (!heldPaste.empty()) {
        Print(3, "Discarded %d pasted lines", static_cast<int>(heldPaste.size()));
        heldPaste.clear();
        return true;
      }
      history.Cancel(input);
      return true;
    case 'c':
      if (ctrl) {
        // With an empty input line, ctrl and C copy the whole output; otherwise the input line
        // handles the copy.
        if (input.text.empty()) {
          CopyOutput();
        } else {
          input.HandleKey('c', true, clipboard);
        }
      }
      return false;
    case 'v':
      if (ctrl) Paste();
      return false;
    case kKeyPageUp:
    case kKeyPageDown: {
      if (PageKeysBrowseHistory()) {
        if (key == kKeyPageUp) {
          history.Older(input);
        } else {
          history.Newer(input);
        }
        return true;
      }
      // A page is one row less than the window, so one row of context stays visible.
      const int32_t page = VisibleRows() - 1;
      const int64_t rows = totalRows;
      if (key == kKeyPageUp) {
        // With 100 rows and 17 visible, page is 16 and the top is at 84: offset 0 goes to 16, and
        // 80 stops at 84. Ctrl jumps straight to either end.
        const int64_t top = std::max<int64_t>(0, rows - page);
        scrollOffset = static_cast<int32_t>(ctrl ? top : std::max<int64_t>(0, std::min<int64_t>(top, scrollOffset + page)));
      } else {
        scrollOffset = ctrl ? 0 : std::max(0, scrollOffset - page);
      }
      return true;
    }
    case kKeyDown:
      history.Newer(input);
      return true;
    case kKeyUp:
      history.Older(input);
      return true;
    default:
      return input.HandleKey(key, ctrl, clipboard);
  }
}

bool DeveloperConsole::OnKeyUp(int32_t key) {
  // Cleared even while the console is closed, so the flag covers no more than the key press that
  // opened it.
  swallowNextText = false;
  bool consumed = false;
  if (matches && matches->WantsKeyboard()) {
    auto focus = matches->Focus();
    if (focus) consumed = focus->OnKeyUp(key);
  }
  if (key == kKeyLeftShift && open) input.shiftSelecting = false;
  return consumed;
}

void DeveloperConsole::CopyOutput() {
  std::string text;
  text.reserve(1024);
  // Walks backwards to get the oldest line first. Anything between angle brackets is left out, and
  // a backspace, which separates columns in a line, becomes a line break.
  for (auto it = output.rbegin(); it != output.rend(); ++it) {
    bool inTag = false;
    for (char c : it->text) {
      if (inTag) {
        if (c == '>') inTag = false;
        continue;
      }
      if (c == '<') {
        inTag = true;
      } else if (c == '\b') {
        text += '\n';
      } else {
        text += c;
      }
    }
    text += '\n';
  }
  if (!text.empty()) host.SetClipboardText(text);
}

void DeveloperConsole::Paste() {
  std::string text = host.GetClipboardText();
  // One trailing line break is removed, so a single line copied with its ending is inserted for
  // editing instead of being held as several lines.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return;
  if (text.find_first_of("\r\n") != std::string::npos) {
    // Several lines run only once the user presses Enter: a clipboard
    // holding something other than what the user meant to paste must not
    // run commands by itself.
    for (auto& piece : SplitByAny(text, "\r\n")) heldPaste.push_back(TrimSpacesTabs(piece));
    // The count covers everything held, as a second paste adds to the first.
    Print(3, "%d pasted lines wait: Enter runs them, Esc discards them", static_cast<int>(heldPaste.size()));
    return;
  }
  if (input.anchor >= 0) input.DeleteSelection();
  input.Insert(text);
}

void DeveloperConsole::QueueLine(const std::string& text, const std::string& source, int32_t line, int32_t depth) {
  pending.push_back(ConsolePendingLine{TrimSpacesTabs(text), source, line, depth});
}

bool DeveloperConsole::MaskedCommand(const std::string& name, int32_t* shown) const {
  // The registered list is searched first, so its count of readable words wins over the built-in
  // one for the same name. The search needs the order kept by RegisterMasked. shown may be null
  // when only the answer matters.
  auto it = std::lower_bound(masked.begin(), masked.end(), name, [](const std::pair<std::string, int32_t>& e,
                                                                     const std::string& n) {
    return CompareNames(e.first, n) < 0;
  });
  if (it != masked.end() && it->first == name) {
    if (shown != nullptr) *shown = it->second;
    return true;
  }
  for (const auto& [credential, count] : kCredentialCommands) {
    if (name == credential) {
      if (shown != nullptr) *shown = count;
      return true;
    }
  }
  return false;
}

std::string DeveloperConsole::MaskArguments(const std::string& line) const {
  // The result has the same length as the line, because characters are replaced one for one. Draw
  // relies on this to use the cursor and selection positions of the real text on the masked one.
  std::string out = line;
  const std::string name(CommandNameOf(line));
  int32_t n = 0;
  if (!MaskedCommand(name, &n)) return out;
  const size_t separator = line.find_first_of(" \t");
  if (separator == std::string::npos) return out;
  size_t start = separator + 1;
  // n is the number of leading arguments left readable; at 0 everything after the name is masked.
  if (n > 0) {
    size_t i = separator + 1;
    int32_t words = 0;
    bool found = false;
    while (i < line.size()) {
      // A word runs to the next space or tab; a separator where a word
      // would start is an empty word of its own.
      size_t end = i;
      while (end < line.size() && !IsSpaceOrTab(line[end])) ++end;
      ++words;
      if (end >= line.size()) break;
      // Masking begins after the n-th word: "dl bob pw x" with n = 1 becomes "dl bob ** *". If the
      // line ends before that, as in "dl bob", it is returned unchanged.
      if (words == n) {
        start = end + 1;
        found = true;
        break;
      }
      i = end + 1;
    }
    if (!found) return out;
  }
  for (size_t i = start; i < out.size(); ++i) {
    if (!IsSpaceOrTab(out[i])) out[i] = '*';
  }
  return out;
}

bool DeveloperConsole::ParseCommandLine(const std::string& line, std::string& name, std::string& rest,
                                        std::vector<std::string>& arguments) {
  arguments.clear();
  rest.clear();
  // Text beyond kMaxParsedLength is cut before trimming, so neither the name nor the arguments can
  // come from it.
  const std::string text = TrimSpacesTabs(std::string_view(line).substr(0, kMaxParsedLength));
  const size_t separator = text.find_first_of(" \t");
  if (separator == std::string::npos) {
    // A name that is too long is the only failure. An empty line succeeds with an empty name,
    // which ExecuteLine ignores.
    if (text.size() > kMaxNameLength) return false;
    name = text;
    return true;
  }
  if (separator > kMaxNameLength) return false;
  name = text.substr(0, separator);
  rest = text.substr(separator + 1);
  std::string_view remaining(rest);
  for (;;) {
    while (!remaining.empty() && std::isspace(static_cast<unsigned char>(remaining.front()))) remaining.remove_prefix(1);
    if (remaining.empty()) break;
    const char quote = remaining.front();
    // Quotes count only at the start of an argument: say "a b" c gives the two arguments a b and
    // c, without the quotes.
    if (quote == '\'' || quote == '"') {
      const size_t close = remaining.find(quote, 1);
      // A quote that is not closed takes the whole remainder as one argument, with the opening
      // quote kept.
      if (close == std::string_view::npos) {
        arguments.emplace_back(remaining);
        break;
      }
      arguments.emplace_back(remaining.substr(1, close - 1));
      remaining.remove_prefix(close + 1);
    } else {
      const size_t end = remaining.find_first_of(" \t");
      if (end == std::string_view::npos) {
        arguments.emplace_back(remaining);
        break;
      }
      arguments.emplace_back(remaining.substr(0, end));
      remaining.remove_prefix(end + 1);
    }
  }
  return true;
}

// ---- dispatch ----

void DeveloperConsole::RegisterMasked(const std::string& name, CommandHandler handler, int32_t shown) {
  registry.Register(name, std::move(handler));
  // The value -1 registers a plain command. It does not remove a mask set earlier for the same
  // name; only ClearCommands empties that list.
  if (shown == -1) return;
  auto it = std::lower_bound(masked.begin(), masked.end(), name, [](const std::pair<std::string, int32_t>& e,
                                                                     const std::string& n) {
    return CompareNames(e.first, n) < 0;
  });
  if (it != masked.end() && it->first == name) {
    it->second = shown;
  } else {
    masked.insert(it, {name, shown});
  }
  // Kept as a running minimum, which is why ClearCommands has to reset it together with the list.
  shortestMasked = std::min(shortestMasked, static_cast<int32_t>(name.size()));
}

void DeveloperConsole::ClearCommands() {
  registry.Clear();
  // The built-in credential commands are in a constant table and stay masked after this.
  masked.clear();
  shortestMasked = kNoShortestMasked;
  fallback = nullptr;
}

void DeveloperConsole::ReportError(int32_t level, const std::string& message, const std::string* source,
                                   int32_t line) {
  // Lines from a script or a paste get their origin in front, such as "boot.txt(3): message";
  // typed lines get the message alone.
  if (source != nullptr && line != -1) {
    Print(level, "%s(%d): %s", source->c_str(), line, message.c_str());
  } else {
    Print(level, "%s", message.c_str());
  }
}

void DeveloperConsole::ExecuteLine(const std::string& text, bool fromTool, const std::string* source, int32_t line) {
  if (text.empty()) return;
  std::string name, rest;
  std::vector<std::string> arguments;
  const int32_t language = host.DisplayLanguage();
  // Fails only for an overlong name, and nothing is run then.
  if (!ParseCommandLine(text, name, rest, arguments)) {
    Print(4, "%s", CommandErrorText(language));
    return;
  }
  completionActive = false;
  if (name.empty()) return;
  // Lookup order: a registered handler, then an entry without one, which is reported as an error,
  // then the fallback, and last the unknown-command message. The fallback is therefore not asked
  // about names that are registered.
  const ConsoleCommand* command = registry.Find(name);
  if (command != nullptr && command->handler) {
    // A copy: the handler may rebuild the registry it was found in.
    CommandHandler handler = command->handler;
    handler(arguments);
    return;
  }
  std::string message;
  if (command != nullptr) {
    message = std::string(CommandErrorText(language)) + name;
  } else if (fallback) {
    // Copied for the same reason as above: ClearCommands sets the member to null and could be
    // reached from inside the call. The last argument is false to execute and true when Complete
    // asks for completion.
    FallbackHandler handler = fallback;
    handler(text, fromTool, false);
    return;
  } else {
    message = std::string(UnknownCommandPrefix(language)) + name;
  }
  ReportError(4, message, source, line);
}

void DeveloperConsole::SubmitInputLine(bool clearInput, const std::string* source, int32_t line) {
  // A copy, because the command that runs below may change the input line.
  const std::string text = input.text;
  if (text.empty()) return;
  const std::string echo = MaskArguments(text);
  // A line carrying credentials is not kept for recall either: the password
  // would otherwise sit in the history for the rest of the session.
  if (!MaskedCommand(std::string(CommandNameOf(text)), nullptr)) {
    history.Add(text);
    historyChanged = true;
  }
  // The masked echo is added before the command runs, so the command's own output follows it.
  AppendLine(echo, 5);
  ExecuteLine(text, false, source, line);
  if (clearInput) {
    history.Cancel(input);
    input.Clear();
  }
}

void DeveloperConsole::RunPendingLines() {
  if (pending.empty()) {
    // An empty queue also ends a wait, so a pause as the last line does not delay what is typed
    // afterwards.
    resumeTime = 0;
    return;
  }
  const uint64_t now = host.FrameTimeMs();
  if (resumeTime != 0) {
    if (now < resumeTime) return;
    resumeTime = 0;
  }
  ConsolePendingLine next = std::move(pending.front());
  // Removed before it runs, because an include puts its lines at the front of the same queue.
  pending.pop_front();
  if (next.text == "pause") {
    resumeTime = now + 5000;
    return;
  }
  if (next.text.rfind("pause ", 0) == 0) {
    const auto pieces = SplitByAny(next.text, " \t");
    if (pieces.size() >= 2) {
      const long n = ParseDecimal(pieces[1]);
      // Only 1 to 59 seconds are accepted: "pause 10" at time 2000 resumes at 12000. Any other
      // number is dropped without a wait.
      if (n >= 1 && n <= 59) resumeTime = now + static_cast<uint64_t>(n) * 1000u;
    }
    return;
  }
  if (next.text.rfind("include ", 0) == 0) {
    // The path starts after the 8 characters of "include ". The raised depth travels with each
    // queued line, so nesting is still counted although the lines run in later ticks.
    RunScriptFile(next.text.substr(8), next.depth + 1);
    return;
  }
  // The queued line passes through the input line to share its submit path. What the user was
  // typing is put back afterwards, which also undoes any change the command made to the input.
  ConsoleInputLine kept = input;
  input.SetText(next.text);
  const std::string* source = next.source.empty() && next.line == -1 ? nullptr : &next.source;
  SubmitInputLine(false, source, next.line);
  input = kept;
}

void DeveloperConsole::RunScriptFile(const std::string& path, int32_t depth) {
  // This limit ends a script that includes itself, which would otherwise keep refilling the queue.
  if (depth > kMaxIncludeDepth) {
    Print(3, "Error reading %s: includes nest deeper than %d files", path.c_str(), kMaxIncludeDepth);
    return;
  }
  // Scripts are only read: a console script has no business writing to the
  // file it came from.
  std::string opened = path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // A path that opens as given sets the folder for later includes: "cfg/a.txt" sets "cfg", so a
    // following "b.txt" that does not open by itself is tried as "cfg/b.txt". A bare file name
    // clears the folder.
    const size_t cut = path.find_last_of("/\\:");
    scriptFolder = (cut != std::string::npos && cut > 0) ? path.substr(0, cut) : std::string();
  } else if (!scriptFolder.empty()) {
    const char last = scriptFolder.back();
    opened = scriptFolder + ((last == '/' || last == '\\') ? "" : "/") + path;
    fd = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
  }
  auto report = [&](int error) {
    char buffer[256];
    buffer[0] = '\0';
    // This is the GNU form of strerror_r: the text is the returned pointer, which need not be the
    // buffer passed in.
    const char* description = strerror_r(error, buffer, sizeof buffer);
    if (description == nullptr || description[0] == '\0') {
      Print(3, "Error reading %s: Error (%d)", path.c_str(), error);
    } else {
      Print(3, "Error reading %s: %s", path.c_str(), description);
    }
  };
  if (fd < 0) {
    report(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close can overwrite errno.
    const int error = errno;
    ::close(fd);
    report(error);
    return;
  }
  // Directories, devices, empty files and files over the limit are skipped without a message.
  if (!S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > kMaxScriptBytes) {
    ::close(fd);
    return;
  }
  std::string content(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0) {
      // A read interrupted by a signal is repeated; other errors abandon the script.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      report(error);
      return;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that became shorter during the read is not run at all, so no half of a script is
  // executed.
  if (got != content.size()) return;
  std::list<ConsolePendingLine> lines;
  int32_t number = 1;
  for (auto& piece : SplitByAny(content, "\r\n")) {
    lines.push_back(ConsolePendingLine{TrimSpacesTabs(piece), opened, number++, depth});
  }
  // Placed at the front, ahead of the rest of the including script: for the lines A, include, B
  // the order is A, the included lines, B.
  pending.splice(pending.begin(), lines);
}

// ---- history ----

void DeveloperConsole::SaveHistory(SettingsStore& node) {
  int32_t k = 0;
  // Walks from newest to oldest, so key "0" holds the latest line. Masked commands are skipped
  // without using up a number. LoadHistory expects the opposite order, oldest first.
  for (auto it = history.entries.rbegin(); it != history.entries.rend() && k < kMaxSavedHistory; ++it) {
    if (MaskedCommand(std::string(CommandNameOf(*it)), nullptr)) continue;
    const std::string key = std::to_string(k);
    node.SetString(key, it->data(), it->size());
    ++k;
  }
  historyChanged = false;
}

void DeveloperConsole::LoadHistory(const std::vector<std::string>& oldestFirst) {
  // Saved lines are older than anything run in this session.
  history.entries.insert(history.entries.begin(), oldestFirst.begin(), oldestFirst.end());
}

// ---- completion ----

void DeveloperConsole::Complete() {
  if (input.text.empty()) return;
  std::string name, rest;
  std::vector<std::string> arguments;
  std::vector<std::string> found;
  // Names are looked up only while the cursor is within or right behind the command name, not
  // among its arguments.
  if (ParseCommandLine(input.text, name, rest, arguments) && static_cast<int32_t>(name.size()) >= input.cursor) {
    for (const auto& command : registry.entries) {
      if (command.name.compare(0, name.size(), name) == 0) found.push_back(command.name);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  }
  completionActive = true;
  // With a fallback set, completion is left to it, and the names collected above are not shown
  // from here.
  if (fallback) {
    FallbackHandler handler = fallback;
    handler(input.text, false, true);
    return;
  }
  if (found.empty()) return;
  if (found.size() == 1) {
    input.SetText(found[0]);
    input.cursor = static_cast<int32_t>(input.text.size());
    CloseMatches();
    history.Reset();
    return;
  }
  // Finds the prefix shared by all matches: with "getvar" and "getvarbit" an input of "ge" is
  // extended to "getvar". A shared prefix of 50 characters or more counts as none, and the input
  // is only ever made longer.
  size_t common = 0;
  for (; common < 50; ++common) {
    bool same = common < found[0].size();
    for (const auto& text : found) {
      if (!same) break;
      same = common < text.size() && text[common] == found[0][common];
    }
    if (!same) break;
  }
  if (common >= 50) common = 0;
  if (common > input.text.size()) {
    input.SetText(found[0].substr(0, common));
    input.cursor = static_cast<int32_t>(input.text.size());
  }
  ShowMatches(std::move(found), true);
  completionActive = true;
}

void DeveloperConsole::ShowMatches(std::vector<std::string> texts, bool showDescriptions) {
  auto canvas = std::make_shared<DebugWidgetCanvas>(surface, host.FrameCounter());
  canvas->background = 0x20202080;
  auto root = std::make_shared<DebugWidgetContainer>();
  canvas->SetRoot(root);
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  auto list = std::make_shared<DebugListBox>("Matches", std::move(texts), 10);
  list->activatedIndex = -1;
  list->lastNotified = -1;
  auto label = std::make_shared<DebugLabel>("");
  // The label keeps its largest size, so the popup does not shrink and jump while the selection
  // moves between long and short descriptions.
  label->growOnly = 1;
  label->maxWidth = 350;
  canvas->AddWidget(list);
  canvas->AddWidget(label);
  matches = canvas;
  matchesList = list;
  matchesLabel = label;
  root->ResetChildren();
  canvas->ScrollToTop();
  canvas->SetFocus(list);
  // Called directly because the callback is not set yet at this point, so selection events cannot
  // fill in the first description.
  if (showDescriptions) ShowMatchDescription();
  history.Reset();
  // The callback holds a plain pointer to the console, so the list must not outlive it; the
  // destructor closes the popup for that reason.
  list->callback = [this, showDescriptions](const WidgetEvent& event) { OnMatchesEvent(event, showDescriptions); };
}

void DeveloperConsole::ShowMatchDescription() {
  if (!matchesList || !matchesLabel) return;
  const std::string selected = matchesList->GetSelectedText();
  auto it = descriptions.find(selected);
  // A name without a description empties the label, so the text of the previous selection does not
  // remain.
  matchesLabel->label = it != descriptions.end() ? it->second : std::string();
}

void DeveloperConsole::OnMatchesEvent(const WidgetEvent& event, bool showDescriptions) {
  if (event.type == WidgetEvent::kValueChanged) {
    if (showDescriptions) ShowMatchDescription();
    return;
  }
  if (event.type != WidgetEvent::kActivated || !event.source) return;
  // The text is copied before CloseMatches releases the list it comes from.
  std::string text = StripMarkupTail(event.source->GetSelectedText()) + " ";
  input.SetText(text);
  input.cursor = static_cast<int32_t>(input.text.size());
  CloseMatches();
  completionActive = false;
}

void DeveloperConsole::CloseMatches() {
  // Every pointer is checked, so closing a popup that is not open does nothing.
  if (matchesList) matchesList->Detach();
  if (matches && matches->root) matches->root->Detach();
  matches.reset();
  matchesList.reset();
  matchesLabel.reset();
}

void DeveloperConsole::Teleport(int32_t level, int32_t tileX, int32_t tileZ) {
  char text[96];
  // Splits each tile coordinate into a 64-tile square and the place inside it: 3222 becomes 50 and
  // 22, since 50 * 64 = 3200. Five numbers of up to 11 characters fit the 96 bytes.
  std::snprintf(text, sizeof text, "tele %d,%d,%d,%d,%d", level, tileX >> 6, tileZ >> 6, tileX & 63, tileZ & 63);
  ExecuteLine(text, true, nullptr, -1);
}

// ---- per tick ----

void DeveloperConsole::Tick() {
  // A completion takes the whole tick; queued lines wait for the next one.
  if (completionRequested) {
    completionRequested = false;
    Complete();
    return;
  }
  RunPendingLines();
}

// ---- pointer, wheel and controller ----

bool DeveloperConsole::OnPointerDown(float px, float py) {
  if (!open) return false;
  const float x = px * host.PointerScale(), y = py * host.PointerScale();
  // Tested from the top layer down: popup, second canvas, input box, and last the console area
  // itself, where a press begins to drag its height.
  if (matches && matches->OnMouseDown(x, y)) return true;
  if (secondCanvas && secondCanvas->OnMouseDown(x, y)) return true;
  const int32_t ix = static_cast<int32_t>(x + 0.5f), iy = static_cast<int32_t>(y + 0.5f);
  if (ix >= boxLeft && ix <= boxRight && iy >= boxTop && iy <= boxBottom) {
    // The box and the text scroll come from the last Draw; adding the scroll turns the pointer's
    // place into a place in the whole text.
    if (fontPresent) input.cursor = surface->HitTest(input.text, ix - boxLeft + input.scroll);
    input.cursor = std::clamp(input.cursor, 0, static_cast<int32_t>(input.text.size()));
    if (input.anchor >= 0) input.anchor = std::clamp(input.anchor, 0, static_cast<int32_t>(input.text.size()));
    return true;
  }
  if (iy < height) {
    heightDrag = true;
    dragY = iy;
    return true;
  }
  return false;
}

bool DeveloperConsole::OnPointerMove(float px, float py) {
  if (!open) return false;
  const float x = px * host.PointerScale(), y = py * host.PointerScale();
  if (matches && matches->OnMouseDrag(x, y)) return true;
  if (secondCanvas && secondCanvas->OnMouseDrag(x, y)) return true;
  if (!heightDrag) return false;
  const int32_t iy = static_cast<int32_t>(y);
  // At least two text lines stay visible, so the console cannot be dragged shut.
  height = std::clamp(height + (iy - dragY), 2 * (lineHeight + 2), VirtualScreenHeight());
  // The total is the sum of the rows of all lines and is rebuilt from zero as each one is measured
  // again.
  totalRows = 0;
  for (auto& line : output) {
    MeasureLine(line);
    totalRows += line.rows;
  }
  // The next move is measured from here; without this the same distance would be added again.
  dragY = iy;
  return true;
}

bool DeveloperConsole::OnPointerUp(float px, float py) {
  if (!open) return false;
  const float x = px * host.PointerScale(), y = py * host.PointerScale();
  heightDrag = false;
  for (auto* canvas : {matches.get(), secondCanvas.get()}) {
    if (canvas == nullptr) continue;
    // Letting go of a canvas scroll bar only ends that drag and is not passed on as a click on a
    // widget.
    if (canvas->scrollDragging) {
      canvas->scrollDragging = 0;
    } else {
      canvas->OnMouseUp(x, y);
    }
  }
  return y < static_cast<float>(height);
}

bool DeveloperConsole::OnPointerHover(float px, float py) {
  // Moves with the button held belong to OnPointerMove, so hovering does not change the selection
  // during a drag.
  if (!open || host.LeftButtonHeld()) return false;
  const float x = px * host.PointerScale(), y = py * host.PointerScale();
  if (matches && matches->OnMouseMove(x, y)) return true;
  return secondCanvas && secondCanvas->OnMouseMove(x, y);
}

bool DeveloperConsole::OnWheel(float px, float py, float delta) {
  if (!open) return false;
  const float x = px * host.PointerScale(), y = py * host.PointerScale();
  if (matches && matches->ViewContains(x, y)) return matches->OnMouseWheel(x, y, delta);
  if (y >= static_cast<float>(height)) return false;
  // The same limit as for the page keys: 100 rows with 17 visible give 84. A positive delta moves
  // towards older output, three rows per unit.
  const int64_t maximum = std::max<int64_t>(0, totalRows - VisibleRows() + 1);
  const int64_t next = scrollOffset + static_cast<int64_t>(3.0f * delta);
  scrollOffset = static_cast<int32_t>(std::clamp<int64_t>(next, 0, maximum));
  return true;
}

bool DeveloperConsole::OnControllerEvent(int32_t kind, int32_t value) {
  // Toggling is checked before the open test, as it must also work while closed. The result is
  // false on each path, so the caller is not told that an event was used.
  if (kind == 3 && value == 1) {
    Toggle();
    return false;
  }
  if (!open) return false;
  if (kind == 1 && value == 1) history.Older(input);
  if (kind == 1 && value == 2) history.Newer(input);
  if (kind == 2 && value == 4) Complete();
  return false;
}

// ---- drawing ----

void DeveloperConsole::Draw() {
  if (!open || !fontPresent || surface == nullptr) return;
  DeveloperDrawSurface& s = *surface;
  const int32_t W = s.ScreenWidth();
  const int32_t H = height;
  const int32_t A = s.Ascent(), D = s.Descent(), voff = s.VerticalOffset();
  lineHeight = std::max(1, A + D);
  const int32_t L = lineHeight;
  // T is the line between output and input. With height 300 and a font of 16 it is 282, and V is
  // 17, matching VisibleRows, on which the scroll limits depend.
  const int32_t T = H - (A + D + 2);
  const int32_t V = T / L;
  // The colour is moved up one byte to make room for the alpha in the lowest one.
  const uint32_t background = (kBackgroundColour << 8) | static_cast<uint32_t>(backgroundAlpha & 0xFF);

  // 1. A fresh pass clipped to the console.
  s.BeginPass();
  const SurfaceClip previous = s.GetClip();
  s.SetClip({0, 0, W, H});

  // 2. Background and separator; off production the input area is opaque.
  s.FillRect(0, 0, W, H, background);
  s.FillRect(0, T, W, 1, 0xFFFFFFFF);
  if (host.DeploymentMode() != 0) {
    s.FillRect(0, 0, W, T + 1, background);
    s.FillRect(0, T, W, 1, 0xFFFFFFFF);
    s.FillRect(0, T + 1, W, H - T - 1, (kBackgroundColour << 8) | 0xFF);
  }

  // 3. Snow over the output.
  if (snowEnabled) {
    // Created on the first frame that needs it and dropped when the console closes.
    if (!snow) snow = std::make_unique<ConsoleSnow>(host.FrameTimeMs());
    snow->Step(&s, host.FrameTimeMs(), W, T);
  }

  // 4. Title, right-aligned clear of the scroll bar.
  if (!title.empty()) {
    // The scroll bar is 16 pixels wide and appears only when the rows do not all fit, so the title
    // moves left in that case.
    const int32_t right = totalRows > V ? W - 35 : W - 20;
    s.DrawText(right - s.MeasureWidth(title, true), 4 - A + voff + A, title, 0xFFFFFFFF, 0x000000FF, true, 0);
  }

  // 5, 6. Prompt and input box.
  const int32_t textY = T + 3 - A + voff;
  s.DrawText(4, textY, "->", 0x808080FF, 0x00000000, true, 0);
  // The box is stored for OnPointerDown, which has no other source for it.
  boxLeft = s.MeasureWidth("->", true) + 8;
  boxTop = T + 2;
  boxRight = W;
  boxBottom = H - 1;

  // 7. The input as shown (masked), scrolled to keep the cursor in view.
  const std::string shown = MaskArguments(input.text);
  const int32_t cursor = std::clamp(input.cursor, 0, static_cast<int32_t>(shown.size()));
  const int32_t c = s.MeasureWidth(shown.substr(0, static_cast<size_t>(cursor)), true);
  const int32_t f = s.MeasureWidth(shown, true);
  const int32_t w = W - boxLeft;
  const int32_t m = w / 5;
  int32_t& scroll = input.scroll;
  // Keeps the cursor a fifth of the width away from both edges. With w 1000 and m 200, a cursor at
  // 900 and no scroll passes 800, so scroll becomes 400 + 900 - 1000 = 300 and the cursor appears
  // at 600.
  if (scroll >= 1 && c - scroll < m) {
    scroll = f < w ? 0 : std::max(0, c - 2 * m);
  } else if (c - scroll > w - m) {
    scroll = std::max(0, 2 * m + c - w);
  }

  // 8. The line, its selection, the matched history prefix and the cursor.
  s.SetClip({boxLeft, T + 2, w, H - T - 2});
  const int32_t x0 = boxLeft - scroll;
  auto widthOf = [&](int32_t n) {
    return s.MeasureWidth(shown.substr(0, static_cast<size_t>(std::clamp(n, 0, static_cast<int32_t>(shown.size())))), true);
  };
  if (!input.HasSelection()) {
    s.DrawText(x0, textY, shown, ConsoleInputLine::kTextColour, ConsoleInputLine::kShadowColour, true, 0);
  } else {
    // The anchor may lie on either side of the cursor, so the ends are ordered first; the line is
    // then drawn as three pieces before, inside and after the selection.
    const int32_t a = std::clamp(std::min(input.anchor, cursor), 0, static_cast<int32_t>(shown.size()));
    const int32_t b = std::clamp(std::max(input.anchor, cursor), 0, static_cast<int32_t>(shown.size()));
    const int32_t wa = widthOf(a), wb = widthOf(b);
    s.DrawText(x0, textY, shown.substr(0, static_cast<size_t>(a)), ConsoleInputLine::kTextColour,
               ConsoleInputLine::kShadowColour, true, 0);
    s.FillRect(x0 + wa, textY, wb - wa, H - 1 - textY, ConsoleInputLine::kSelectionColour);
    s.DrawText(x0 + wa, textY, shown.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)),
               ConsoleInputLine::kSelectedTextColour, 0x00000000, true, 0);
    s.DrawText(x0 + wb, textY, shown.substr(static_cast<size_t>(b)), ConsoleInputLine::kTextColour,
               ConsoleInputLine::kShadowColour, true, 0);
  }
  const int32_t n = history.matchedPrefixLength;
  if (n > 0 && n < static_cast<int32_t>(shown.size())) {
    s.DrawText(x0, textY, shown.substr(0, static_cast<size_t>(n)), ConsoleInputLine::kHistoryPrefixColour,
               ConsoleInputLine::kShadowColour, true, 0);
  }
  // Blinks by tick count: the cursor is visible for ticks 16 to 29 of every 30.
  if (host.TickCount() % 30 > 15) s.FillRect(x0 + c, T + 3, 1, H - 2 - (T + 3), ConsoleInputLine::kTextColour);
  s.SetClip({0, 0, W, H});

  // 9. Scroll bar.
  const int64_t R = totalRows;
  if (!output.empty() && R > V) {
    const int32_t B = T - 8;
    const uint32_t alpha = static_cast<uint32_t>(backgroundAlpha & 0xFF);
    s.FillRect(W - 16, 4, 16, B - 4, (scrollOffset != 0 ? 0x28282800u : 0x20202000u) | alpha);
    const int64_t span = R < 2 ? 1 : R - 1;
    // The thumb's share of the bar is that of the visible rows: 17 of 100 rows on a bar of 274
    // give 47 pixels.
    const int64_t S = std::max<int64_t>(1, static_cast<int64_t>(V) * B / span);
    // At offset 0 the thumb rests at the bottom, and it rises as older output is shown. The limits
    // on the next line keep it inside the bar.
    const int64_t Q = R - V != 0 ? (B - S) * (R - V - scrollOffset) / (R - V) : 0;
    const int64_t top = std::min<int64_t>(B - S, std::max<int64_t>(4, Q + 4));
    s.FillRect(W - 16, static_cast<int32_t>(top), 16, static_cast<int32_t>(S),
               (scrollOffset != 0 ? 0x8080C000u : 0x40408000u) | alpha);
  }

  // 10. Output from the newest line at the bottom upwards.
  s.SetClip({0, 0, W - 20, T});
  int32_t y = T - 2;
  int64_t below = 0;
  for (const auto& line : output) {
    const int64_t r = line.rows;
    const int64_t e = below + r;
    // Lines that lie wholly below the scrolled view are skipped; below counts the rows already
    // passed.
    if (e >= scrollOffset) {
      const int32_t h = line.pixelHeight;
      int64_t visible = r;
      int32_t d = h;
      if (below < scrollOffset) {
        // For a line cut by the lower edge: with 4 rows of 16 pixels and offset 2, 3 rows show and
        // d is 64 - 16 = 48, so the last row falls outside the clip. An offset of n thus hides n -
        // 1 rows, which is why the scroll limits allow one more.
        visible = e - scrollOffset + 1;
        d = static_cast<int32_t>(h - static_cast<int64_t>(L) * (scrollOffset - below - 1));
      }
      if (visible > 0) {
        const uint32_t colour = LevelColour(line.level);
        const bool markup = line.level != 6;
        if (line.text.find('\b') == std::string::npos) {
          s.DrawTextBox(4, y - d, W - 20, h, L, line.text, colour, 0x000000FF, markup);
        } else {
          const auto pieces = SplitByAny(line.text, "\b");
          // Columns share the width equally: with W 1020, two pieces get 500 pixels each and start
          // at 4 and 504.
          const int32_t cell = (W - 20) / std::max<int32_t>(1, static_cast<int32_t>(pieces.size()));
          for (size_t i = 0; i < pieces.size(); ++i) {
            const int32_t px = 4 + static_cast<int32_t>(i) * cell;
            s.DrawText(px, y - d, pieces[i], colour, 0x000000FF, markup, W - 20 - px);
          }
        }
      }
      y -= d;
      // Everything older would lie above the top edge, so long output costs no more than what is
      // visible.
      if (y < 0) break;
    }
    below = e;
  }
  s.SetClip({0, 0, W, H});

  // 11. The canvases: Matches above the input, the second at the top right.
  if (matches) {
    // The list sizes itself by the room the view gives it, so the view is
    // set before the content is measured.
    matches->viewLeft = boxLeft;
    matches->viewTop = 0;
    matches->viewRight = W;
    matches->viewBottom = T - 1;
    int32_t cw = 0, ch = 0;
    if (matches->ContentSize(cw, ch)) {
      // Limited to the output area, so the popup grows upwards from the input line without passing
      // the top of the screen.
      ch = std::min(ch, T - 1);
      matches->Draw(boxLeft, T - ch, W - boxLeft, T - 1);
    }
  }
  if (secondCanvas) {
    int32_t cw = 0, ch = 0;
    // The content width is subtracted from W to align this canvas with the right edge.
    if (secondCanvas->ContentSize(cw, ch)) secondCanvas->Draw(W - cw, 0, cw, ch);
  }

  // 12.
  redraw = false;
  // Gives back the clip the surface had before this pass.
  s.SetClip(previous);
}

}  // namespace hlx
