// QueryResultList: the list a definition query selected for scripts, with its
// read cursor. The select operations make it refer to a list (the cursor
// goes to 0); the cursor operations walk it. No list counts as an empty
// list, and the cursor is -1 before the first selection.
//
// The list itself belongs to the query cache that built it (the goal lists,
// kept until the client ends); this record only refers to it. One for the
// client, main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct QueryResultList {
  const std::vector<int32_t>* list = nullptr;  // not owned
  int32_t cursor = -1;

  int32_t Length() const { return list != nullptr ? static_cast<int32_t>(list->size()) : 0; }
  void Select(const std::vector<int32_t>* selected) {
    list = selected;
    cursor = 0;
  }
};

}  // namespace hlx
