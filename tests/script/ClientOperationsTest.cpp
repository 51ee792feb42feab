// The library instructions that read and change client state, each run on
// a state whose current instruction is the instruction itself, against
// in-memory hosts that hold the state as the owning subsystems describe it.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "tests/script/NeutralEventEntity.h"
#include "script/ops/HookInvocation.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx::test {
namespace {

// One state and one opcode table serve a whole test, so what Run does not reset, such as the bound
// event entity or the local arrays, carries over from one run to the next. Several tests rely on
// that.
class Ops {
 public:
  // Members are built in declaration order, so table_ exists before state_, and both exist before
  // the body fills the table.
  Ops() : state_(std::make_unique<ScriptState>()) { RegisterMachineOperations(table_); }

  // Runs one instruction to its end and leaves the stacks as the instruction left them, so that
  // Ints, Strings and State can read the outcome afterwards. The operand is the value stored in
  // the script beside the opcode; it is not pushed.
  ScriptStatus Run(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {},
                   int32_t operand = 0) {
    // A name the table does not know gives a negative opcode and is recorded as a failure here.
    // The check cannot be an ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    const int32_t opcode = ScriptOpcodeTable::FindByName(name);
    EXPECT_GE(opcode, 0) << name;
    auto script = std::make_shared<Script>();
    script->opcodes = {static_cast<uint16_t>(opcode)};
    script->intOperands = {operand};
    // The script holds a single instruction, so with pc at 0 the state points at the opcode under
    // test and at its operand.
    state_->SetCurrentScript(script);
    state_->pc = 0;
    // Only the heights go back to zero. The slots above them keep their contents until something
    // is pushed over them, which is why a test may look into popped slots right after a run.
    state_->intStackSize = state_->stringStackSize = state_->longStackSize = 0;
    // A fault left from an earlier run would otherwise turn this run's status into Error below.
    state_->stackFault = false;
    // The list is pushed from front to back, so its last value ends on top of the stack. Ints and
    // strings live on separate stacks, so pushing all ints first loses no order.
    for (int32_t v : ints) state_->PushInt(v);
    for (const std::string& s : strings) state_->PushString(String(s));
    ScriptOperation operation = table_.Get(static_cast<uint16_t>(opcode));
    // A known name without a registered operation becomes a status the caller's check can report,
    // instead of a call through a null pointer.
    if (operation == nullptr) return ScriptStatus::NotImplemented;
    const ScriptStatus status = operation(context, *state_);
    // A stack fault outranks the returned status, so an instruction that pops too much counts as
    // an error even when it returns Continue.
    return state_->stackFault ? ScriptStatus::Error : status;
  }
  // The ints left on the stack after a run that must continue.
  std::vector<int32_t> Ints(const char* name, const std::vector<int32_t>& ints,
                            const std::vector<std::string>& strings = {}) {
    // The result is the live part of the int stack, bottom first, which is the order of pushing.
    // An operand the instruction failed to pop would show up in it, so comparing the whole list
    // also checks that the operands were consumed.
    EXPECT_EQ(Run(name, ints, strings), ScriptStatus::Continue) << name;
    return std::vector<int32_t>(state_->intStack, state_->intStack + state_->intStackSize);
  }
  // For instructions that leave exactly one int. Two left values fail the size check, and an empty
  // stack yields INT_MIN, since calling back() on an empty vector is undefined.
  int32_t Int(const char* name, const std::vector<int32_t>& ints, const std::vector<std::string>& strings = {}) {
    const std::vector<int32_t> left = Ints(name, ints, strings);
    EXPECT_EQ(left.size(), 1u) << name;
    return left.empty() ? INT_MIN : left.back();
  }
  // Reads the string stack left by the latest run, bottom first. Call it before the next Run,
  // which sets the height back to zero.
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < state_->stringStackSize; ++i) {
      const String* text = state_->stringStack[i].GetString();
      // A live slot that holds no text gets a visible marker, so that it fails a comparison
      // instead of passing for an empty string.
      out.emplace_back(text != nullptr ? std::string(text->View()) : "<not text>");
    }
    return out;
  }
  ScriptState& State() { return *state_; }

  ScriptContext context;

 private:
  ScriptOpcodeTable table_;
  std::unique_ptr<ScriptState> state_;
};

// --- Item containers ---

class Containers : public ScriptItemContainers {
 public:
  // Keyed by container id and flag. The same id may exist under flag 0 and flag 1 with different
  // contents, and a slot with item -1 is empty.
  std::map<std::pair<int32_t, int32_t>, std::vector<ScriptItemSlot>> containers;
  std::map<int32_t, int32_t> sizes;
  std::map<std::pair<int32_t, int32_t>, int32_t> entries;
  std::map<int32_t, int32_t> groups;
  std::map<std::pair<int32_t, int32_t>, int32_t> params;
  std::map<int32_t, int32_t> paramDefaults;
  // The container id and flag are not part of the key: SlotVariable ignores them and answers from
  // the slot and the variable alone.
  std::map<std::pair<int32_t, int32_t>, int32_t> slotVariables;  // (slot, variable)

  // -1 means that there is no such container, which differs from 0, a container without slots.
  // Instructions choose their result for an absent container by it.
  int32_t SlotCount(int32_t id, int32_t flag) override {
    auto it = containers.find({id, flag});
    return it != containers.end() ? static_cast<int32_t>(it->second.size()) : -1;
  }
  // Both at() calls throw for an unknown container or a slot outside it, and a negative slot
  // becomes a huge index and throws too. An instruction must therefore compare the slot with
  // SlotCount before it asks.
  ScriptItemSlot Slot(int32_t id, int32_t flag, int32_t slot) override {
    return containers.at({id, flag}).at(static_cast<size_t>(slot));
  }
  int32_t SlotVariable(int32_t, int32_t, int32_t slot, int32_t variable) override {
    auto it = slotVariables.find({slot, variable});
    return it != slotVariables.end() ? it->second : 0;
  }
  // The count() test comes first because operator[] on a map would insert the missing id.
  int32_t DefinitionSize(int32_t id) override { return sizes.count(id) ? sizes[id] : 0; }
  // Returns false and leaves value alone when the definition has no such key; the instruction then
  // pushes 0.
  bool DefinitionEntry(int32_t id, int32_t key, int32_t& value) override {
    auto it = entries.find({id, key});
    if (it == entries.end()) return false;
    value = it->second;
    return true;
  }
  int32_t ItemGroup(int32_t item) override { return groups.count(item) ? groups[item] : -1; }
  int32_t ParamDefault(int32_t param) override { return paramDefaults.count(param) ? paramDefaults[param] : 0; }
  // False means that the item does not carry the parameter, and ParamDefault supplies the value
  // instead. Item 21 has no parameter 600 in the test, so it counts with the default 1.
  bool ItemParam(int32_t item, int32_t param, int32_t& value) override {
    auto it = params.find({item, param});
    if (it == params.end()) return false;
    value = it->second;
    return true;
  }
};

// One row of a table of runs: the ints are pushed from left to right, and the instruction must
// leave exactly the one result.
struct IntCase {
  const char* op;
  std::vector<int32_t> pushed;
  int32_t result;
};

TEST(ClientOperationsTest, ItemContainerQueries) {
  Ops ops;
  Containers store;
  // Two of the three slots are occupied. With the definition size of 28 below, the free slots are
  // 28 - 2 = 26, and item 995 counts 100 + 50 = 150.
  store.containers[{93, 0}] = {{995, 100}, {-1, 0}, {995, 50}};
  store.containers[{93, 1}] = {{4151, 1}};
  store.containers[{7, 0}] = {{20, 2}, {20, 3}, {21, 4}};
  store.sizes[93] = 28;
  // Id 12 has a definition size but no container, so its number of free slots is the whole size,
  // 9.
  store.sizes[12] = 9;
  store.entries[{93, -5}] = 77;
  store.groups[20] = 3;
  store.groups[21] = 4;
  store.params[{20, 600}] = 10;
  store.paramDefaults[600] = 1;
  store.slotVariables[{2, 55}] = 123;
  ops.context.itemContainers = &store;
  // The At418, At1402 and At781 forms read the container stored under flag 1, hence item 4151
  // where the plain forms see 995. An absent container gives 0 for an item count but -1 for a
  // group count or a parameter sum, so a script can tell it from an empty one.
  const IntCase cases[] = {
      {"CountItemInContainer", {93, 995}, 150},
      {"CountItemInContainer", {93, -1}, 0},
      {"CountItemInContainer", {94, 995}, 0},
      {"CountItemInContainerAt418", {93, 4151}, 1},
      {"GetContainerFreeSlots", {93}, 26},
      {"GetContainerFreeSlots", {12}, 9},
      {"GetContainerSlotItem", {93, 1}, -1},
      {"GetContainerSlotItem", {93, 3}, -1},
      {"GetContainerSlotItem", {93, 2}, 995},
      {"GetContainerSlotItem", {94, 0}, -1},
      {"GetContainerSlotItemAt1402", {93, 0}, 4151},
      {"GetContainerSlotCount", {93, 0}, 100},
      {"GetContainerSlotCount", {93, -1}, 0},
      {"GetContainerSlotCountAt781", {93, 0}, 1},
      {"CountItemGroupInContainer", {7, 3}, 5},
      {"CountItemGroupInContainer", {8, 3}, -1},
      {"SumItemParamInContainer", {7, 600}, 2 * 10 + 3 * 10 + 4 * 1},
      {"SumItemParamOfOccupiedSlots", {7, 600}, 10 + 10 + 1},
      {"SumItemParamInContainer", {8, 600}, -1},
      {"SumItemParamOfOccupiedSlots", {8, 600}, -1},
      {"GetContainerSlotVariable", {93, 2, 55}, 123},
      {"GetContainerSlotVariable", {93, 3, 55}, 0},
      {"GetContainerSlotVariableAt1009", {94, 0, 55}, 0},
      {"GetContainerDefinitionSize", {93}, 28},
      {"GetContainerDefinitionEntry", {93, -5}, 77},
      {"GetContainerDefinitionEntry", {93, 5}, 0},
  };
  // The message prints the first operand, so each row of this table needs at least one. Tables
  // with operand-free rows print the name alone.
  for (const IntCase& c : cases) EXPECT_EQ(ops.Int(c.op, c.pushed), c.result) << c.op << " " << c.pushed[0];
  // The example of two slots of one item with counts 2 and 3.
  store.containers[{9, 0}] = {{20, 2}, {20, 3}};
  // This sum weighs the parameter by the count in the slot: 2 x 10 + 3 x 10 = 50.
  EXPECT_EQ(ops.Int("SumItemParamInContainer", {9, 600}), 50);
  // This one adds the parameter once for an occupied slot, whatever its count: 10 + 10 = 20.
  EXPECT_EQ(ops.Int("SumItemParamOfOccupiedSlots", {9, 600}), 20);
  // Sums wrap at 32 bits.
  store.containers[{10, 0}] = {{995, INT_MAX}, {995, 2}};
  // INT_MAX + 2 is 2147483649, which wraps to -2147483647, one above INT_MIN.
  EXPECT_EQ(ops.Int("CountItemInContainer", {10, 995}), INT_MIN + 1);
}

// --- Requests ---

struct SentRequest {
  ScriptConnection connection;
  int32_t number;
  // In the expectations below, a kind of 0 or more equals the number of payload bytes, and -1 goes
  // with payloads that begin with their own length byte.
  int32_t sizeKind;
  std::vector<uint8_t> payload;
};

class Requests : public ScriptRequestSender {
 public:
  void SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind, const uint8_t* payload,
                   uint32_t size) override {
    // The payload is copied, because the pointer is only lent for the duration of the call and the
    // tests compare the bytes later.
    sent.push_back({connection, number, sizeKind, std::vector<uint8_t>(payload, payload + size)});
  }
  std::vector<SentRequest> sent;
};

// Stands in for the login subsystem. Actions are logged as text in calls, so a test can check both
// which ones ran and in what order, while the record is plain shared data that instructions and
// tests read and write directly.
class Login : public ScriptLoginHost {
 public:
  ScriptLoginRecord record;
  int32_t clientState = 10;
  bool lobbyBusy = false;
  bool token = false;
  int32_t retryWord = 0;
  std::map<std::string, std::string> settings;
  bool secondGroup = false;
  int32_t launchKind = 0;
  std::vector<std::string> calls;
  std::string lastName, lastPassword, lastCode;

  // Returned by reference, so a field an instruction writes is the very field the test checks.
  ScriptLoginRecord& Record() override { return record; }
  int32_t ClientState() override { return clientState; }
  bool LobbyRequestInProgress() override { return lobbyBusy; }
  bool HasSignInToken() override { return token; }
  // The texts are copied out at once, since the strings come from script stack slots that are
  // wiped when the login starts. Mode 1 arrives from StartLobbyLogin and mode 2 from
  // StartWorldLogin.
  void DirectLogin(int32_t mode, const StringBase& name, const StringBase& password, const StringBase& code,
                   bool flag) override {
    calls.push_back("direct " + std::to_string(mode) + (flag ? " flag" : ""));
    lastName = std::string(name.View());
    lastPassword = std::string(password.View());
    lastCode = std::string(code.View());
  }
  void LoginWithToken(const StringBase& code, bool flag) override {
    calls.push_back("token " + std::string(code.View()) + (flag ? " flag" : ""));
  }
  void WorldLoginWithToken(const StringBase& code, bool flag) override {
    calls.push_back("world token " + std::string(code.View()) + (flag ? " flag" : ""));
  }
  void ClearCredentials() override { calls.push_back("clear credentials"); }
  void ResetConnection() override { calls.push_back("reset connection"); }
  void Cancel() override { calls.push_back("cancel"); }
  void ClearPendingLobbyReply() override { calls.push_back("clear lobby reply"); }
  int32_t ConnectionRetryWord() override { return retryWord; }
  void SetConnectionRetryWord(int32_t value) override { retryWord = value; }
  // A missing setting returns false and leaves name untouched; the instruction still has to push a
  // string, the empty one.
  bool ReadLoginName(const std::string& key, String& name) override {
    auto it = settings.find(key);
    if (it == settings.end()) return false;
    name = String(it->second);
    return true;
  }
  // The base key. For the second language group the instruction looks under the same key with a
  // dash appended, "lastname-".
  std::string LoginNameKey() override { return "lastname"; }
  bool SecondLanguageGroup() override { return secondGroup; }
  int32_t LaunchKind() override { return launchKind; }
};

TEST(ClientOperationsTest, SimpleRequestsSendTheirPackets) {
  Ops ops;
  Requests requests;
  Login login;
  ops.context.requests = &requests;
  ops.context.login = &login;
  ASSERT_EQ(ops.Run("SendTextRequest91", {}, {"abc"}), ScriptStatus::Continue);
  // 70000 is 0x11170; the low 16 bits, 0x1170, are sent with the high byte first as 0x11, 0x70.
  ASSERT_EQ(ops.Run("SendShortRequest95", {70000}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendShortRequest93", {-1}), ScriptStatus::Continue);
  // Number parsing skips leading blanks and stops at the first character that is not a digit, so "
  // -12x" is -12, sent as 0xFFFFFFF4. A text without any digits, as in the next run, sends 0.
  ASSERT_EQ(ops.Run("SendNumberTextRequest", {}, {" -12x"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendNumberTextRequest", {}, {"abc"}), ScriptStatus::Continue);
  // An empty text still sends its closing zero, and the length byte counts that zero: 1, 0.
  ASSERT_EQ(ops.Run("SendTextRequest96", {}, {""}), ScriptStatus::Continue);
  // The two UTF-8 bytes of this character become the single game-string byte 0xE9, so the length
  // is 2 with the zero. Lengths count converted bytes, not UTF-8 bytes.
  ASSERT_EQ(ops.Run("SendTextRequest94", {}, {"\xC3\xA9"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendRequest4", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SendLobbyRequest42", {}), ScriptStatus::Continue);  // state 10: nothing
  // Of the three SendLobbyRequest42 runs only this one, at client state 20 with no login running,
  // reaches the sender, and it goes to the lobby connection while the other requests use the
  // active one.
  login.clientState = 20;
  ASSERT_EQ(ops.Run("SendLobbyRequest42", {}), ScriptStatus::Continue);
  login.record.loginState = 100;
  ASSERT_EQ(ops.Run("SendLobbyRequest42", {}), ScriptStatus::Continue);  // a login runs: nothing
  const std::vector<SentRequest> expected = {
      {ScriptConnection::Active, 91, -1, {4, 'a', 'b', 'c', 0}},
      {ScriptConnection::Active, 95, 2, {0x11, 0x70}},
      {ScriptConnection::Active, 93, 2, {0xFF, 0xFF}},
      {ScriptConnection::Active, 31, 4, {0xFF, 0xFF, 0xFF, 0xF4}},
      {ScriptConnection::Active, 31, 4, {0, 0, 0, 0}},
      {ScriptConnection::Active, 96, -1, {1, 0}},
      {ScriptConnection::Active, 94, -1, {2, 0xE9, 0}},
      {ScriptConnection::Active, 4, 0, {}},
      {ScriptConnection::Lobby, 42, 0, {}},
  };
  // This must stop the test on a mismatch, because the loop indexes sent by the size of expected.
  ASSERT_EQ(requests.sent.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests.sent[i].connection, expected[i].connection) << i;
    EXPECT_EQ(requests.sent[i].number, expected[i].number) << i;
    EXPECT_EQ(requests.sent[i].sizeKind, expected[i].sizeKind) << i;
    EXPECT_EQ(requests.sent[i].payload, expected[i].payload) << i;
  }
  EXPECT_EQ(ops.State().stringStackSize, 0);
}

// The length byte covers the text and its closing zero and cannot exceed 255, which leaves room
// for 254 text bytes. Longer texts are shortened so that the length byte still matches what
// follows it.
TEST(ClientOperationsTest, ATextTooLongForItsLengthByteIsCutAtACodePoint) {
  const auto repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  struct Case {
    const char* op;
    std::string text;
    std::vector<uint8_t> tail;  // the last two game-string bytes sent, before the zero
  };
  // The euro row ends in one byte, 0x80, after 253 letters, which makes 254, so the y is dropped.
  // The last row is 600 bytes in UTF-8 but 300 when converted; a cut at 254 UTF-8 bytes would send
  // just 127 characters and miss the expected payload size.
  const std::vector<Case> cases = {
      {"SendTextRequest91", repeat("x", 254), {'x', 'x'}},  // the longest that fits: sent whole
      {"SendTextRequest91", repeat("x", 255), {'x', 'x'}},
      {"SendTextRequest96", repeat("x", 256), {'x', 'x'}},
      {"SendTextRequest94", repeat("x", 257), {'x', 'x'}},
      {"SendTextRequest91", repeat("x", 1000), {'x', 'x'}},
      {"SendTextRequest96", repeat("x", 253) + "\xE2\x82\xAC" + "y", {'x', 0x80}},  // a three-byte euro sign
      {"SendTextRequest94", repeat("\xC3\xA9", 300), {0xE9, 0xE9}},
  };
  for (const Case& c : cases) {
    // A new machine and sender for each case, so that exactly one request can be expected.
    Ops ops;
    Requests requests;
    ops.context.requests = &requests;
    ASSERT_EQ(ops.Run(c.op, {}, {c.text}), ScriptStatus::Continue) << c.op;
    ASSERT_EQ(requests.sent.size(), 1u) << c.op << " " << c.text.size();
    const std::vector<uint8_t>& payload = requests.sent[0].payload;
    // One length byte, 254 text bytes and one zero make 256. The check also keeps the iterator
    // arithmetic below inside the payload.
    ASSERT_EQ(payload.size(), 256u) << c.op << " " << c.text.size();
    EXPECT_EQ(payload[0], 255) << "the length byte frames the rest exactly";
    EXPECT_EQ(std::vector<uint8_t>(payload.end() - 3, payload.end() - 1), c.tail) << c.op << " " << c.text.size();
    EXPECT_EQ(payload.back(), 0);
  }
  // Without a sender nothing is sent and nothing fails.
  Ops ops;
  EXPECT_EQ(ops.Run("SendShortRequest95", {1}), ScriptStatus::Continue);
}

// --- Login ---

TEST(ClientOperationsTest, LoginGettersAndResults) {
  Ops ops;
  Login login;
  ops.context.login = &login;
  // -2 is the value of a result that has not arrived; clearing or cancelling a login puts it back.
  EXPECT_EQ(ops.Int("GetWorldLoginResult", {}), -2);
  EXPECT_EQ(ops.Int("GetWorldLoginResult1506", {}), -2);
  EXPECT_EQ(ops.Int("GetLobbyLoginResult", {}), -2);
  login.record.replyValue1 = 5;
  login.record.replyValue2 = 6;
  login.record.replyValue3 = 7;
  login.record.replyValue4 = 8;
  login.record.reply1407 = 1;
  login.record.valueBesideName = 256;
  const IntCase cases[] = {
      {"GetWorldLoginReplyValue1", {}, 5}, {"GetWorldLoginReplyValue2", {}, 6}, {"GetWorldLoginReplyValue3", {}, 7},
      {"GetLoginReplyValue396", {}, 8},    {"GetLoginReply1407Flag", {}, 1},    {"GetLoginValue256", {}, 256},
      {"IsLoginInProgress", {}, 0},        {"HasSignInToken", {}, 0},           {"IsClientState30", {}, 0},
      {"GetConnectionRetryFlag", {}, 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(ops.Int(c.op, c.pushed), c.result) << c.op;
  // The launch kind and its code.
  for (const auto& [kind, code] : std::vector<std::pair<int32_t, int32_t>>{{7, 2}, {8, 3}, {1, 0}}) {
    // Kinds 7 and 8 have codes 2 and 3, while kind 1 gives code 0.
    login.launchKind = kind;
    EXPECT_EQ(ops.Int("GetLaunchKind", {}), kind);
    EXPECT_EQ(ops.Int("GetLaunchKindCode", {}), code);
  }
  // The saved reply is taken once.
  login.record.savedResult = 37;
  login.record.savedThird = 3;
  login.record.savedSecond = 2;
  // The order on the stack is result, third, second, not the order suggested by the field names.
  EXPECT_EQ(ops.Ints("TakeSavedLoginReply", {}), (std::vector<int32_t>{37, 3, 2}));
  // Taking the reply resets the result to -2 and the second value to -1. The third value is left
  // as it was, so 3 is read again.
  EXPECT_EQ(ops.Ints("TakeSavedLoginReply", {}), (std::vector<int32_t>{-2, 3, -1}));
  // The reply-1407 value: an error at client state 10 or below.
  EXPECT_EQ(ops.Run("SetLoginReply1407FlagTwo", {}), ScriptStatus::Error);
  // The error leaves the value alone, so the client state is checked before anything is written.
  EXPECT_EQ(login.record.reply1407, 1);
  login.clientState = 11;
  EXPECT_EQ(ops.Run("SetLoginReply1407FlagTwo", {}), ScriptStatus::Continue);
  EXPECT_EQ(login.record.reply1407, 2);
  // The state advances from 100 only.
  EXPECT_EQ(ops.Run("AdvanceLoginStateFrom100", {}), ScriptStatus::Continue);
  // At state 0 the instruction does nothing and still continues, so a script may run it without
  // looking at the state first.
  EXPECT_EQ(login.record.loginState, 0);
  login.record.loginState = 100;
  EXPECT_EQ(ops.Run("AdvanceLoginStateFrom100", {}), ScriptStatus::Continue);
  EXPECT_EQ(login.record.loginState, 110);
  // State 110 still counts as a login in progress, just as 100 does.
  EXPECT_EQ(ops.Int("IsLoginInProgress", {}), 1);
  // The request flag.
  EXPECT_EQ(ops.Run("SetLoginRequestFlag843", {}), ScriptStatus::Continue);
  EXPECT_EQ(login.record.requestFlag, 1);
  // Both instructions set the same field, so it is cleared in between; otherwise the second check
  // would pass on the first one's work.
  login.record.requestFlag = 0;
  EXPECT_EQ(ops.Run("SetLoginRequestFlag456", {}), ScriptStatus::Continue);
  EXPECT_EQ(login.record.requestFlag, 1);
}

TEST(ClientOperationsTest, StartingALoginWipesTheCredentialsFromTheStack) {
  Ops ops;
  Login login;
  ops.context.login = &login;
  // Name, password and code are pushed in that order, which leaves the code on top; the int is the
  // flag handed on to the host.
  ASSERT_EQ(ops.Run("StartLobbyLogin", {1}, {"name", "secret", "123456"}), ScriptStatus::Continue);
  ScriptState& state = ops.State();
  EXPECT_EQ(state.stringStackSize, 0);
  // Run resets the stacks only when it starts, so the popped slots can still be inspected here. A
  // height of zero alone would not show that the texts are gone from memory; null means that the
  // slot no longer holds a string.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(state.stringStack[i].GetString(), nullptr) << i;
  EXPECT_EQ(login.calls, (std::vector<std::string>{"direct 1 flag"}));
  EXPECT_EQ(login.lastName, "name");
  EXPECT_EQ(login.lastPassword, "secret");
  EXPECT_EQ(login.lastCode, "123456");
}

TEST(ClientOperationsTest, LoginStartsActOnlyWhenALoginMayStart) {
  Ops ops;
  Login login;
  ops.context.login = &login;
  ScriptState& state = ops.State();
  // In progress: nothing happens, the operands are consumed.
  login.record.loginState = 100;
  EXPECT_EQ(ops.Run("StartLobbyLogin", {1}, {"n", "p", "c"}), ScriptStatus::Continue);
  EXPECT_TRUE(login.calls.empty());
  // A refused start must still pop its operands, or the script would go on with a misaligned
  // stack.
  EXPECT_EQ(state.stringStackSize, 0);
  EXPECT_EQ(state.intStackSize, 0);
  // Idle, but the lobby session is busy.
  login.record.loginState = 0;
  login.lobbyBusy = true;
  EXPECT_EQ(ops.Run("StartLobbyLoginWithToken", {1}, {"c"}), ScriptStatus::Continue);
  EXPECT_TRUE(login.calls.empty());
  // Client state 30 without the retry flag, then with it.
  login.lobbyBusy = false;
  login.clientState = 30;
  EXPECT_EQ(ops.Run("StartLobbyLoginWithToken", {1}, {"c"}), ScriptStatus::Continue);
  EXPECT_TRUE(login.calls.empty());
  login.record.retryFlag = 1;
  // With the retry flag set, client state 30 no longer blocks the start. The fake host does not
  // move loginState, so this start does not by itself make the next one count as in progress.
  EXPECT_EQ(ops.Run("StartLobbyLoginWithToken", {1}, {"c"}), ScriptStatus::Continue);
  EXPECT_EQ(login.calls, (std::vector<std::string>{"token c flag"}));
  login.calls.clear();
  // A world login resets the connection and the reply values first.
  login.record.replyValue1 = 9;
  login.record.chosenWorld = 5;
  login.record.savedKey = 3;
  login.record.requestFlag = 1;
  EXPECT_EQ(ops.Run("StartWorldLogin", {0}, {"n", "p", "c"}), ScriptStatus::Continue);
  // The connection is reset before the login starts; in the reverse order the reset would fall on
  // the new attempt.
  EXPECT_EQ(login.calls, (std::vector<std::string>{"reset connection", "direct 2"}));
  EXPECT_EQ(login.record.replyValue1, 0);
  EXPECT_EQ(login.record.replyValue2, -1);
  EXPECT_EQ(login.record.replyValue3, -1);
  EXPECT_EQ(login.record.chosenWorld, -1);
  EXPECT_EQ(login.record.savedKey, -1);
  EXPECT_EQ(login.record.requestFlag, 0);
  // With a code: the same world keeps the saved key, another drops it.
  const struct {
    int32_t chosen;
    int32_t savedKey;
    int32_t world;
    int32_t keyAfter;
    bool marker;
  } codeCases[] = {{12, 4, 12, 4, false}, {12, -1, 12, -1, true}, {12, 4, 13, -1, true}};
  // The saved key survives only the first case, where the same world is chosen and a key exists:
  // 12, key 4, world 12 keeps 4. Once no key remains, because there was none or because world 13
  // dropped it, the retry marker is set.
  for (const auto& c : codeCases) {
    login.record.chosenWorld = c.chosen;
    login.record.savedKey = c.savedKey;
    // Cleared for each case, since a marker set by the second case would otherwise make the third
    // pass without being set.
    login.record.retryMarker = false;
    // The world is pushed first and the flag on top.
    EXPECT_EQ(ops.Run("StartWorldLoginWithCode", {c.world, 1}, {"code"}), ScriptStatus::Continue);
    EXPECT_EQ(login.record.savedKey, c.keyAfter);
    EXPECT_EQ(login.record.retryMarker, c.marker);
    EXPECT_EQ(login.record.chosenWorld, c.world);
    EXPECT_EQ(login.lastCode, "code");
    // A login by code passes an empty name and password, so only the code identifies it.
    EXPECT_EQ(login.lastName, "");
    EXPECT_EQ(login.lastPassword, "");
  }
  // The world login with the token empties the stored credentials when a token is held.
  login.calls.clear();
  login.token = true;
  EXPECT_EQ(ops.Run("StartWorldLoginWithToken", {1}, {"c"}), ScriptStatus::Continue);
  // The full list shows that the stored credentials go before the token login starts and that,
  // unlike StartWorldLogin, this path makes no connection reset.
  EXPECT_EQ(login.calls, (std::vector<std::string>{"clear credentials", "world token c flag"}));
  // A token login leaves the request flag at 1, where the login by name and password above left it
  // at 0.
  EXPECT_EQ(login.record.requestFlag, 1);
  EXPECT_TRUE(login.record.tokenLogin);
}

TEST(ClientOperationsTest, CancelAndClearLogin) {
  Ops ops;
  Login login;
  ops.context.login = &login;
  login.record.lobbyResult = 5;
  EXPECT_EQ(ops.Run("ClearLoginResults", {}), ScriptStatus::Continue);
  EXPECT_EQ(login.record.lobbyResult, -2);
  EXPECT_EQ(login.calls, (std::vector<std::string>{"clear lobby reply"}));
  login.calls.clear();
  EXPECT_EQ(ops.Run("CancelLogin", {}), ScriptStatus::Continue);  // idle: nothing
  EXPECT_TRUE(login.calls.empty());
  login.record.loginState = 100;
  login.record.worldResult = 3;
  login.record.retryFlag = 1;
  EXPECT_EQ(ops.Run("CancelLogin", {}), ScriptStatus::Continue);
  // An active login is undone in this order: connection, pending lobby reply, then the login
  // itself. The record is back to state 0 with result -2 afterwards.
  EXPECT_EQ(login.calls, (std::vector<std::string>{"reset connection", "clear lobby reply", "cancel"}));
  EXPECT_EQ(login.record.loginState, 0);
  EXPECT_EQ(login.record.worldResult, -2);
  EXPECT_EQ(login.record.retryFlag, 0);
  // A new host whose retry word is 0 reads 0 from this getter, as the getter test shows; after the
  // cancel it reads 1.
  EXPECT_EQ(ops.Int("GetConnectionRetryFlag", {}), 1);
  // The stored login name, with the second language group's own key.
  login.settings["lastname"] = "alice";
  login.settings["lastname-"] = "bruno";
  EXPECT_EQ(ops.Run("GetStoredLoginName", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"alice"}));
  login.secondGroup = true;
  EXPECT_EQ(ops.Run("GetStoredLoginName", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"bruno"}));
  login.settings.clear();
  EXPECT_EQ(ops.Run("GetStoredLoginName", {}), ScriptStatus::Continue);
  // One string is pushed even without a stored name, so the script's string stack has the same
  // height in both cases.
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{""}));
}

// --- Mini-menu ---

class Entity : public test::NeutralEventEntity {
 public:
  // Kind 1 is the kind that answers for characters; the tests also build 0 for players and 2 for
  // something that is neither.
  explicit Entity(int32_t kind) : kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  VariableStorage* Variables() override { return nullptr; }
  // A false return tells the character instructions that the bound entity is of the wrong kind,
  // and they turn it into a script error.
  bool NpcFields(ScriptNpcFields& fields) override {
    if (kind_ != 1) return false;
    fields = npc;
    return true;
  }
  ScriptNpcFields npc;

 private:
  int32_t kind_;
};

// A menu held in vectors. Index 0 names the entry added last, for entries and groups alike, so the
// lookups count from the back. Actions are logged in calls, where a missing line is as telling as
// a present one.
class Menu : public ScriptMiniMenuHost {
 public:
  std::vector<ScriptMenuEntry> entries;  // added in this order; index 0 is the last
  std::vector<std::pair<std::string, int32_t>> groups;
  bool open = false;
  bool enabled = true;
  bool cancelFlag = false;
  int32_t scriptValue = 0;
  int32_t clientState = 30;
  std::vector<std::string> calls;
  std::vector<std::string> players = {"", "Zezima", "Bob"};  // index 0 holds no player
  const ScriptMenuEntry* hovered = nullptr;

  bool FindEntry(int32_t group, int32_t index, const ScriptMenuEntry*& entry) override {
    // Only the list named by group -1 exists here; another group or an index outside the list is
    // reported as no entry.
    if (group != -1 || index < 0 || index >= static_cast<int32_t>(entries.size())) return false;
    // With three entries, index 0 gives element 2 and index 2 gives element 0. The pointer leads
    // into the vector and holds only until an entry is added.
    entry = &entries[entries.size() - 1 - static_cast<size_t>(index)];
    return true;
  }
  int32_t EntryCount() override { return static_cast<int32_t>(entries.size()); }
  int32_t SecondListCount() override { return 2; }
  int32_t GroupCount() override { return static_cast<int32_t>(groups.size()); }
  void Group(int32_t group, int32_t& count, String& name) override {
    // There is no range check, so the instruction must compare the group with GroupCount first.
    const auto& g = groups[groups.size() - 1 - static_cast<size_t>(group)];
    count = g.second;
    name = String(g.first);
  }
  bool IsOpen() override { return open; }
  void SetEnabled(bool value) override { enabled = value; }
  void Close(int32_t how) override {
    calls.push_back("close " + std::to_string(how));
    open = false;
  }
  void SetCancelFlag() override { cancelFlag = true; }
  void SetScriptValue(int32_t value) override { scriptValue = value; }
  void InvokeEntry(const ScriptMenuEntry& entry, int32_t x, int32_t y) override {
    calls.push_back("invoke " + std::string(entry.verb.View()) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  bool HoveredEntry(const ScriptMenuEntry*& entry) override {
    entry = hovered;
    return hovered != nullptr;
  }
  ScriptBindResult BindTarget(const ScriptMenuEntry& entry, ScriptState& state, bool secondary) override {
    // A player or character entry without an index has nobody to bind, which is reported as
    // Missing and leaves the state unchanged.
    if ((entry.kind == 7 || entry.kind == 4) && entry.index < 0) return ScriptBindResult::Missing;
    // Entries of kind 4 bind an entity of kind 1, entries of kind 7 one of kind 0: menu kinds and
    // entity kinds are separate numberings.
    if (entry.kind == 7 || entry.kind == 4) state.eventEntity = std::make_shared<Entity>(entry.kind == 4 ? 1 : 0);
    calls.push_back("bind " + std::to_string(entry.kind) + (secondary ? " secondary" : ""));
    return ScriptBindResult::Bound;
  }
  bool HasEntryForComponent(int32_t uid, int32_t child) override {
    for (const ScriptMenuEntry& entry : entries) {
      // Only entries of kind 1 belong to components, and a child of -1 accepts any child of that
      // component.
      if (entry.kind == 1 && entry.uid == uid && (child == -1 || entry.child == child)) return true;
    }
    return false;
  }
  int32_t FindPlayerByName(const StringBase& name) override {
    for (size_t i = 0; i < players.size(); ++i) {
      // Index 0 has an empty name because it holds no player; without the empty() test, an empty
      // search text would find it.
      if (!players[i].empty() && players[i] == name.View()) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void ApplyTargetingToPlayer(int32_t player) override { calls.push_back("target " + std::to_string(player)); }
  int32_t OptionFlagBit() override { return 1; }
  int32_t ClientState() override { return clientState; }
};

class Interfaces : public ScriptInterfaceHost {
 public:
  ScriptInterfaceRecord record;
  ScriptViewRecord view;
  std::vector<std::string> calls;
  std::map<int32_t, std::pair<int32_t, int32_t>> subInterfaces;  // uid -> (interface, type)
  int32_t rendererRect[4] = {0, 0, 0, 0};
  ScriptInterfaceRecord& Record() override { return record; }
  ScriptViewRecord& View() override { return view; }
  // Ends targeting as a side effect. That is what makes a second EndTargetingMode find nothing to
  // do.
  void RunFocusedComponentHook() override {
    calls.push_back("hook 16");
    record.targeting = 0;
  }
  bool HasTargetingSource() override { return true; }
  bool HasSecondReference() override { return false; }
  void ResetDragState() override { calls.push_back("drag reset"); }
  bool FindSubInterface(int32_t uid, int32_t& interfaceId, int32_t& type) override {
    auto it = subInterfaces.find(uid);
    if (it == subInterfaces.end()) return false;
    interfaceId = it->second.first;
    type = it->second.second;
    return true;
  }
  void ProcessSubInterface(int32_t uid) override { calls.push_back("process " + std::to_string(uid)); }
  // An all-zero fixed rectangle means that the view fills the window; any other is used as it
  // stands. The instructions change only the inputs and depend on this call to bring viewRect up
  // to date, so each recompute is logged.
  void RecomputeView() override {
    calls.push_back("recompute");
    const bool full = view.fixedRect[0] == 0 && view.fixedRect[1] == 0 && view.fixedRect[2] == 0 &&
                      view.fixedRect[3] == 0;
    const int32_t fullRect[4] = {0, 0, view.windowWidth, view.windowHeight};
    for (int32_t i = 0; i < 4; ++i) view.viewRect[i] = full ? fullRect[i] : view.fixedRect[i];
  }
  void SetRendererRect(const int32_t rect[4]) override {
    for (int32_t i = 0; i < 4; ++i) rendererRect[i] = rect[i];
  }
  // The three values test the narrowing to ints: 2.9 loses its fraction and becomes 2, -4 stays,
  // and 2^32 + 5 keeps its low 32 bits, 5.
  void ClientValueTriple(float& a, int32_t& b, int64_t& c) override {
    a = 2.9f;
    b = -4;
    c = (int64_t{1} << 32) + 5;
  }
};

// The value is derived from the kind, 44 for kind 4, so a test can tell the two ints apart. The
// default index -1 makes a player or character entry unbindable.
ScriptMenuEntry MakeEntry(int32_t kind, const char* verb, const char* target, int32_t index = -1) {
  ScriptMenuEntry entry;
  entry.kind = kind;
  entry.verb = String(verb);
  entry.target = String(target);
  entry.index = index;
  entry.value = 40 + kind;
  return entry;
}

TEST(ClientOperationsTest, MiniMenuQueriesAndTargets) {
  Ops ops;
  Menu menu;
  Interfaces interfaces;
  Requests requests;
  ops.context.miniMenu = &menu;
  ops.context.interfaces = &interfaces;
  ops.context.requests = &requests;
  menu.entries.push_back(MakeEntry(0, "Walk here", ""));
  menu.entries.push_back(MakeEntry(7, "Trade with", "Zezima", 1));
  menu.entries.push_back(MakeEntry(4, "Talk-to", "Guide", 3));
  menu.entries.back().third = String("(level-2)");
  menu.entries.back().cancelAction = true;
  menu.groups = {{"first", 2}, {"last", 5}};

  // Entry texts: index 0 is the last added.
  EXPECT_EQ(ops.Ints("GetMiniMenuEntryText", {-1, 0}), (std::vector<int32_t>{4, 44}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Talk-to Guide (level-2)"}));
  // Index 2 is the entry added first. Its stored kind 0 is reported as 5, while its value 40
  // passes unchanged.
  EXPECT_EQ(ops.Ints("GetMiniMenuEntryText", {-1, 2}), (std::vector<int32_t>{5, 40}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Walk here"}));
  // An index past the end still leaves two ints and one string, so the script sees the same stack
  // shape as for a real entry.
  EXPECT_EQ(ops.Ints("GetMiniMenuEntryText", {-1, 3}), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{""}));
  EXPECT_EQ(ops.Ints("CountMiniMenuLists", {}), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(ops.Ints("GetMiniMenuGroup", {0}), (std::vector<int32_t>{5}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"last"}));
  EXPECT_EQ(ops.Ints("GetMiniMenuGroup", {2}), (std::vector<int32_t>{0}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{""}));

  // Binding: kinds must match.
  EXPECT_EQ(ops.Int("SelectMenuPlayerAsEventEntity", {-1, 0}), 0);  // entry of kind 4
  // A kind that does not match must not touch the event entity, and the call list checked further
  // down shows that the host was not asked to bind either.
  EXPECT_EQ(ops.State().eventEntity, nullptr);
  EXPECT_EQ(ops.Int("SelectMenuPlayerAsEventEntity", {-1, 1}), 1);
  ASSERT_NE(ops.State().eventEntity, nullptr);
  EXPECT_EQ(ops.Int("SelectMenuNpcAsEventEntity", {-1, 0}), 1);
  EXPECT_EQ(ops.State().eventEntity->Kind(), 1);
  EXPECT_EQ(ops.Int("SelectMenuObjectAsEventObject", {-1, 0}), 0);
  EXPECT_EQ(ops.Int("SelectMenuLocationAsEventLocation", {-1, 9}), 0);

  // Invoking: the cancel action sets the flag; state 40 runs nothing.
  EXPECT_EQ(ops.Int("InvokeMiniMenuEntry", {-1, 0, 10, 20}), 1);
  EXPECT_TRUE(menu.cancelFlag);
  EXPECT_EQ(ops.Int("InvokeMiniMenuEntry", {-1, 7, 10, 20}), 0);
  menu.clientState = 40;
  // At client state 40 the entry is found and 1 is returned, but nothing is invoked; the exact
  // call list below proves it.
  EXPECT_EQ(ops.Int("InvokeMiniMenuEntry", {-1, 1, 1, 2}), 1);
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"bind 7", "bind 4", "invoke Talk-to 10,20"}));
  menu.calls.clear();

  // Hovered entries: only while the menu is closed and hover selection is on.
  menu.hovered = &menu.entries[1];
  EXPECT_EQ(ops.Int("SelectHoveredPlayerAsEventEntity", {}), 0);
  EXPECT_EQ(ops.Run("SetHoverSelectionFlag", {1}), ScriptStatus::Continue);
  menu.open = true;
  EXPECT_EQ(ops.Int("SelectHoveredPlayerAsEventEntity", {}), 0);
  menu.open = false;
  // The hovered entry has kind 7, a player, so asking for a character fails although the menu is
  // closed and hover selection is on.
  EXPECT_EQ(ops.Int("SelectHoveredNpcAsEventEntity", {}), 0);
  EXPECT_EQ(ops.Int("SelectHoveredPlayerAsEventEntity", {}), 1);

  // Enabling closes an open menu first.
  menu.open = true;
  // 2 does not enable the menu, so the operand is not treated as true for any nonzero value. The
  // open menu is closed with 1, while CloseMiniMenu uses 0 and calls the host even though the menu
  // is already closed.
  EXPECT_EQ(ops.Run("SetMiniMenuEnabled", {2}), ScriptStatus::Continue);
  EXPECT_FALSE(menu.enabled);
  EXPECT_EQ(ops.Run("CloseMiniMenu", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Run("SetMiniMenuValue3512", {77}), ScriptStatus::Continue);
  EXPECT_EQ(menu.scriptValue, 77);
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"bind 7", "close 1", "close 0"}));

  // Component entries: only while open.
  ScriptMenuEntry component = MakeEntry(1, "Use", "");
  component.uid = 0x10002;
  component.child = 4;
  menu.entries.push_back(component);
  // The entry exists, but the menu was closed above, so the answer is 0 until it opens.
  EXPECT_EQ(ops.Int("HasMiniMenuEntryForComponent", {0x10002, 4}), 0);
  menu.open = true;
  EXPECT_EQ(ops.Int("HasMiniMenuEntryForComponent", {0x10002, 4}), 1);
  EXPECT_EQ(ops.Int("HasMiniMenuEntryForComponent", {0x10002, -1}), 1);
  EXPECT_EQ(ops.Int("HasMiniMenuEntryForComponent", {0x10002, 5}), 0);
  // The component was added last and is therefore index 0. The instruction's own operand 1, not a
  // pushed value, selects the secondary target.
  EXPECT_EQ(ops.Run("SelectMenuComponentAsActive", {-1, 0}, {}, 1), ScriptStatus::Continue);
  EXPECT_EQ(menu.calls.back(), "bind 1 secondary");
}

TEST(ClientOperationsTest, PlayersByName) {
  Ops ops;
  Menu menu;
  Interfaces interfaces;
  Requests requests;
  ops.context.miniMenu = &menu;
  ops.context.interfaces = &interfaces;
  ops.context.requests = &requests;
  // Option packets: 1 to 10, 128 plus the flag bit, then the index low byte first.
  const int32_t packets[] = {3, 121, 35, 48, 100, 117, 51, 84, 56, 66};
  // Options 0 and 11 lie just outside the range and send nothing, so twelve runs give ten
  // requests.
  for (int32_t option = 0; option <= 11; ++option) {
    EXPECT_EQ(ops.Run("SendPlayerOptionByName", {option}, {"Bob"}), ScriptStatus::Continue);
  }
  EXPECT_EQ(ops.Run("SendPlayerOptionByName", {1}, {"Nobody"}), ScriptStatus::Continue);
  ASSERT_EQ(requests.sent.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(requests.sent[i].number, packets[i]);
    EXPECT_EQ(requests.sent[i].sizeKind, 3);
    // 129 is 128 plus the host's flag bit 1; Bob is player 2, sent as 2, 0 with the low byte
    // first.
    EXPECT_EQ(requests.sent[i].payload, (std::vector<uint8_t>{129, 2, 0}));
  }
  // Targeting applies only while active and aimed at players.
  EXPECT_EQ(ops.Run("TargetPlayerByName", {}, {"Zezima"}), ScriptStatus::Continue);
  // Targeting alone is not enough: mask 0x02 does not cover players, and only after it becomes
  // 0x08 is Zezima, index 1, targeted. An unknown name is ignored, which leaves a single call.
  interfaces.record.targeting = 1;
  interfaces.record.targetMask = 0x02;
  EXPECT_EQ(ops.Run("TargetPlayerByName", {}, {"Zezima"}), ScriptStatus::Continue);
  interfaces.record.targetMask = 0x08;
  EXPECT_EQ(ops.Run("TargetPlayerByName", {}, {"Zezima"}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Run("TargetPlayerByName", {}, {"Nobody"}), ScriptStatus::Continue);
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"target 1"}));
}

// --- Interface manager and view ---

TEST(ClientOperationsTest, InterfaceManagerState) {
  Ops ops;
  Interfaces interfaces;
  ops.context.interfaces = &interfaces;
  EXPECT_EQ(ops.Int("GetCurrentComponentUid", {}), -1);
  interfaces.record.currentInterface = 548;
  interfaces.record.currentIndex = 65535;
  // An index of 65535 means that no component is current, even when an interface is set.
  EXPECT_EQ(ops.Int("GetCurrentComponentUid", {}), -1);
  interfaces.record.currentIndex = 12;
  // The uid packs the interface into the high 16 bits and the index into the low ones: 548 x 65536
  // + 12 = 35913740.
  EXPECT_EQ(ops.Int("GetCurrentComponentUid", {}), (548 << 16) | 12);
  // The flag and its sticky twin.
  EXPECT_EQ(ops.Run("SetInterfaceFlag440", {1}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Run("SetInterfaceFlag440", {0}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.record.flag440, 0);
  // Setting the flag raises its twin as well, but clearing the flag leaves the twin at 1.
  EXPECT_EQ(interfaces.record.flag440Sticky, 1);
  EXPECT_EQ(ops.Run("SetInterfaceFlag780", {}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.record.flag780, 1);
  EXPECT_EQ(ops.Run("ClearInterfaceFlag780", {}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.record.flag780, 0);
  EXPECT_EQ(ops.Run("SetInterfaceRect", {1, 2, 3, 4}), ScriptStatus::Continue);
  EXPECT_EQ(std::vector<int32_t>(interfaces.record.rect, interfaces.record.rect + 4),
            (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(ops.Run("ClearInterfaceRect", {}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.record.rect[3], 0);
  interfaces.record.value676 = 9;
  EXPECT_EQ(ops.Int("GetInterfaceValue676", {}), 9);
  // Targeting.
  interfaces.record.targeting = 1;
  interfaces.record.targetText1 = String("Use");
  interfaces.record.targetText2 = String("Rune ->");
  EXPECT_EQ(ops.Int("IsTargetingActive", {}), 1);
  EXPECT_EQ(ops.Ints("GetTargetingState", {}), (std::vector<int32_t>{1}));
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Use", "Rune ->"}));
  EXPECT_EQ(ops.Run("EndTargetingMode", {}), ScriptStatus::Continue);
  // The first run's hook cleared targeting, so this one must not run it again; "hook 16" appears
  // once in the final list.
  EXPECT_EQ(ops.Run("EndTargetingMode", {}), ScriptStatus::Continue);  // no longer targeting
  EXPECT_EQ(ops.Int("HasTargetingSource", {}), 1);
  EXPECT_EQ(ops.Int("HasInterfaceRef680", {}), 0);
  EXPECT_EQ(ops.Run("ResetDragState", {}), ScriptStatus::Continue);
  // Sub-interfaces.
  interfaces.subInterfaces[0x20003] = {77, 3};
  interfaces.subInterfaces[0x20004] = {78, 1};
  // Needs a sub-interface at this uid and the same interface id in it: 77 matches, and 78 in the
  // next check does not.
  EXPECT_EQ(ops.Int("IsSubInterfaceOpenWith", {0x20003, 77}), 1);
  EXPECT_EQ(ops.Int("IsSubInterfaceOpenWith986", {0x20003, 78}), 0);
  EXPECT_EQ(ops.Int("HasSubInterface", {0x20004}), 1);
  EXPECT_EQ(ops.Int("HasSubInterface", {0x20005}), 0);
  EXPECT_EQ(ops.Run("RefreshSubInterface", {0x20003}), ScriptStatus::Continue);
  // This sub-interface has type 1 and is not processed, unlike the one of type 3 before it, whose
  // uid 0x20003 is 131075 in the call list.
  EXPECT_EQ(ops.Run("RefreshSubInterface", {0x20004}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.calls, (std::vector<std::string>{"hook 16", "drag reset", "process 131075"}));
}

TEST(ClientOperationsTest, SceneViewPlacementAndScale) {
  Ops ops;
  Interfaces interfaces;
  ops.context.interfaces = &interfaces;
  ScriptViewRecord& view = interfaces.view;
  view.windowWidth = 1280;
  view.windowHeight = 720;
  view.interfaceScale = 2.0f;
  EXPECT_EQ(ops.Ints("GetWindowSize", {}), (std::vector<int32_t>{1280, 720}));
  // The rectangle goes into the view record, is recomputed into viewRect, and then reaches the
  // renderer.
  EXPECT_EQ(ops.Run("SetViewRect", {10, 20, 1270, 700}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints("GetViewRect", {}), (std::vector<int32_t>{10, 20, 1270, 700}));
  EXPECT_EQ(std::vector<int32_t>(interfaces.rendererRect, interfaces.rendererRect + 4),
            (std::vector<int32_t>{10, 20, 1270, 700}));
  // Margins in interface units, halves rounded away from zero.
  view.viewRect[0] = 11;
  // Left 11 / 2 = 5.5 rounds to 6, top is 20 / 2 = 10, right is (1280 - 1270) / 2 = 5 and bottom
  // is (720 - 700) / 2 = 10.
  EXPECT_EQ(ops.Ints("GetViewMargins", {}), (std::vector<int32_t>{6, 10, 5, 10}));
  EXPECT_EQ(ops.Run("ResetViewRect", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Ints("GetViewRect", {}), (std::vector<int32_t>{0, 0, 1280, 720}));
  // After a reset the view covers the window, but the renderer gets -1 rather than the window
  // rectangle.
  EXPECT_EQ(interfaces.rendererRect[0], -1);
  // Scale: nothing without a base.
  interfaces.calls.clear();
  EXPECT_EQ(ops.Run("SetViewScale", {3}), ScriptStatus::Continue);
  EXPECT_FLOAT_EQ(view.scale, 1.0f);
  view.scaleBase = 4;
  EXPECT_EQ(ops.Int("GetAppScaleBase", {}), 4);
  EXPECT_EQ(ops.Run("SetViewScale", {3}), ScriptStatus::Continue);
  // The scale is the operand over the base, 3 / 4.
  EXPECT_FLOAT_EQ(view.scale, 0.75f);
  // Fitting: the smaller ratio; an equal scale recomputes nothing.
  EXPECT_EQ(ops.Run("FitViewScale", {640, 540}), ScriptStatus::Continue);
  EXPECT_FLOAT_EQ(view.scale, 0.5f);
  EXPECT_EQ(ops.Run("FitViewScale920", {640, 540}), ScriptStatus::Continue);
  EXPECT_EQ(interfaces.calls, (std::vector<std::string>{"recompute", "recompute"}));
  view.windowWidth = 0;
  EXPECT_EQ(ops.Run("FitViewScale", {640, 540}), ScriptStatus::Continue);  // no window: no scale
  EXPECT_FLOAT_EQ(view.scale, 0.5f);
  // The application's pair: the length is truncated before it is scaled.
  view.appPair[0] = 0.3f;
  view.appPair[1] = 0.4f;
  // The third value is the length of the pair. For 0.3 and 0.4 it is 0.5, truncated to 0 before
  // the multiplication by 100, while 3 and 4 give 5 and so 500.
  EXPECT_EQ(ops.Ints("GetAppFloatPair", {}), (std::vector<int32_t>{30, 40, 0}));
  view.appPair[0] = 3.0f;
  view.appPair[1] = 4.0f;
  EXPECT_EQ(ops.Ints("GetAppFloatPair", {}), (std::vector<int32_t>{300, 400, 500}));
  EXPECT_EQ(ops.Ints("GetClientValueTriple", {}), (std::vector<int32_t>{2, -4, 5}));
}

// --- Member group ---

class GroupQueries : public ScriptMemberGroupQueries {
 public:
  ScriptGroupRecord group;
  bool present = true;
  std::map<std::pair<int32_t, int32_t>, TypedValue> variables;  // (member, variable id)
  // Null stands for having no group, which makes HasMemberGroup give 0 and GetMemberGroupName
  // fail.
  const ScriptGroupRecord* Group() override { return present ? &group : nullptr; }
  // An unset variable leaves value as the caller prepared it.
  void MemberVariable(int32_t member, const ScriptVariable& variable, TypedValue& value) override {
    auto it = variables.find({member, variable.id});
    if (it != variables.end()) value.CopyFrom(it->second);
  }
  // A fixed clock, so that the ages in the test are exact.
  uint64_t NowMs() override { return 1000000; }
  int64_t LocalPlayerTimeOffset() override { return 5000; }
};

class Variables : public ScriptFileSource {
 public:
  ByteBuffer* GetScriptFile(uint32_t) override { return nullptr; }
  // Definitions exist in domain 0 alone, and the id picks the type: 1 int, 2 long, 3 string,
  // anything else a type that the member query cannot push.
  std::shared_ptr<const ScriptVariable> FindVariableDefinition(uint32_t domain, int32_t id) override {
    if (domain != 0) return nullptr;
    auto variable = std::make_shared<ScriptVariable>();
    variable->id = id;
    variable->type = id == 1 ? ScriptValueType::Int : id == 2 ? ScriptValueType::Long
                   : id == 3 ? ScriptValueType::String : ScriptValueType::Other;
    return variable;
  }
  // Any id yields the same definition, bits 4 to 7 of variable 1, so the id used in the test does
  // not matter.
  std::shared_ptr<const ScriptVarBit> FindVarBitDefinition(int32_t id) override {
    auto bits = std::make_shared<ScriptVarBit>();
    bits->id = id;
    bits->base = FindVariableDefinition(0, 1);
    bits->lowBit = 4;
    bits->highBit = 7;
    return bits;
  }
};

TEST(ClientOperationsTest, MemberGroupQueries) {
  Ops ops;
  EXPECT_EQ(ops.Int("HasMemberGroup", {}), 0);
  GroupQueries queries;
  ops.context.memberGroupQueries = &queries;
  queries.present = false;
  EXPECT_EQ(ops.Int("HasMemberGroup", {}), 0);
  EXPECT_EQ(ops.Run("GetMemberGroupName", {}), ScriptStatus::Error);
  queries.present = true;
  ScriptGroupRecord& group = queries.group;
  // The minutes come from this stamp alone, 180000 / 60000 = 3. The seconds measure from it to the
  // clock, less the player's offset: (1000000 - 180000 - 5000) / 1000 = 815.
  group.timeStamp = 180000;
  group.name = String("Crew");
  // 200, like the 255 in byte68, does not fit a signed byte, so reading either as signed would
  // give a negative number.
  group.byte40 = 200;
  group.value168 = -3;
  group.value42 = 42;
  group.texts = {String("a"), String("b")};
  ScriptGroupMember first;
  first.name = String("Ann");
  first.byte56 = 1;
  first.byte60 = 2;
  first.byte61 = 3;
  first.byte68 = 255;
  first.short58 = -7;
  first.status = 1;
  // GetMemberSubValue takes member, record and column: 0, 1, 1 reads the second record's second
  // value, 21.
  first.subRecords = {{10, 11}, {20, 21}};
  ScriptGroupMember second = first;
  second.name = String("Ben");
  second.status = 4;
  group.members = {first, second};
  const IntCase cases[] = {
      {"HasMemberGroup", {}, 1},         {"GetMemberGroupValue168", {}, -3}, {"IsMemberGroupValue168", {-3}, 1},
      {"IsMemberGroupValue168", {3}, 0}, {"GetMemberGroupValue42", {}, 42},  {"GetMemberGroupByte40", {}, 200},
      {"GetMemberGroupAgeMinutes", {}, 3}, {"GetMemberGroupAgeSeconds", {}, (1000000 - 180000 - 5000) / 1000},
      {"CountMemberGroupTexts", {}, 2},  {"CountMemberGroupMembers", {}, 2}, {"CheckMemberGroupMembers", {}, 1},
      {"GetMemberByte56", {0}, 1},       {"GetMemberByte60", {0}, 2},        {"GetMemberByte61", {0}, 3},
      {"GetMemberByte68", {0}, 255},     {"GetMemberShort58", {0}, -7},      {"GetMemberStatus", {1}, 4},
      {"GetMemberSubValue", {0, 1, 1}, 21}, {"GetMemberSubValue", {0, 1, 0}, 20},
  };
  for (const IntCase& c : cases) EXPECT_EQ(ops.Int(c.op, c.pushed), c.result) << c.op;
  // Indexes outside the lists fail instead of reading outside them.
  for (const char* op : {"GetMemberByte56", "GetMemberName", "GetMemberGroupText"}) {
    // 2 equals the number of members and of texts, so it is the first index past the end of either
    // list.
    EXPECT_EQ(ops.Run(op, {2}), ScriptStatus::Error) << op;
    EXPECT_EQ(ops.Run(op, {-1}), ScriptStatus::Error) << op;
  }
  EXPECT_EQ(ops.Run("GetMemberSubValue", {0, 2, 0}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("GetMemberName", {1}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Ben"}));
  EXPECT_EQ(ops.Run("GetMemberGroupText", {1}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"b"}));
  // Statuses: 1, 4, 0 gives 0; a first member of status 3 gives 3.
  ScriptGroupMember idle = first;
  idle.status = 0;
  group.members.push_back(idle);
  EXPECT_EQ(ops.Int("CheckMemberGroupMembers", {}), 0);
  group.members[0].status = 3;
  // A first member of status 3 decides the result, although a member of status 0, which gave 0 a
  // moment ago, is still in the list.
  EXPECT_EQ(ops.Int("CheckMemberGroupMembers", {}), 3);
  group.members.clear();
  EXPECT_EQ(ops.Int("CheckMemberGroupMembers", {}), 0);
  // The member list was emptied above; the variable queries below address member 1, so it must
  // exist again.
  group.members = {first, second};

  // Member variables by type, and a variable bit.
  Variables definitions;
  ScriptCache cache(definitions);
  ops.context.scriptCache = &cache;
  queries.variables[{1, 1}].SetInt(0x1234);
  queries.variables[{1, 2}].SetInt64(int64_t{1} << 40);
  queries.variables[{1, 3}].SetString(String("note"));
  // Operands are member, a selector and an id. Selector 1 names a variable and 0 a variable bit.
  EXPECT_EQ(ops.Int("GetMemberVariable", {1, 1, 1}), 0x1234);
  EXPECT_EQ(ops.Run("GetMemberVariable", {1, 1, 2}), ScriptStatus::Continue);
  // The value's type decides which stack receives it, so a long leaves the long stack with one
  // entry and a string leaves the int stack empty.
  EXPECT_EQ(ops.State().longStackSize, 1);
  EXPECT_EQ(ops.State().longStack[0], int64_t{1} << 40);
  EXPECT_EQ(ops.Run("GetMemberVariable", {1, 1, 3}), ScriptStatus::Continue);
  EXPECT_EQ(ops.State().intStackSize, 0);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"note"}));
  EXPECT_EQ(ops.Run("GetMemberVariable", {1, 1, 4}), ScriptStatus::Error);
  EXPECT_EQ(ops.Int("GetMemberVariable", {1, 0, 9}), 3);  // bits 4..7 of 0x1234
}

// --- Client values ---

class Values : public ScriptClientValues {
 public:
  ScriptSlotRecord slots[8][8];
  std::vector<ScriptStatRecord> stats;
  bool members = true;
  int32_t menuSetting = 0;
  int64_t inputSetting = 0;
  std::string clipboard;
  std::vector<std::string> calls;
  int32_t loading[11] = {};
  bool Slot(int32_t row, int32_t slot, ScriptSlotRecord& record) override {
    // False for a row or slot outside the 8 by 8 table, which the instructions report as an error.
    if (row < 0 || row >= 8 || slot < 0 || slot >= 8) return false;
    record = slots[row][slot];
    return true;
  }
  bool Stat(int32_t stat, ScriptStatRecord& record) override {
    // The sign is tested before the cast, because a negative index converted to size_t would turn
    // into a huge positive one.
    if (stat < 0 || static_cast<size_t>(stat) >= stats.size()) return false;
    record = stats[static_cast<size_t>(stat)];
    return true;
  }
  bool MembersWorld() override { return members; }
  int32_t LocalPlayerIndex() override { return 2047; }
  void ClipboardText(String& text) override { text = String(clipboard); }
  int32_t MenuOptionSetting() override { return menuSetting; }
  void SetMenuOptionSetting(int32_t value) override { menuSetting = value; }
  void SetInputSetting(int64_t value) override { inputSetting = value; }
  int32_t LoginBlockValue() override { return 77; }
  void ClearClientFlagA() override { calls.push_back("clear flag"); }
  void ConfigureLoadingScreenList(int32_t selection, bool flag, int32_t steps) override {
    calls.push_back("list " + std::to_string(selection) + " " + std::to_string(flag) + " " + std::to_string(steps));
  }
  void ConfigureLoadingScreen(const int32_t values[11]) override {
    for (int32_t i = 0; i < 11; ++i) loading[i] = values[i];
  }
};

TEST(ClientOperationsTest, SlotTableAndStats) {
  Ops ops;
  Values values;
  ops.context.clientValues = &values;
  // Row 2, slot 3, and so the operands 3, 2. Unequal numbers make a swapped pair read a different,
  // default record and fail.
  ScriptSlotRecord& slot = values.slots[2][3];
  slot.state = 5;
  slot.flag = 31;
  slot.id = 1234;
  slot.values[0] = 10;
  slot.values[1] = 11;
  slot.values[2] = 12;
  slot.values[3] = 13;
  // Operands: slot pushed first, then row.
  const IntCase cases[] = {
      {"IsSlotState5", {3, 2}, 1}, {"IsSlotState1", {3, 2}, 0},  {"IsSlotState2", {3, 2}, 0},
      {"IsSlotEmpty", {3, 2}, 0},  {"GetSlotFlag", {3, 2}, 31},  {"GetSlotId", {3, 2}, 1234},
      {"GetSlotValue3", {3, 2}, 10}, {"GetSlotValue4", {3, 2}, 11}, {"GetSlotValue5", {3, 2}, 12},
      {"GetSlotValue6", {3, 2}, 13}, {"IsSlotEmpty", {0, 0}, 1},  {"GetSlotId", {0, 0}, -1},
      {"GetSlotValue3", {0, 0}, 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(ops.Int(c.op, c.pushed), c.result) << c.op;
  EXPECT_EQ(ops.Run("GetSlotId", {8, 0}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("GetSlotId", {0, -1}), ScriptStatus::Error);

  ScriptStatRecord capped;
  capped.a = 99;
  capped.b = 50;
  capped.c = 7;
  capped.hasDetail = true;
  capped.detailFlag = 1;
  capped.detailCap1 = 200;
  capped.detailCap2 = 20;
  // A copy that differs in the flag alone, so a different result for stat 1 can come only from it.
  ScriptStatRecord flagged = capped;
  flagged.flag = 1;
  values.stats = {capped, flagged};
  EXPECT_EQ(ops.Int("GetStatValueA", {0}), 99);
  EXPECT_EQ(ops.Int("GetStatValueB", {0}), 50);
  EXPECT_EQ(ops.Int("GetStatValueC", {0}), 7);
  EXPECT_EQ(ops.Int("GetStatValueALimited", {0}), 99);  // members world: unchanged
  values.members = false;
  EXPECT_EQ(ops.Int("GetStatValueALimited", {0}), 20);  // cap / 10 with the flag byte 0
  // The value 99 lies below its limit of 200 and is returned unchanged.
  EXPECT_EQ(ops.Int("GetStatValueALimited", {1}), 99);  // cap 200
  EXPECT_EQ(ops.Int("GetStatValueBLimited", {0}), 20);
  // A cap of -1 lifts the limit, so 99 comes back even outside a members world.
  values.stats[0].detailCap1 = -1;
  EXPECT_EQ(ops.Int("GetStatValueALimited", {0}), 99);
  EXPECT_EQ(ops.Run("GetStatValueA", {2}), ScriptStatus::Error);
}

TEST(ClientOperationsTest, EventCharacterAndClientValues) {
  Ops ops;
  Values values;
  ops.context.clientValues = &values;
  // No character bound, or one of another kind: a script error.
  EXPECT_EQ(ops.Run("GetEventNpcValue3864", {}), ScriptStatus::Error);
  // An entity of kind 2 gives no character fields, so having something bound is not enough.
  ops.State().eventEntity = std::make_shared<Entity>(2);
  EXPECT_EQ(ops.Run("GetEventNpcValue3864", {}), ScriptStatus::Error);
  auto npc = std::make_shared<Entity>(1);
  npc->npc.value3864 = 5;
  npc->npc.value4096 = 6;
  npc->npc.hasDefinition = true;
  npc->npc.definitionByte = 200;
  npc->npc.first[5] = 50;
  npc->npc.second[5] = 60;
  npc->npc.name = String("Guide");
  ops.State().eventEntity = npc;
  EXPECT_EQ(ops.Int("GetEventNpcValue3864", {}), 5);
  EXPECT_EQ(ops.Int("GetEventNpcValue4096", {}), 6);
  EXPECT_EQ(ops.Int("HasEventNpcDefinition", {}), 1);
  EXPECT_EQ(ops.Int("GetEventNpcDefinitionByte", {}), 200);
  EXPECT_EQ(ops.Ints("GetEventNpcPair", {5}), (std::vector<int32_t>{50, 60}));
  // Index 5 is the last one of the pair arrays; 6 must fail before it is read.
  EXPECT_EQ(ops.Run("GetEventNpcPair", {6}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("GetEventNpcName", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Guide"}));

  EXPECT_EQ(ops.Int("GetLocalPlayerIndex", {}), 2047);
  EXPECT_EQ(ops.Int("GetLoginBlockValue", {}), 77);
  values.clipboard = "copied";
  EXPECT_EQ(ops.Run("GetClipboardText", {}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"copied"}));
  // The menu option setting refuses negative values.
  EXPECT_EQ(ops.Run("SetMenuOptionSetting", {3}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Run("SetMenuOptionSetting", {-1}), ScriptStatus::Error);
  // Still 3: the refused -1 was not stored. The input setting below, in contrast, accepts a
  // negative value.
  EXPECT_EQ(ops.Int("GetMenuOptionSetting", {}), 3);
  EXPECT_EQ(ops.Run("SetInputSetting", {-2}), ScriptStatus::Continue);
  EXPECT_EQ(values.inputSetting, -2);
  EXPECT_EQ(ops.Run("ClearClientFlagA", {}), ScriptStatus::Continue);
  // Steps of 0 store 1.
  EXPECT_EQ(ops.Run("ConfigureLoadingScreenList", {7, 0, 1}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Run("ConfigureLoadingScreenList", {7, 5, 2}), ScriptStatus::Continue);
  EXPECT_EQ(values.calls, (std::vector<std::string>{"clear flag", "list 7 1 1", "list 7 0 5"}));
  EXPECT_EQ(ops.Run("ConfigureLoadingScreen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), ScriptStatus::Continue);
  EXPECT_EQ(values.loading[0], 1);
  EXPECT_EQ(values.loading[10], 11);
  EXPECT_EQ(ops.State().intStackSize, 0);
}

class MetricFont : public ScriptFont {
 public:
  ScriptFontMetrics Metrics() const override { return ScriptFontMetrics{14, {1, 2, 3, 4}}; }
  int32_t MeasureTextWidth(const StringBase&) const override { return 0; }
  void BreakLines(const StringBase&, int32_t, std::vector<String>&) const override {}
};

class MetricFonts : public ScriptFontSource {
 public:
  // Id 1 is ready, 2 is still loading and others do not exist. The font pointer is set only for
  // Ready and leads to a member of this source, which must outlive its use.
  FontLookup GetFont(int32_t fontId, const ScriptFont*& font) override {
    if (fontId == 2) return FontLookup::Pending;
    if (fontId != 1) return FontLookup::Missing;
    font = &font_;
    return FontLookup::Ready;
  }

 private:
  MetricFont font_;
};

TEST(ClientOperationsTest, FontMetricsInTheirOrder) {
  Ops ops;
  MetricFonts fonts;
  ops.context.fonts = &fonts;
  // The line height comes first, then the four other metrics with the last two ahead of the first
  // two: 1, 2, 3, 4 arrive as 3, 4, 1, 2.
  EXPECT_EQ(ops.Ints("GetFontMetrics", {1}), (std::vector<int32_t>{14, 3, 4, 1, 2}));
  // While the font loads, the instruction suspends and puts its operand back, so the same
  // instruction can run again later as if for the first time.
  EXPECT_EQ(ops.Run("GetFontMetrics", {2}), ScriptStatus::Suspend);
  EXPECT_EQ(ops.State().intStackSize, 1);  // the operand is back for the retry
  // A font that does not exist still leaves five ints, keeping the stack shape the script expects.
  EXPECT_EQ(ops.Ints("GetFontMetrics", {9}), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST(ClientOperationsTest, SortArrayPairInstruction) {
  Ops ops;
  ScriptState& state = ops.State();
  state.localArrays[0].size = 4;
  state.localArrays[0].elements = {3, 1, 2, 0};
  state.localArrays[1].size = 4;
  state.localArrays[1].elements = {30, 10, 20, 0};
  // count, keys, values.
  EXPECT_EQ(ops.Run("SortArrayPairInstruction", {3, 0, 1}), ScriptStatus::Continue);
  EXPECT_EQ(state.localArrays[0].elements, (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(state.localArrays[1].elements, (std::vector<int32_t>{10, 20, 30, 0}));
  // The failures in turn: a count above the size of 4, one array used as both keys and values, and
  // an array that was not set up. A negative count, in the last run, sorts nothing and is no
  // error.
  EXPECT_EQ(ops.Run("SortArrayPairInstruction", {5, 0, 1}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SortArrayPairInstruction", {2, 1, 1}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SortArrayPairInstruction", {2, 0, 5}), ScriptStatus::Error);
  EXPECT_EQ(ops.Run("SortArrayPairInstruction", {INT_MIN, 0, 1}), ScriptStatus::Continue);
}

// --- Hook invocations ---

TEST(ClientOperationsTest, HookInvocationCapture) {
  Ops ops;
  ScriptState& state = ops.State();
  state.PushInt(5);
  state.PushInt(7);
  state.PushString(String("x"));
  // The script id lies below its arguments, and the signature lists the arguments in the order of
  // pushing, so they are taken off from the last character backwards.
  HookInvocation hook = BuildHookInvocation(String("is"), state);
  EXPECT_EQ(hook.scriptId, 5);
  ASSERT_EQ(hook.arguments.Size(), 2);
  EXPECT_EQ(TypedValueAsInt(hook.arguments[0]), 7);
  EXPECT_STREQ(hook.arguments[1].GetString()->CStr(), "x");
  EXPECT_EQ(state.intStackSize, 0);
  EXPECT_EQ(state.stringStackSize, 0);
  // Only the id.
  state.PushInt(9);
  hook = BuildHookInvocation(String(""), state);
  EXPECT_EQ(hook.scriptId, 9);
  EXPECT_EQ(hook.arguments.Size(), 0);
  // Id -1 consumes its arguments and gives the empty hook.
  state.PushInt(-1);
  state.PushLong(8);
  state.PushInt(3);
  // The arguments are popped even though the hook is dropped; leaving them would misalign the
  // stacks for the code that follows.
  hook = BuildHookInvocation(String("li"), state);
  EXPECT_EQ(hook.scriptId, HookInvocation::kNoHook);
  EXPECT_EQ(hook.arguments.Size(), 0);
  EXPECT_EQ(state.intStackSize, 0);
  EXPECT_EQ(state.longStackSize, 0);
  // Seven arguments leave the inline room.
  state.PushInt(4);
  for (int32_t i = 0; i < 7; ++i) state.PushInt(i);
  hook = BuildHookInvocation(String("iiiiiii"), state);
  EXPECT_FALSE(hook.arguments.IsInline());
  ASSERT_EQ(hook.arguments.Size(), 7);
  EXPECT_EQ(TypedValueAsInt(hook.arguments[6]), 6);
  // The arguments no longer fit inside the list object at this size, so the copy checks that the
  // values come along from separate storage too.
  HookInvocation copy = hook;
  EXPECT_EQ(TypedValueAsInt(copy.arguments[3]), 3);
  // More arguments than the stacks hold: a stack fault, nothing sized.
  hook = BuildHookInvocation(String(std::string(3001, 'i')), state);
  EXPECT_TRUE(state.stackFault);
}

TEST(ClientOperationsTest, TriggerListGrowth) {
  TriggerList list;
  EXPECT_TRUE(ExtendTriggerList(list, 3));
  EXPECT_TRUE(list.IsInline());
  EXPECT_EQ(list.Size(), 3);
  list[0] = 7;
  // Growth takes the larger of twice the old size and the size needed. Old entries keep their
  // values, and new ones start as 1.
  EXPECT_TRUE(ExtendTriggerList(list, 2));  // 5 > 4: max(2 x 3, 5) = 6
  EXPECT_FALSE(list.IsInline());
  EXPECT_EQ(list.Capacity(), 6);
  EXPECT_EQ(list[0], 7);
  EXPECT_EQ(list[4], 1);
  EXPECT_TRUE(ExtendTriggerList(list, 10));  // max(10, 15)
  EXPECT_EQ(list.Capacity(), 15);
  EXPECT_FALSE(ExtendTriggerList(list, -1));
  // 15 entries plus the maximum exceed the limit. A refused extension, like the negative one
  // before it, leaves the size as it was.
  EXPECT_FALSE(ExtendTriggerList(list, TriggerList::kMaxTriggers));
  EXPECT_EQ(list.Size(), 15);
}

}  // namespace
}  // namespace hlx::test
