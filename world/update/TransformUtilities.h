// Matrix4 and SharedVectorArray: small pieces of transform arithmetic and a
// shared array of vectors that the world update, the scene building and the
// camera share.
//
// Matrix4::MultiplyMatrix3 rotates a whole row-major 4 x 4 transform
// (translation row included) by a 3 x 3 matrix, leaving the fourth float of
// every row alone. SharedVectorArray holds a fixed number of vectors in one
// shared object; its count comes from the record that asks for it and is
// never negative. Plain values, no locks: the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"

namespace hlx {

struct Matrix4 {
  // Every row (r0, r1, r2) of t becomes (r0, r1, r2) x m; answers t.
  static Matrix& MultiplyMatrix3(Matrix& t, const Matrix3& m);
};

template <typename T>
class SharedVectorArray {
 public:
  // `count` vectors, all empty; an empty array for a count of 0 or below.
  static SharedRef<SharedVectorArray> Create(int32_t count) {
    auto array = MakeShared<SharedVectorArray>();
    if (count > 0) array->vectors.resize(static_cast<size_t>(count));
    return array;
  }
  // The count is the first int32 of the asking record.
  static SharedRef<SharedVectorArray> Create(const int32_t* record) { return Create(record != nullptr ? *record : 0); }

  std::vector<std::vector<T>> vectors;
};

}  // namespace hlx
