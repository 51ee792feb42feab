// SharedRef and WeakRef: shared ownership through a counted block.
//
// A SharedRef is two words: the counted block (null when empty) and the object.
// The block carries a use count and a weak count (32-bit, atomic) and two
// operations: Dispose destroys the object when the use count reaches 0 (which
// then drops the weak count the strong owners hold together), Destroy gives
// the block back when the weak count reaches 0. Where block and object live
// is the block's business: MakeShared puts both in one heap allocation, the
// fixed pools put both in a pool slot. References may be taken and released
// on any thread; a single SharedRef object is not itself locked.
#pragma once

#include "core/memory/Allocator.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace hlx {

class SharedControlBlock {
 public:
  virtual ~SharedControlBlock() = default;
  // Destroys the object. Answers false when it handed the object's
  // destruction to another thread together with the weak count the use
  // references hold, which that thread drops once it is done.
  virtual bool Dispose() = 0;
  virtual void Destroy() = 0;  // give the block (and whatever shares its storage) back

  void AddRef() { useCount.fetch_add(1, std::memory_order_relaxed); }
  // Takes a use reference unless the object is already gone.
  bool TryAddRef() {
    int32_t n = useCount.load(std::memory_order_relaxed);
    while (n != 0) {
      if (useCount.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  void Release() {
    if (useCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      if (!Dispose()) return;
      // With no weak reference left besides the strong owners' own, no
      // other thread can reach the block any more: it goes without a
      // second locked instruction on its line.
      if (weakCount.load(std::memory_order_acquire) == 1) {
        Destroy();
      } else {
        ReleaseWeak();
      }
    }
  }
  void AddWeak() { weakCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseWeak() {
    if (weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
  }

  std::atomic<int32_t> useCount{1};
  std::atomic<int32_t> weakCount{1};  // weak references, plus one for all use references together
};

template <typename T>
class WeakRef;

template <typename T>
class SharedRef {
 public:
  SharedRef() = default;
  SharedRef(std::nullptr_t) {}
  SharedRef(const SharedRef& other) : block_(other.block_), object_(other.object_) {
    if (block_ != nullptr) block_->AddRef();
  }
  SharedRef(SharedRef&& other) noexcept : block_(other.block_), object_(other.object_) {
    other.block_ = nullptr;
    other.object_ = nullptr;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedRef(const SharedRef<U>& other) : block_(other.block()), object_(other.get()) {
    if (block_ != nullptr) block_->AddRef();
  }
  // Takes the other's reference over, as the move of the same type does:
  // a reference handed on as its base type (a job returned as an AssetJob,
  // a recipe stored as an AssetObject) changes no count.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SharedRef(SharedRef<U>&& other) noexcept : block_(other.block()), object_(other.get()) {
    other.Detach();
  }
  ~SharedRef() {
    if (block_ != nullptr) block_->Release();
  }

  // Takes over one use reference already counted in `block`.
  static SharedRef Adopt(SharedControlBlock* block, T* object) {
    SharedRef ref;
    ref.block_ = block;
    ref.object_ = object;
    return ref;
  }

  // Takes the other's reference before dropping its own, so assigning a
  // reference to itself (or to one that keeps the same object) is safe.
  SharedRef& Assign(const SharedRef& other) {
    SharedControlBlock* old = block_;
    if (other.block_ != nullptr) other.block_->AddRef();
    block_ = other.block_;
    object_ = other.object_;
    if (old != nullptr) old->Release();
    return *this;
  }
  SharedRef& operator=(const SharedRef& other) { return Assign(other); }
  SharedRef& operator=(SharedRef&& other) noexcept {
    if (this != &other) {
      SharedControlBlock* old = block_;
      block_ = other.block_;
      object_ = other.object_;
      other.block_ = nullptr;
      other.object_ = nullptr;
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  void Reset() {
    SharedControlBlock* old = block_;
    block_ = nullptr;
    object_ = nullptr;
    if (old != nullptr) old->Release();
  }

  // A second reference to the same object. While the calling thread holds
  // the only one and no weak reference exists, no other thread can reach the
  // counts: the second reference is then a plain store, not a locked
  // increment, which would wait for every store before it (a new pooled
  // object's counts share a line that may still be on its way from the
  // core that let go of the last object in its slot).
  SharedRef Share() const {
    if (block_ == nullptr) return SharedRef();
    if (block_->useCount.load(std::memory_order_acquire) == 1 &&
        block_->weakCount.load(std::memory_order_acquire) == 1) {
      block_->useCount.store(2, std::memory_order_relaxed);
    } else {
      block_->AddRef();
    }
    return Adopt(block_, object_);
  }

  // Forgets the reference without releasing it: the caller has taken it over.
  void Detach() {
    block_ = nullptr;
    object_ = nullptr;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  SharedControlBlock* block() const { return block_; }
  int32_t UseCount() const { return block_ != nullptr ? block_->useCount.load(std::memory_order_relaxed) : 0; }

  friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.object_ == b.object_; }

 private:
  SharedControlBlock* block_ = nullptr;
  T* object_ = nullptr;
};

// The same object seen as a T, sharing the reference's count; empty when
// the object is not a T.
template <typename T, typename U>
SharedRef<T> DynamicRefCast(const SharedRef<U>& ref) {
  T* object = dynamic_cast<T*>(ref.get());
  if (object == nullptr) return SharedRef<T>();
  if (ref.block() != nullptr) ref.block()->AddRef();
  return SharedRef<T>::Adopt(ref.block(), object);
}

template <typename T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(const SharedRef<T>& ref) : block_(ref.block()), object_(ref.get()) {
    if (block_ != nullptr) block_->AddWeak();
  }
  WeakRef(const WeakRef& other) : block_(other.block_), object_(other.object_) {
    if (block_ != nullptr) block_->AddWeak();
  }
  WeakRef& operator=(const WeakRef& other) {
    WeakRef copy(other);
    std::swap(block_, copy.block_);
    std::swap(object_, copy.object_);
    return *this;
  }
  ~WeakRef() {
    if (block_ != nullptr) block_->ReleaseWeak();
  }

  // A use reference to the object, or an empty one when it is gone.
  SharedRef<T> Lock() const {
    if (block_ == nullptr || !block_->TryAddRef()) return SharedRef<T>();
    return SharedRef<T>::Adopt(block_, object_);
  }
  bool Expired() const { return block_ == nullptr || block_->useCount.load(std::memory_order_relaxed) == 0; }

 private:
  SharedControlBlock* block_ = nullptr;
  T* object_ = nullptr;
};

// Objects that keep a weak reference to themselves derive from this; the
// code that creates their first SharedRef (MakeShared, the fixed pools) sets it.
template <typename T>
class SharedFromThis {
 public:
  SharedRef<T> SharedThis() const { return self_.Lock(); }
  void SetSelf(const SharedRef<T>& self) { self_ = WeakRef<T>(self); }

 private:
  WeakRef<T> self_;
};

template <typename T, typename U>
void SetSharedSelf(const SharedRef<U>& ref) {
  if constexpr (std::is_base_of_v<SharedFromThis<T>, T>) ref.get()->SharedFromThis<T>::SetSelf(SharedRef<T>(ref));
}

namespace detail {

// Block and object in one heap allocation, given back with Free.
template <typename T>
class HeapSharedBlock final : public SharedControlBlock {
 public:
  template <typename... Args>
  explicit HeapSharedBlock(Args&&... args) {
    new (&storage_) T(std::forward<Args>(args)...);
  }
  T* object() { return std::launder(reinterpret_cast<T*>(&storage_)); }
  bool Dispose() override {
    object()->~T();
    return true;
  }
  void Destroy() override {
    this->~HeapSharedBlock();
    Free(this);
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace detail

// A new object in one heap block with its counts; empty when out of memory.
template <typename T, typename... Args>
SharedRef<T> MakeShared(Args&&... args) {
  using Block = detail::HeapSharedBlock<T>;
  void* memory = AllocateAligned(sizeof(Block), alignof(Block) < 16 ? 16 : alignof(Block));
  if (memory == nullptr) return SharedRef<T>();
  auto* block = new (memory) Block(std::forward<Args>(args)...);
  SharedRef<T> ref = SharedRef<T>::Adopt(block, block->object());
  SetSharedSelf<T>(ref);
  return ref;
}

}  // namespace hlx
