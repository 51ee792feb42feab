// RequestList: equality of two lists of shared references to request records,
// which the asset sets and the entity code use to tell a new list from the
// one in use. Records are compared by value (operator== of the record), not
// by object: lists decoded separately hold records of their own.
//
// Equal when the counts are equal and, index by index, both references are
// empty or both are set and their records are equal; the comparison stops at
// the first difference. Two empty lists are equal. Reads only; any thread
// that may read both lists.
#pragma once

#include <cstddef>

namespace hlx {

struct RequestList {
  template <class List>
  static bool Equals(const List& a, const List& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const auto* x = a[i].get();
      const auto* y = b[i].get();
      if (x == y) continue;
      if (x == nullptr || y == nullptr || !(*x == *y)) return false;
    }
    return true;
  }
};

}  // namespace hlx
