// Decoders of the server's requests to the client itself: run a client
// script with typed arguments (opcode 116), and complete the developer
// console's input line from the server's candidates (opcode 140). Both read
// the whole payload before acting; a payload cut short is dropped whole and
// runs nothing. A completion only ever edits the input line: it never runs it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/TextEncoding.h"
#include "net/IsaacRandom.h"
#include "protocol/GameState.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ServerRequests.h"
#include "script/vm/ScriptRunner.h"

namespace hlx {
namespace {

using Status = const PacketStatus&;

// Grows by one per script the server asked for, for the life of the process.
int32_t gInvocationSerial = 0;

std::string ToStd(const String& text) { return std::string(text.begin(), text.end()); }

// The payload is a signature with one character per argument, then the argument values from last
// to first, then the script id. For the signature "si" the integer is read first into
// arguments[1], then the string into arguments[0]. An empty signature leaves only the id to read.
Status RunClientScript(GameState& state, ByteBuffer& p) {
  String signature;
  p.ReadGameString(signature);
  const std::string kinds = ToStd(signature);
  ScriptInvocation invocation;
  invocation.arguments.resize(kinds.size());
  // Counting down matches the wire order while each value still lands at its signature position. A
  // failed read ends the loop, so a long signature on a short payload does not keep reading.
  for (size_t i = kinds.size(); i-- > 0 && !p.Failed();) {
    if (kinds[i] == 's') {
      String text;
      p.ReadGameString(text);
      invocation.arguments[i].SetString(text);
    } else {
      invocation.arguments[i].SetInt(static_cast<int32_t>(p.ReadUInt32()));
    }
  }
  invocation.scriptId = static_cast<int32_t>(p.ReadUInt32());
  if (p.Failed()) return PacketStatus::Failed;
  // The serial is taken only after the whole payload has been read, so a dropped packet uses none.
  // The first script gets 1.
  invocation.serial = ++gInvocationSerial;
  // Done before the script starts, and also when no script runner is attached.
  state.properties.MarkChanged();
  if (state.scripts != nullptr) state.scripts->RunScriptInvocation(invocation, ScriptRunner::kHookLimit);
  return PacketStatus::Handled;
}

// Only spaces separate words here, so a tab stays part of the word: "  give item" answers "give",
// and a text of spaces alone answers an empty string.
std::string FirstWord(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  const size_t end = text.find(' ', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The entry cut before its first markup tag and trimmed of spaces and tabs.
std::string PlainEntry(const std::string& entry) {
  // Without a '<' the search answers npos and substr keeps the whole entry. "give
  // <col=ff0000>item" is cut to "give " and then trimmed to "give".
  std::string text = entry.substr(0, entry.find('<'));
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Length in bytes of the start that all entries share, capped at 50 and case-sensitive: "setlevel"
// and "setlight" give 4. The list must not be empty, because front() is taken at once; the caller
// handles the empty case before.
size_t CommonPrefix(const std::vector<std::string>& entries) {
  constexpr size_t kLongest = 50;
  const std::string& first = entries.front();
  for (size_t k = 0; k < kLongest; ++k) {
    for (const std::string& entry : entries) {
      if (entry.size() <= k || entry[k] != first[k]) return k;
    }
  }
  return kLongest;
}

// Merges the server's candidates with the console's own commands that begin with the current
// input, then acts on how many remain: none closes the list, one fills the input line, several
// extend the input to their common start and show the list. The request text is read only to move
// past it.
Status ConsoleCompletion(GameState& state, ByteBuffer& p) {
  String request;
  String prefixText;
  p.ReadGameString(request);
  p.ReadGameString(prefixText);
  std::string prefix = ToStd(prefixText);
  // The prefix is joined directly to each candidate, so it needs a closing space: "give" and
  // "sword" become "give sword". An empty prefix stays empty, which later also decides how the
  // list is shown.
  if (!prefix.empty() && prefix.back() != ' ') prefix.push_back(' ');
  const int32_t total = static_cast<int32_t>(p.ReadUInt32());
  const uint32_t count = p.ReadUInt16();
  std::vector<std::string> candidates;
  for (uint32_t i = 0; i < count && !p.Failed(); ++i) {
    String candidate;
    p.ReadGameString(candidate);
    // An empty candidate ends the list early, even when the count promised more.
    if (candidate.begin() == candidate.end()) break;
    candidates.push_back(prefix + ToStd(candidate));
  }
  if (p.Failed()) return PacketStatus::Failed;
  ConsoleCompletionTarget* console = state.completions;
  if (console == nullptr) return PacketStatus::Handled;

  console->ClearDescriptions();
  for (std::string& candidate : candidates) {
    const size_t colon = candidate.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = candidate.substr(0, colon);
    // Skips the colon and the one character after it: "heal: restore" has its colon at 4, so the
    // description starts at 6. For "heal:" the size is 5 and 6 lies past it, so the description is
    // empty instead of substr throwing.
    console->SetDescription(key, colon + 2 <= candidate.size() ? candidate.substr(colon + 2) : std::string());
    candidate = key;
  }

  const std::string input = console->InputText();
  std::vector<std::string> local;
  for (std::string& name : console->CommandNames()) {
    // An empty input matches every command name. Names are moved out of the list, which is a
    // temporary that lives until the loop ends.
    if (name.size() >= input.size() && name.compare(0, input.size(), input) == 0) local.push_back(std::move(name));
  }
  // Sorted so that commands added below follow in a fixed order, independent of the order in which
  // the console lists them.
  std::sort(local.begin(), local.end());
  for (const std::string& match : local) {
    const std::string word = FirstWord(match);
    bool replaced = false;
    for (std::string& candidate : candidates) {
      // A local command takes the place of the first candidate with the same first word, so the
      // command is not listed twice. Commands appended earlier in the loop are searched too.
      if (!word.empty() && FirstWord(candidate) == word) {
        candidate = match;
        replaced = true;
        break;
      }
    }
    if (!replaced) candidates.push_back(match);
  }

  if (candidates.empty()) {
    console->CloseCompletions();
    return PacketStatus::Handled;
  }
  if (candidates.size() == 1) {
    // Markup is stripped before the text enters the input line. The trailing space is counted in
    // the cursor position, so "give" puts the cursor at 5.
    const std::string text = PlainEntry(candidates.front()) + " ";
    console->SetInputText(text, static_cast<int32_t>(text.size()));
    console->ResetInputAssist();
    return PacketStatus::Handled;
  }
  const size_t common = CommonPrefix(candidates);
  // The input is only ever lengthened: "se" with a common start of "setl" becomes "setl", while an
  // input already that long stays as typed.
  if (input.size() < common) {
    console->SetInputText(candidates.front().substr(0, common), static_cast<int32_t>(common));
  }
  console->ShowCompletions(candidates, prefix.empty());
  if (!prefix.empty() && console->CompletionWindowOpen()) {
    char status[96];
    std::snprintf(status, sizeof status, "%s%d%s matches, %s%d sent", "<col=ffff80>", total, "</col>", "<col=ff8080>",
                  static_cast<int32_t>(candidates.size()));
    console->SetCompletionStatus(status);
  }
  return PacketStatus::Handled;
}

// One text enciphered byte by byte with the connection's incoming cipher
// (the terminator too), at most limit bytes; answers the text as UTF-8.
std::string DecipherText(ByteBuffer& p, IsaacRandom& cipher, int64_t limit) {
  std::string text;
  for (int64_t i = 0; i < limit && p.Remaining() > 0; ++i) {
    // One cipher value is taken for each byte read, terminator included, which keeps the cipher in
    // step for whatever is deciphered next. The mask undoes the unsigned wrap: 0x10 less 0x20
    // gives 0xF0.
    const uint32_t c = (p.ReadUInt8() - (cipher.Next() & 0xFF)) & 0xFF;
    if (c == 0) break;
    // Only 128 to 159 go through the table; the other byte values are their own code points.
    const uint32_t codePoint = c >= 128 && c < 160 ? kGameCharsetToCodePoint[c] : c;
    if (codePoint < 0x80) {
      text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
      // Two-byte UTF-8 form: code point 0xE9 becomes C3 A9.
      text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
      text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
      // Three-byte form: 0x20AC becomes E2 82 AC.
      text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
      text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
  }
  return text;
}

// A flag byte precedes one enciphered text, or two when the flag is 1. The second text wins unless
// it is empty, in which case the first is used.
Status OpenUrl(GameState& state, ByteBuffer& p, int32_t size, IsaacRandom* cipher) {
  const uint32_t flag = p.ReadUInt8();
  if (p.Failed()) return PacketStatus::Failed;
  // Without the connection's cipher the text cannot be read: nothing opens.
  if (cipher == nullptr) return PacketStatus::Handled;
  // The flag byte is already consumed, hence the size less one.
  const std::string first = DecipherText(p, *cipher, static_cast<int64_t>(size) - 1);
  std::string chosen = first;
  if (flag == 1) {
    const std::string second =
        DecipherText(p, *cipher, static_cast<int64_t>(size) - 1 - static_cast<int64_t>(first.size()));
    if (!second.empty()) chosen = second;
  }
  if (state.urls != nullptr && !chosen.empty()) state.urls->OpenServerUrl(chosen);
  return PacketStatus::Handled;
}

}  // namespace

// The handlers hold a bare pointer to the client's game state, so the client must outlive the
// decoder set's use of them. Only opcode 36 needs the packet size and the cipher.
void RegisterServerRequestPackets(PacketDecoderSet& set, ProtocolClient& client) {
  GameState* state = &client.gameState;
  set.SetHandler(116, [state](ByteBuffer& payload, int32_t, IsaacRandom*) -> Status {
    return RunClientScript(*state, payload);
  });
  set.SetHandler(140, [state](ByteBuffer& payload, int32_t, IsaacRandom*) -> Status {
    return ConsoleCompletion(*state, payload);
  });
  set.SetHandler(36, [state](ByteBuffer& payload, int32_t size, IsaacRandom* cipher) -> Status {
    return OpenUrl(*state, payload, size, cipher);
  });
}

}  // namespace hlx
