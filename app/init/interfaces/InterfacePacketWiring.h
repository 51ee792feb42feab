// Owns: nothing; held by the interface runtime.
// Binds: itself as the game state's interface host and the interface manager's change log; undone on destruction.
// Order: made by the interface runtime's creation (client init step 11).
//
// InterfacePacketWiring: the interface runtime as the protocol's component,
// sub-interface and option-slot packets reach it, and the protocol's change
// marks as the interface tree pass's change-log hooks read them.
//
// Made by the interface runtime's creation step, which hands it to the game
// state (interfaceHost) and the interface manager (its change log); its
// destructor takes both back. It is given the parts of the application it
// reads (the game protocol, the sign-in session, the subsystems and the
// client members' slot) and the runtime, which outlive it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "interface/ChangeLogView.h"
#include "protocol/InterfacePacketHost.h"

namespace hlx {

class InterfaceRuntime;
struct ChangeMarks;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientSignInSession;
struct TickSubsystems;

class InterfacePacketWiring final : public InterfacePacketHost, public ChangeLogView {
 public:
  InterfacePacketWiring(const ClientGameProtocol& protocol, const ClientSignInSession& session,
                        const TickSubsystems& subsystems, const std::unique_ptr<ClientMembers>& members,
                        InterfaceRuntime& runtime);
  ~InterfacePacketWiring() override;
  InterfacePacketWiring(const InterfacePacketWiring&) = delete;
  InterfacePacketWiring& operator=(const InterfacePacketWiring&) = delete;

  // InterfacePacketHost
  InterfaceManager* Interfaces() override;
  MiniMenu* Menu() override;
  bool LocalPlayerIndex(int32_t& index) override;
  bool ItemView(int32_t item, ItemViewValues& out) override;
  bool TargetExists(const SubInterfaceTarget& target) override;
  // The target's deferred trigger operation joins the hook scripts' per-tick list.
  void StartTargetTrigger(const SharedRef<SubInterface>& opened, const SubInterfaceTarget& target,
                          int32_t interfaceId) override;
  uint64_t NowMs() override;

  // ChangeLogView over the protocol's change marks; held while a server
  // packet waits to be offered again.
  bool Held() const override;
  uint32_t GlobalStamp() const override;
  uint32_t RingCounter(int32_t ring) const override;
  int32_t RingId(int32_t ring, uint32_t position) const override;
  uint32_t SlotStamp(int32_t slot) const override;

 private:
  const ChangeMarks* Marks() const;

  const ClientGameProtocol& protocol_;
  const ClientSignInSession& session_;
  const TickSubsystems& subsystems_;
  const std::unique_ptr<ClientMembers>& members_;
  InterfaceRuntime& runtime_;
};

// The change marks' global stamp follows the game tick (never 0, so a stamp
// hook never takes a slot that was never stamped for a change).
void AdvanceChangeMarks(ChangeMarks& marks, uint32_t ticks);

}  // namespace hlx
