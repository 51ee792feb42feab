// AllocationStacks: the call stacks of the allocations a CountingAllocator
// counts, kept in storage reserved beforehand (recording one allocates
// nothing), then grouped by stack and printed most frequent first with
// llvm-symbolizer, so that a benchmark's allocation count names where the
// allocations come from. Opt-in: HLX_BENCH_ALLOCATION_STACKS=<stacks to print>.
#pragma once

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace hlx {

class AllocationStacks {
 public:
  static constexpr int kFrames = 28;
  struct Sample {
    void* frames[kFrames];
    int depth = 0;
  };

  explicit AllocationStacks(size_t capacity) {
    samples_.reserve(capacity);
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder before anything is recorded
  }
  // Called from the allocator: records the caller's stack while room is left.
  void Record() {
    if (samples_.size() >= samples_.capacity()) return;
    samples_.emplace_back();
    Sample& s = samples_.back();
    s.depth = backtrace(s.frames, kFrames);
  }
  // Prints the `top` most frequent stacks, each frame symbolized.
  void Print(int top, double perFrames) const {
    std::map<std::vector<void*>, int64_t> counts;
    // Only the recorder's own frame is left out: operator new reaches the
    // counter by a tail call, so the frame after it can be the allocating
    // function itself.
    for (const Sample& s : samples_) counts[std::vector<void*>(s.frames + std::min(1, s.depth), s.frames + s.depth)]++;
    std::vector<std::pair<int64_t, const std::vector<void*>*>> order;
    for (const auto& [stack, n] : counts) order.emplace_back(n, &stack);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("allocation stacks: %zu recorded, %zu distinct\n", samples_.size(), order.size());
    for (int i = 0; i < top && i < static_cast<int>(order.size()); ++i) {
      std::printf("---- %.2f a frame (%lld)\n", static_cast<double>(order[i].first) / perFrames,
                  static_cast<long long>(order[i].first));
      std::string lines;
      int shown = 0;
      for (void* pc : *order[i].second) {
        Dl_info info{};
        if (dladdr(pc, &info) == 0 || info.dli_fname == nullptr) continue;
        char line[512];
        std::snprintf(line, sizeof line, "%s 0x%lx\\n", info.dli_fname,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pc) -
                                                 reinterpret_cast<uintptr_t>(info.dli_fbase) - 1));
        lines += line;
        if (++shown >= 16) break;
      }
      const std::string command = "printf '" + lines +
                                  "' | llvm-symbolizer --no-inlines -C -f | paste - - - | "
                                  "awk -F'\\t' '{print \"  \" substr($1,1,110) \"  \" $2}'";
      std::fflush(stdout);
      if (std::system(command.c_str()) != 0) std::printf("  (llvm-symbolizer failed)\n");
    }
    std::fflush(stdout);
  }

 private:
  std::vector<Sample> samples_;
};

}  // namespace hlx
