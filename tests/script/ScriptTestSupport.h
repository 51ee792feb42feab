// Test support for the script machine: scripts built by tools/scriptasm (the
// assembler written from the file format), an in-memory script archive, and
// a machine (opcode table, context, cache, runner) that records its error
// reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptRunner.h"
#include "tests/support/CacheGen.h"

namespace hlx::test {

// "@Name" becomes the opcode number of the operation named Name.
inline std::string ResolveOpcodeNames(const std::string& source) {
  // The text between names is copied unchanged, so "op @PushIntLocal 0" only has its name replaced
  // by a number. A name ends at the first character that is not a letter or digit, and an "@Name"
  // inside a quoted script text is replaced too.
  std::string out;
  std::regex name("@([A-Za-z0-9]+)");
  auto begin = std::sregex_iterator(source.begin(), source.end(), name);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += source.substr(last, static_cast<size_t>(it->position()) - last);
    const int32_t opcode = ScriptOpcodeTable::FindByName((*it)[1].str().c_str());
    // An unknown name ends the whole test process here, before the assembler sees the source.
    if (opcode < 0) std::abort();
    out += std::to_string(opcode);
    last = static_cast<size_t>(it->position() + it->length());
  }
  return out + source.substr(last);
}

// Runs the assembler once over the source; answers script id -> file bytes.
inline std::map<uint32_t, std::vector<uint8_t>> Assemble(const std::string& source) {
  ScratchFolder folder;
  WriteText(folder / "source.asm", ResolveOpcodeNames(source));
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/scriptasm/scriptasm.py " +
                              (folder / "source.asm") + " " + (folder / "out");
  std::map<uint32_t, std::vector<uint8_t>> files;
  // A failed assembler run gives an empty map, so it shows up later as scripts that the source
  // does not hold.
  if (std::system(command.c_str()) != 0) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "out")) {
    // The file name is the script id in decimal, so "out/2" becomes key 2; std::stoul throws on a
    // name that does not begin with a number.
    files[static_cast<uint32_t>(std::stoul(entry.path().filename().string()))] = ReadBytes(entry.path().string());
  }
  return files;
}

// Script files and variable definitions held in memory.
class MemoryScriptSource : public ScriptFileSource {
 public:
  void Add(uint32_t id, const std::vector<uint8_t>& bytes) { files_[id] = ToBuffer(bytes); }
  void AddAll(const std::map<uint32_t, std::vector<uint8_t>>& files) {
    for (const auto& [id, bytes] : files) Add(id, bytes);
  }
  ByteBuffer* GetScriptFile(uint32_t id) override {
    ++fileRequests;
    auto it = files_.find(id);
    // The buffer still belongs to files_. Map nodes do not move, so the pointer stays valid when
    // other ids are added, but adding the same id again assigns over the buffer it points to.
    return it != files_.end() ? &it->second : nullptr;
  }
  std::shared_ptr<const ScriptVariable> FindVariableDefinition(uint32_t domainId, int32_t id) override {
    auto it = variables.find({domainId, id});
    return it != variables.end() ? it->second : nullptr;
  }
  std::shared_ptr<const ScriptVarBit> FindVarBitDefinition(int32_t id) override {
    auto it = varBits.find(id);
    return it != varBits.end() ? it->second : nullptr;
  }
  std::shared_ptr<ScriptVariable> DefineVariable(uint32_t domainId, int32_t id, ScriptValueType type) {
    auto variable = std::make_shared<ScriptVariable>();
    variable->id = id;
    variable->domainId = domainId;
    variable->type = type;
    if (type == ScriptValueType::Int) variable->defaultValue.SetInt(0);
    if (type == ScriptValueType::Long) variable->defaultValue.SetInt64(0);
    if (type == ScriptValueType::String) variable->defaultValue.SetString(String());
    // The map and the caller share one object, so a test can still change the definition after
    // this call. Defining the same pair again replaces the entry, while earlier holders keep the
    // old object.
    variables[{domainId, id}] = variable;
    return variable;
  }
  std::shared_ptr<ScriptVarBit> DefineVarBit(int32_t id, std::shared_ptr<const ScriptVariable> base, int32_t low,
                                             int32_t high) {
    auto bits = std::make_shared<ScriptVarBit>();
    bits->id = id;
    bits->base = std::move(base);
    // Both ends belong to the field: low 4 and high 5 make two bits, where the value 2 is stored
    // as 32.
    bits->lowBit = low;
    bits->highBit = high;
    varBits[id] = bits;
    return bits;
  }

  std::map<std::pair<uint32_t, int32_t>, std::shared_ptr<const ScriptVariable>> variables;
  std::map<int32_t, std::shared_ptr<const ScriptVarBit>> varBits;
  int32_t fileRequests = 0;

 private:
  std::map<uint32_t, ByteBuffer> files_;
};

class RecordingSink : public ScriptReportSink {
 public:
  void ReportScriptError(const char* text, const NativeCallStack* stack) override {
    texts.emplace_back(text);
    // One entry is added for each text, so the same index in texts and stacks belongs to one
    // report; -1 keeps a missing stack apart from a stack of zero frames.
    stacks.push_back(stack != nullptr ? stack->frameCount : -1);
  }
  void ReportScriptCrash(const char* text, const CrashReport&) override { crashes.emplace_back(text); }
  std::vector<std::string> texts;
  std::vector<int32_t> stacks;  // frame counts, -1 without a stack
  std::vector<std::string> crashes;
};

// The player's store: a plain domain that drops bit values that do not fit.
class PlayerDomain : public VariableDomain {
 public:
  bool IgnoresBadBitWrites() const override { return true; }
};

// Members are built in the order they are declared, so source, table and context must stay above
// cache and runner, whose constructors take them. The context then points at members of this
// object, so a copy would still point into the first one.
struct Machine {
  Machine() : cache(source), runner(context, table) {
    RegisterMachineOperations(table);
    context.scriptCache = &cache;
    context.reports = &sink;
    context.playerVariables = &player;
    context.clientVariables = &client;
  }
  // Adds the assembled scripts to the archive.
  void Load(const std::string& asmSource) { source.AddAll(Assemble(asmSource)); }
  // Gets, acquires and runs a script; answers how the run ended.
  ScriptStatus Run(uint32_t id, uint32_t limit = ScriptRunner::kHookLimit) {
    std::shared_ptr<const Script> script;
    // Error also covers a script that did not load or got no state, so the status alone does not
    // tell these from a run that failed. In both cases lastState keeps its earlier value.
    if (cache.GetScript(id, script) != ScriptLoad::Ready) return ScriptStatus::Error;
    ScriptState* state = runner.AcquireState(script);
    if (state == nullptr) return ScriptStatus::Error;
    lastState = state;
    runner.RunScript(script, limit, *state);
    return runner.LastStatus();
  }
  std::string LastReport() const { return sink.texts.empty() ? std::string() : sink.texts.back(); }

  MemoryScriptSource source;
  ScriptOpcodeTable table;
  ScriptContext context;
  RecordingSink sink;
  PlayerDomain player;
  VariableDomain client;
  ScriptCache cache;
  ScriptRunner runner;
  ScriptState* lastState = nullptr;
};

}  // namespace hlx::test
