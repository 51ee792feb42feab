// OrderedTicket and TicketRegistry: changes the server sends in one batch
// become visible together and in batch order, although their assets finish
// loading at different times.
//
// The owner of a change embeds an OrderedTicket, takes it (Acquire) with the
// batch key when the change arrives, marks it done when its assets are
// ready, asks IsReady every tick and, once true, releases it and applies the
// change. The process-wide registry (made by the client's start-up, kept to
// shutdown) holds one TicketGroup per outstanding batch key, in ascending
// key order; without a registry no ticket is issued and every change applies
// at once. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>

namespace hlx {

struct TicketNode {
  int32_t rank = 0;
  bool done = false;
};

struct TicketGroup {
  int32_t key = 0;
  int32_t nextNumber = 1;
  std::map<int32_t, TicketNode> tickets;  // by ticket number
  int64_t count = 0;
  int32_t minRank = 99;
  int32_t lastReleaseTick = 0;
};

class TicketRegistry {
 public:
  // The process-wide registry, or null when the client made none.
  static TicketRegistry* Instance();
  static void SetInstance(TicketRegistry* registry);

  TicketGroup& FindOrAddGroup(int32_t key);
  TicketGroup* FindGroup(int32_t key);
  void RemoveGroup(int32_t key);

  std::list<TicketGroup> groups;  // ascending key
  int32_t currentKey = 0;
  int32_t firstReleaseKey = 0;
};

class OrderedTicket {
 public:
  ~OrderedTicket() { Release(); }

  int32_t Acquire(int32_t batchKey);
  void MarkDone();
  bool IsReady(int32_t tick);
  void Release();

  int32_t rank = 0;
  int32_t number = -1;
  int32_t key = 0;
  bool ready = false;
  bool done = false;
};

}  // namespace hlx
