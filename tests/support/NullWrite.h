// WriteThroughNull: a store through a null pointer that really faults, for
// the tests of the crash handler and of the reports it spools.
#pragma once

namespace hlx::test {

// The sanitizers would stop a null store before it happens; the handler is
// what is under test, so the store must really fault. The pointer itself is
// volatile: a compiler that knew it null could drop the write or trap in its
// place instead of faulting.
__attribute__((no_sanitize("undefined"))) inline void WriteThroughNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace hlx::test
