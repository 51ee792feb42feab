// Message templates (kind 27) and pair lists (kind 28): two kinds that share
// archives 24 and 25 and one id space. An id up to 32767 is that file of the
// kind's group (1 for templates, 0 for pair lists) in archive 24; a larger
// id is file (id & 32767) of the same group in archive 25. Definitions whose
// own id is above 32768 shift the 16-bit ids they hold by 32768.
//
// A template is text parts split at runs of "<" (a value stands between two
// parts) and typed parameters, each with the extra values its type carries.
// The kind-27 provider counts the templates of both archives and keeps the
// message-template index (id, the parts joined with "...", flag 4) that the
// manager fills while it runs. Definitions are read-only once published;
// the index and counts are main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/text/String.h"
#include "definitions/Definition.h"
#include "definitions/stores/DefinitionProvider.h"

namespace hlx {

inline constexpr int32_t kSecondArchiveIdBase = 32768;

// Extra 16-bit values a template parameter of a value type carries; -1 for a
// type outside the 17 a template may name.
int32_t TemplateParamExtraValues(int32_t type);
// Bytes a server packet sends for a template parameter of a value type (0:
// the type is not sent by the server, or lies outside the 17).
int32_t TemplateParamServerWidth(int32_t type);

class MessageTemplateDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 0;  // heap

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;

  std::vector<std::string> textParts;
  std::vector<int32_t> paramTypes;
  std::vector<std::vector<int32_t>> paramExtras;
  std::vector<int32_t> references;
  bool flag4 = true;
};

struct IdCode {
  int32_t id = 0;
  uint8_t code = 0;
};

class PairListDefinition final : public Definition {
 public:
  static constexpr int32_t kPoolSlots = 0;  // heap

  using Definition::Definition;
  const AssetStatus& DecodeOpcode(ByteBuffer& buffer, uint8_t opcode) override;
  void PostDecode() override;

  std::string name;
  std::vector<IdCode> firstList;
  std::vector<IdCode> secondList;
  bool flag4 = false;
};

// The split of the two kinds: archive 24 or 25 by id, the group fixed.
template <typename T>
class TwoArchiveProvider : public TypedDefinitionProvider<T> {
 public:
  TwoArchiveProvider(CachePolicy policy, CacheManager* cache, const ArchiveInfo* archive,
                     const DefinitionKindKey* key, uint32_t capacity, uint32_t group)
      : TypedDefinitionProvider<T>(policy, cache, archive, key, capacity), group_(group) {
    UpdateCounts();
  }
  const AssetStatus& SplitId(SharedByteArray& output, const ArchiveInfo&, int32_t id, const PriorityLevel& level,
                             bool urgent) override;
  // Fills a count still 0 from its archive once that archive is ready.
  void UpdateCounts();
  uint32_t FirstCount() const { return firstCount_; }
  uint32_t SecondCount() const { return secondCount_; }

 private:
  uint32_t group_;
  uint32_t firstCount_ = 0;   // files of the group in archive 24
  uint32_t secondCount_ = 0;  // in archive 25
};

using PairListDefinitionProvider = TwoArchiveProvider<PairListDefinition>;

class MessageTemplateDefinitionProvider final : public TwoArchiveProvider<MessageTemplateDefinition> {
 public:
  struct IndexEntry {
    int32_t id = 0;
    std::string text;
    bool flag = false;
  };
  static constexpr uint32_t kIndexStepLimit = 1000;

  using TwoArchiveProvider::TwoArchiveProvider;
  // One step of the index: up to 1000 entries, stopping at the first
  // template that is not available yet.
  void IndexStep();
  const std::vector<IndexEntry>& Index() const { return index_; }
  uint32_t IndexFilled() const { return filled_; }

  // Turns a template parameter's value into its text: (value type, the
  // parameter's extra values, the value's low 32 bits). Installed once by the
  // client's game tick; while empty, values are written in decimal.
  using ValueFormatter = std::function<std::string(int32_t type, const std::vector<int32_t>& extras, int32_t value)>;
  ValueFormatter valueFormatter;

 private:
  std::vector<IndexEntry> index_;
  uint32_t filled_ = 0;
};

}  // namespace hlx
