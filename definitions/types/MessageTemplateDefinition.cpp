/*
 * Decodes message templates and pair lists, and serves both kinds from two archives that share one
 * id space. The provider's SplitId maps an id to an archive and file, and PostDecode moves the ids
 * held by definitions from the second archive into the same space. UpdateCounts learns how many
 * files each archive holds, and IndexStep uses those counts to walk all templates in order, a
 * limited number per call. A count of 0 means not known yet, so both methods can be called
 * repeatedly until the archives are available.
 */
#include "definitions/types/MessageTemplateDefinition.h"

#include "cache/ArchiveSet.h"
#include "core/text/TextJoin.h"

namespace hlx {

namespace {
constexpr uint32_t kFirstArchive = 24;
constexpr uint32_t kSecondArchive = 25;

std::string ReadText(ByteBuffer& buffer) {
  String text;
  buffer.ReadGameString(text);
  return std::string(text.View());
}

// Parts between runs of '<'; an empty part before a leading and after a trailing run.
std::vector<std::string> SplitParts(const std::string& text) {
  std::vector<std::string> parts;
  parts.reserve(4);
  std::string current;
  bool inPart = false;
  // Runs collapse: "a<<b" gives "a" and "b". "<x<" gives "", "x", "", a lone "<" gives two empty
  // parts, and an empty text gives none.
  for (char c : text) {
    if (c == '<') {
      if (inPart) parts.push_back(std::move(current));
      // Needed after the move too, which leaves the string's content unspecified.
      current.clear();
      inPart = false;
    } else {
      current += c;
      inPart = true;
    }
  }
  if (inPart) parts.push_back(std::move(current));
  if (!text.empty() && text.back() == '<') parts.emplace_back();
  if (!text.empty() && text.front() == '<') parts.insert(parts.begin(), std::string());
  return parts;
}

void ReadPairs(ByteBuffer& buffer, std::vector<IdCode>& list) {
  const uint8_t n = buffer.ReadUInt8();
  // A pair takes three bytes. Too large a count fails the buffer and leaves the list as it was.
  if (buffer.Remaining() < uint64_t{n} * 3) {
    buffer.MarkFailed();
    return;
  }
  list.assign(n, IdCode());
  for (IdCode& pair : list) {
    pair.id = buffer.ReadUInt16();
    pair.code = buffer.ReadUInt8();
  }
}
}  // namespace

int32_t TemplateParamExtraValues(int32_t type) {
  static constexpr int8_t kExtras[17] = {1, 0, 0, 0, 1, 0, 2, 1, 1, 1, 0, 2, 0, 0, 1, 0, 2};
  // 0 is a valid count here, so an unknown type needs -1. Type 6, for example, carries two extra
  // values.
  return type >= 0 && type < 17 ? kExtras[type] : -1;
}

int32_t TemplateParamServerWidth(int32_t type) {
  static constexpr int8_t kWidths[17] = {2, 2, 4, 0, 1, 0, 4, 1, 4, 4, 2, 1, 1, 1, 4, 1, 4};
  return type >= 0 && type < 17 ? kWidths[type] : 0;
}

const AssetStatus& MessageTemplateDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1:
      textParts = SplitParts(ReadText(buffer));
      break;
    case 2: {
      const uint8_t n = buffer.ReadUInt8();
      // Checked before sizing, at two bytes per reference.
      if (buffer.Remaining() < uint64_t{n} * 2) return kAssetFailed;
      references.assign(n, 0);
      for (int32_t& r : references) r = buffer.ReadUInt16();
      break;
    }
    case 3: {
      const uint8_t n = buffer.ReadUInt8();
      paramTypes.assign(n, 0);
      paramExtras.assign(n, {});
      for (uint32_t i = 0; i < n; ++i) {
        paramTypes[i] = buffer.ReadUInt8();
        const int32_t extras = TemplateParamExtraValues(paramTypes[i]);
        // Without a known number of extras the start of the next parameter cannot be found, so
        // decoding stops here.
        if (extras < 0 || buffer.Failed()) return kAssetFailed;  // a type no table row describes
        paramExtras[i].resize(static_cast<size_t>(extras));
        for (int32_t& v : paramExtras[i]) v = buffer.ReadUInt16();
      }
      break;
    }
    case 4:
      flag4 = false;
      break;
    default:
      break;
  }
  return kAssetDone;
}

// Adds in place, so it must run exactly once per definition. In template 32769 a stored reference
// 5 becomes 32773.
void MessageTemplateDefinition::PostDecode() {
  if (Id() <= kSecondArchiveIdBase) return;
  for (int32_t& r : references) r += kSecondArchiveIdBase;
}

const AssetStatus& PairListDefinition::DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) {
  switch (opcode) {
    case 1: name = ReadText(buffer); break;
    case 2: ReadPairs(buffer, firstList); break;
    case 3: ReadPairs(buffer, secondList); break;
    case 4: flag4 = true; break;
    default: break;
  }
  return kAssetDone;
}

// Shifts the ids of both lists and leaves the codes alone; like the template's version, it must
// not run twice.
void PairListDefinition::PostDecode() {
  if (Id() <= kSecondArchiveIdBase) return;
  for (IdCode& pair : secondList) pair.id += kSecondArchiveIdBase;
  for (IdCode& pair : firstList) pair.id += kSecondArchiveIdBase;
}

// Ignores the archive passed in and picks one by id: 5 is file 5 of archive 24, 32770 is file 2 of
// archive 25.
template <typename T>
const AssetStatus& TwoArchiveProvider<T>::SplitId(SharedByteArray& output, const ArchiveInfo&, int32_t id,
                                                  const PriorityLevel& level, bool urgent) {
  CacheManager* cache = this->GetCacheManager();
  if (cache == nullptr) return kAssetFailed;
  const uint32_t u = static_cast<uint32_t>(id);
  const bool second = u > 32767;
  const ArchiveInfo* archive = cache->Archive(static_cast<int32_t>(second ? kSecondArchive : kFirstArchive));
  if (archive == nullptr) return kAssetFailed;
  ArchiveSet set(*cache);
  return set.RequestGroup(output, *archive, static_cast<int32_t>(group_), second ? u & 32767 : u, level, urgent);
}

// Each count is taken from its reference table once and then kept. The constructor calls this too,
// when the archives may not be ready, so a count can stay 0 until a later call.
template <typename T>
void TwoArchiveProvider<T>::UpdateCounts() {
  CacheManager* cache = this->GetCacheManager();
  if (cache == nullptr) return;
  auto countOf = [&](uint32_t archiveId, uint32_t& count) {
    const ArchiveInfo* archive = cache->Archive(static_cast<int32_t>(archiveId));
    if (count != 0 || archive == nullptr || !IsDone(cache->IsArchiveReady(*archive))) return;
    cache->VisitCurrentTable(*archive, [&](const ReferenceTable& table) { count = GroupIdSpan(table, group_); });
  };
  countOf(kFirstArchive, firstCount_);
  countOf(kSecondArchive, secondCount_);
  this->SetCounts(firstCount_, this->IdBound(), this->GroupCount());
}

// The member bodies are in this file, so other files can link only against the instantiations
// named here. A further kind needs its own line.
template class TwoArchiveProvider<PairListDefinition>;
template class TwoArchiveProvider<MessageTemplateDefinition>;

void MessageTemplateDefinitionProvider::IndexStep() {
  const uint32_t first = FirstCount();
  const uint32_t second = SecondCount();
  // While either count is 0 the walk is not considered finished, and the counts are asked for
  // again.
  if (first != 0 && second != 0 && filled_ >= first + second) return;
  UpdateCounts();
  const uint32_t total = FirstCount() + SecondCount();
  if (index_.size() < total) index_.resize(total);
  // Also returns when total is 0, as when there was no cache manager to count with. This has to
  // stay ahead of the unchecked uses of cache below.
  if (filled_ >= total) return;
  CacheManager* cache = GetCacheManager();
  const ArchiveInfo* a24 = cache->Archive(static_cast<int32_t>(kFirstArchive));
  const ArchiveInfo* a25 = cache->Archive(static_cast<int32_t>(kSecondArchive));
  if (a24 == nullptr || a25 == nullptr) return;
  const bool loaded24 = cache->IsArchiveLoaded(*a24);
  const bool loaded25 = cache->IsArchiveLoaded(*a25);
  if (!loaded24 || !loaded25) return;
  for (uint32_t n = 0; n < kIndexStepLimit && filled_ < total; ++n) {
    // Archive 24 fills the first slots and archive 25 follows directly. With 100 files in the
    // first, slot 102 holds id 32770, so a slot number is not an id.
    const int32_t id = filled_ < FirstCount() ? static_cast<int32_t>(filled_)
                                              : static_cast<int32_t>(filled_ - FirstCount()) + kSecondArchiveIdBase;
    DefinitionRef<MessageTemplateDefinition> definition = Lookup(id);
    if (!definition) return;  // tried again at the next step
    IndexEntry& entry = index_[filled_];
    entry.id = definition->Id();
    entry.text = JoinWithEllipsis(definition->textParts);
    entry.flag = definition->flag4;
    // Advanced only after the entry is stored, so a lookup that fails is repeated for the same
    // slot.
    ++filled_;
  }
}

}  // namespace hlx
