// Phrase definitions: texts, slots and replies, the search over the phrase
// index with its result cursor, and the phrase message a script composes on
// its execution state, fills slot by slot and sends in one of two packets.
// An operation naming a phrase that cannot be read yet waits (Suspend, its
// operands back on the stack).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text/TextJoin.h"
#include "definitions/DefinitionManager.h"
#include "ops/ClientRequest.h"
#include "ops/DefinitionQueryOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// A composed phrase packet's payload must stay below this many bytes.
constexpr uint64_t kPhraseMessageLimit = 256;

std::string LowerPhraseText(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char first. The text is lowered byte by byte.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Pops the phrase id (after `extra` ints above it); null, with every popped
// operand back, while the phrase cannot be read.
DefinitionRef<MessageTemplateDefinition> PopPhrase(ScriptState& state, int32_t extra, int32_t* popped) {
  // The top operand lands in popped[0]. With the stack holding id, j, k and k on top, two extras
  // give popped = {k, j}.
  for (int32_t i = 0; i < extra; ++i) popped[i] = state.PopInt();
  const int32_t id = state.PopInt();
  DefinitionRef<MessageTemplateDefinition> phrase = QueryPhrase(id);
  if (!phrase) {
    state.PushInt(id);
    // Pushing from the last popped back to the first rebuilds the order, so a retried operation
    // meets the same operands.
    for (int32_t i = extra - 1; i >= 0; --i) state.PushInt(popped[i]);
  }
  return phrase;
}

ScriptStatus GetPhraseText(ScriptContext&, ScriptState& s) {
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 0, nullptr);
  if (!phrase) return ScriptStatus::Suspend;
  const std::string text = JoinWithEllipsis(phrase->textParts);
  s.PushString(String(std::string_view(text)));
  return ScriptStatus::Continue;
}

ScriptStatus GetPhraseSlotCount(ScriptContext&, ScriptState& s) {
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 0, nullptr);
  if (!phrase) return ScriptStatus::Suspend;
  // Slots are counted by parameter types. The same count bounds the slot index in the operations
  // below and sizes the values of a composed message.
  s.PushInt(static_cast<int32_t>(phrase->paramTypes.size()));
  return ScriptStatus::Continue;
}

ScriptStatus GetPhraseReplyCount(ScriptContext&, ScriptState& s) {
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 0, nullptr);
  if (!phrase) return ScriptStatus::Suspend;
  s.PushInt(static_cast<int32_t>(phrase->references.size()));
  return ScriptStatus::Continue;
}

ScriptStatus GetPhraseReply(ScriptContext&, ScriptState& s) {
  int32_t j = 0;
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 1, &j);
  if (!phrase) return ScriptStatus::Suspend;
  // A bad index fails the run instead of giving -1. The test can only come after the phrase is
  // present, because the size is not known while it waits.
  if (j < 0 || static_cast<size_t>(j) >= phrase->references.size()) return RaiseScriptError();
  const int32_t reply = phrase->references[static_cast<size_t>(j)];
  // A negative stored reference fails the run too, so a reply that reaches the script is never
  // negative.
  if (reply < 0) return RaiseScriptError();
  s.PushInt(reply);
  return ScriptStatus::Continue;
}

ScriptStatus GetPhraseSlotType(ScriptContext&, ScriptState& s) {
  int32_t j = 0;
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 1, &j);
  if (!phrase) return ScriptStatus::Suspend;
  if (j < 0 || static_cast<size_t>(j) >= phrase->paramTypes.size()) return RaiseScriptError();
  // The script gets the code that PhraseSlotCode derives from the stored type, not the stored type
  // itself.
  s.PushInt(PhraseSlotCode(phrase->paramTypes[static_cast<size_t>(j)]));
  return ScriptStatus::Continue;
}

ScriptStatus GetPhraseSlotParameter(ScriptContext&, ScriptState& s) {
  int32_t popped[2] = {0, 0};  // k, then j
  DefinitionRef<MessageTemplateDefinition> phrase = PopPhrase(s, 2, popped);
  if (!phrase) return ScriptStatus::Suspend;
  const int32_t k = popped[0];
  const int32_t j = popped[1];
  if (j < 0 || static_cast<size_t>(j) >= phrase->paramTypes.size()) return RaiseScriptError();
  // Parameters can only be read from slots whose code is 0; asking about another kind of slot
  // fails the run.
  if (PhraseSlotCode(phrase->paramTypes[static_cast<size_t>(j)]) != 0) return RaiseScriptError();
  // paramExtras may be shorter than paramTypes, and a slot beyond its end has no parameters. As
  // one arm is a temporary, the conditional yields a new vector, which the const reference keeps
  // alive to the end of the function.
  const std::vector<int32_t>& parameters =
      static_cast<size_t>(j) < phrase->paramExtras.size() ? phrase->paramExtras[static_cast<size_t>(j)]
                                                         : std::vector<int32_t>();
  // An index k outside the parameters is answered with -1, whereas a bad slot index j above is an
  // error.
  s.PushInt(k >= 0 && static_cast<size_t>(k) < parameters.size() ? parameters[static_cast<size_t>(k)] : -1);
  return ScriptStatus::Continue;
}

// Pushes the number of matches and leaves their ids in the shared query state, where
// GetNextPhraseResult walks them. A wait or a run over its limits leaves the previous results as
// they were.
ScriptStatus SearchPhrases(ScriptContext&, ScriptState& s) {
  const String query(s.PopString());
  const int32_t group = s.PopInt();
  DefinitionManager* manager = BoundDefinitionQueryHosts().manager;
  MessageTemplateDefinitionProvider* store = manager != nullptr ? manager->MessageTemplates() : nullptr;
  const uint32_t first = store != nullptr ? store->FirstCount() : 0;
  const uint32_t second = store != nullptr ? store->SecondCount() : 0;
  // The search waits until both counts are known and the index is completely filled, as a partial
  // index would miss matches. A null store gives counts of 0, so the early tests also keep it from
  // being dereferenced.
  if (first == 0 || second == 0 || store->IndexFilled() < first + second ||
      store->Index().size() < static_cast<size_t>(first) + second) {
    s.PushInt(group);
    s.PushString(query);
    return ScriptStatus::Suspend;
  }
  const std::string needle = LowerPhraseText(std::string(query.View()));
  // The index holds the first set, then the second. With counts 100 and 20, group 1 scans entries
  // 100 to 119 and any other group scans 0 to 99.
  const size_t begin = group == 1 ? first : 0;
  const size_t end = group == 1 ? static_cast<size_t>(first) + second : first;
  DefinitionQueryState& queries = DefinitionQueries();
  std::vector<const MessageTemplateDefinitionProvider::IndexEntry*> found;
  // Every entry of the group is visited, its text lowered and searched.
  if (!s.ChargeElements(end - begin)) return ScriptStatus::LimitExceeded;
  for (size_t i = begin; i < end; ++i) {
    const auto& entry = store->Index()[i];
    if (!entry.flag) continue;
    // The cost is charged before the text is lowered and searched, so the limit stops the work
    // before it is done.
    if (!s.ChargeCharacters(entry.text.size() + needle.size())) return ScriptStatus::LimitExceeded;
    // The needle was lowered once before the loop, so case does not matter. An empty query is
    // found in every text and matches each flagged entry.
    if (LowerPhraseText(entry.text).find(needle) == std::string::npos) continue;
    // The test precedes the push, so exactly kMaxPhraseResults matches are still accepted. One
    // more drops them all, and the cleared list makes the next result read as -1.
    if (found.size() >= DefinitionQueryState::kMaxPhraseResults) {
      queries.phraseSearchResults.clear();
      queries.phraseCursor = 0;
      s.PushInt(-1);
      return ScriptStatus::Continue;
    }
    // Pointers into the index spare copying the texts. They must not outlive this call, which is
    // why only the ids are stored below.
    found.push_back(&entry);
  }
  s.ChargeSort(found.size());
  // Entries with equal texts keep their index order. The comparison uses the stored text, not the
  // lowered copy.
  std::stable_sort(found.begin(), found.end(), [](const auto* a, const auto* b) { return a->text < b->text; });
  queries.phraseSearchResults.clear();
  for (const auto* entry : found) queries.phraseSearchResults.push_back(entry->id);
  queries.phraseCursor = 0;
  s.PushInt(static_cast<int32_t>(found.size()));
  return ScriptStatus::Continue;
}

ScriptStatus ResetPhraseResultCursor(ScriptContext&, ScriptState&) {
  // Only the position is reset; the results stay, so the same search can be walked again.
  DefinitionQueries().phraseCursor = 0;
  return ScriptStatus::Continue;
}

ScriptStatus GetNextPhraseResult(ScriptContext&, ScriptState& s) {
  DefinitionQueryState& queries = DefinitionQueries();
  const int32_t at = queries.phraseCursor;
  // At the end the cursor stays put, so further calls keep giving -1 until a reset or a new
  // search.
  if (at < 0 || static_cast<size_t>(at) >= queries.phraseSearchResults.size()) {
    s.PushInt(-1);
    return ScriptStatus::Continue;
  }
  s.PushInt(queries.phraseSearchResults[static_cast<size_t>(at)]);
  queries.phraseCursor = at + 1;
  return ScriptStatus::Continue;
}

ScriptStatus BeginPhraseMessage(ScriptContext&, ScriptState& s) {
  const int32_t id = s.PopInt();
  DefinitionRef<MessageTemplateDefinition> phrase = QueryPhrase(id);
  if (!phrase) {
    s.PushInt(id);
    return ScriptStatus::Suspend;
  }
  auto composed = std::make_shared<ComposedPhrase>();
  composed->id = id;
  // Slots start at 0, so a slot the script never sets is sent as 0.
  composed->values.assign(phrase->paramTypes.size(), 0);
  // The move must follow the read of paramTypes above, since it leaves the local reference empty.
  // Holding the phrase in the message lets the send read its slot types without a new lookup.
  composed->phrase = std::move(phrase);
  // This replaces whatever message was being composed on this state before.
  s.pendingValueSet = std::move(composed);
  return ScriptStatus::Continue;
}

// A slot the composed message does not have (or no message at all) fails
// the run: the store has nowhere to go.
ScriptStatus SetPhraseSlotValue(ScriptContext&, ScriptState& s) {
  // The script pushes the slot first and the value second, so the value comes off first.
  const int32_t value = s.PopInt();
  const int32_t slot = s.PopInt();
  ComposedPhrase* composed = PendingPhrase(s);
  if (composed == nullptr || slot < 0 || static_cast<size_t>(slot) >= composed->values.size()) {
    return RaiseScriptError();
  }
  composed->values[static_cast<size_t>(slot)] = value;
  return ScriptStatus::Continue;
}

// The phrase id and the slot values after what the packet puts first; a
// payload of 256 bytes or more (or none composed) fails the run unsent.
ScriptStatus SendComposedPhrase(ScriptContext& context, ScriptState& state, ClientRequest& request) {
  // The caller has already written its leading field into the request, and the fields written here
  // follow it.
  ComposedPhrase* composed = PendingPhrase(state);
  if (composed == nullptr || !composed->phrase) return RaiseScriptError();
  ByteBuffer& out = request.Payload();
  out.WriteUInt16(static_cast<uint32_t>(composed->id));
  const std::vector<int32_t>& types = composed->phrase->paramTypes;
  for (size_t i = 0; i < types.size() && i < composed->values.size(); ++i) {
    // The slot's type decides how many bytes its value takes; a width of 0 writes nothing.
    const int32_t width = PhraseSlotSendWidth(types[i]);
    const int64_t value = composed->values[i];
    // The most significant byte goes first: 0x1234 with width 2 is written as 0x12, 0x34. The
    // 64-bit copy keeps shifts of 32 bits and more defined for widths above 4.
    for (int32_t b = width - 1; b >= 0; --b) out.WriteUInt8(static_cast<uint32_t>((value >> (8 * b)) & 0xFF));
  }
  // The size is tested after all writes, so the leading text or byte counts towards the limit as
  // well.
  if (out.Failed() || request.PayloadSize() >= kPhraseMessageLimit) return RaiseScriptError();
  request.Send(context);
  return ScriptStatus::Continue;
}

ScriptStatus SendComposedPhraseWithText(ScriptContext& context, ScriptState& s) {
  const String text(s.PopString());
  ClientRequest request(86, ClientRequest::kByteLength);
  request.WriteGameString(text);
  return SendComposedPhrase(context, s, request);
}

ScriptStatus SendComposedPhraseWithByte(ScriptContext& context, ScriptState& s) {
  const int32_t value = s.PopInt();
  ClientRequest request(8, ClientRequest::kByteLength);
  // Only the low 8 bits are sent: 300 goes out as 44.
  request.Payload().WriteUInt8(static_cast<uint32_t>(value) & 0xFF);
  return SendComposedPhrase(context, s, request);
}

}  // namespace

void RegisterPhraseOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetPhraseText, GetPhraseText);
  table.Register(ScriptOp::GetPhraseSlotCount, GetPhraseSlotCount);
  table.Register(ScriptOp::GetPhraseReplyCount, GetPhraseReplyCount);
  table.Register(ScriptOp::GetPhraseReply, GetPhraseReply);
  table.Register(ScriptOp::GetPhraseSlotType, GetPhraseSlotType);
  table.Register(ScriptOp::GetPhraseSlotParameter, GetPhraseSlotParameter);
  table.Register(ScriptOp::SearchPhrases, SearchPhrases);
  table.Register(ScriptOp::ResetPhraseResultCursor, ResetPhraseResultCursor);
  table.Register(ScriptOp::GetNextPhraseResult, GetNextPhraseResult);
  table.Register(ScriptOp::BeginPhraseMessage, BeginPhraseMessage);
  table.Register(ScriptOp::SetPhraseSlotValue, SetPhraseSlotValue);
  // Two opcodes share this one handler and behave the same.
  table.Register(ScriptOp::SetPhraseSlotValueB, SetPhraseSlotValue);
  table.Register(ScriptOp::SendComposedPhraseWithText, SendComposedPhraseWithText);
  table.Register(ScriptOp::SendComposedPhraseWithByte, SendComposedPhraseWithByte);
}

}  // namespace hlx
