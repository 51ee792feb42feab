// KeptStore: a bounded list of emptied objects (lists with their room, or
// whole batches of lists) that one user let go of, for the next user to
// take, behind a lock: what a worker lets go of when its job ends, the main
// thread takes for its next request, so that the storage goes round instead
// of back to the heap and out of it again.
//
// The store owns what it keeps; it never holds more than kMax objects, and
// an object offered to a full store stays with its giver (which frees it).
// Callers empty an object before they keep it: the store keeps it as it is.
// Any thread. A store that objects torn down at exit still reach is made on
// first use and never freed (see KeptStore::Leaked).
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace hlx {

template <typename T, size_t kMax>
class KeptStore {
 public:
  KeptStore() { kept_.reserve(kMax); }
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;

  // A store made on first use and never freed, one per Tag.
  template <typename Tag>
  static KeptStore& Leaked() {
    static KeptStore* store = new KeptStore;
    return *store;
  }

  // Moves the object kept last into `into`; false (and `into` untouched)
  // when none is kept.
  bool Take(T& into) {
    std::lock_guard<std::mutex> hold(lock_);
    if (kept_.empty()) return false;
    into = std::move(kept_.back());
    kept_.pop_back();
    return true;
  }

  // Keeps `from` unless kMax objects are kept; true when it took it.
  bool Keep(T&& from) {
    std::lock_guard<std::mutex> hold(lock_);
    if (kept_.size() >= kMax) return false;
    kept_.push_back(std::move(from));
    return true;
  }

  // Moves into `into` the kept object `score` rates highest (of equals the
  // last kept); false (and `into` untouched) when none is kept. For objects
  // whose room differs, such as lists of files of any size.
  template <typename Score>
  bool TakeBest(T& into, Score score) {
    std::lock_guard<std::mutex> hold(lock_);
    if (kept_.empty()) return false;
    size_t best = kept_.size() - 1;
    auto bestScore = score(kept_[best]);
    for (size_t i = best; i-- > 0;) {
      auto rated = score(kept_[i]);
      if (bestScore < rated) {
        best = i;
        bestScore = rated;
      }
    }
    into = std::move(kept_[best]);
    if (best != kept_.size() - 1) kept_[best] = std::move(kept_.back());
    kept_.pop_back();
    return true;
  }

  // Keeps `from`; a full store keeps it instead of the kept object `score`
  // rates lowest, when that one rates lower, and hands that one back in
  // `from`. False when `from` stays as it was.
  template <typename Score>
  bool KeepBest(T& from, Score score) {
    std::lock_guard<std::mutex> hold(lock_);
    if (kept_.size() < kMax) {
      kept_.push_back(std::move(from));
      return true;
    }
    if (kept_.empty()) return false;
    size_t worst = 0;
    auto worstScore = score(kept_[0]);
    for (size_t i = 1; i < kept_.size(); ++i) {
      auto rated = score(kept_[i]);
      if (rated < worstScore) {
        worst = i;
        worstScore = rated;
      }
    }
    if (!(worstScore < score(from))) return false;
    std::swap(from, kept_[worst]);
    return true;
  }

  // Keeps objects `make` makes until kMax are kept.
  template <typename Make>
  void Fill(Make make) {
    std::lock_guard<std::mutex> hold(lock_);
    while (kept_.size() < kMax) kept_.push_back(make());
  }

  size_t Size() {
    std::lock_guard<std::mutex> hold(lock_);
    return kept_.size();
  }

 private:
  std::mutex lock_;
  std::vector<T> kept_;
};

}  // namespace hlx
