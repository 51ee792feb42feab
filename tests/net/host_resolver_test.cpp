/*
 * Resolves names and address literals on the resolver's own threads, and pings the loopback
 * address. Lookup does not wait for an answer: it returns false until a record is ready, so a
 * helper polls it for up to 20 seconds per key. A name that cannot be resolved also ends as a
 * resolved record, with its failed flag set, so resolved means finished and not successful.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/HostResolver.h"
#include "net/PingService.h"

namespace hlx {
namespace {

// Asks until the key is resolved (bounded).
bool LookupUntilResolved(HostResolver& resolver, const std::string& key, HostRecord& out) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (resolver.Lookup(key, out)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(HostResolver, ResolvesNamesAndLiteralsAndFailsBadOnesOnItsThreads) {
  struct Case {
    std::string key;
    bool failed;
    uint16_t port;
  };
  // The port is taken from the key. A key without one gives port 0, but a written 0 is refused, as
  // is 70000, which lies above the 16-bit maximum of 65535.
  const Case cases[] = {
      {"localhost", false, 0},
      {"127.0.0.1:43594", false, 43594},
      {"no-such-host.invalid", true, 0},
      {"localhost:70000", true, 0},  // no lookup at all
      {"localhost:0", true, 0},
  };
  std::shared_ptr<HostResolver> resolver = HostResolver::Create();
  for (const Case& c : cases) {
    HostRecord record;
    ASSERT_TRUE(LookupUntilResolved(*resolver, c.key, record)) << c.key;
    EXPECT_EQ(record.failed, c.failed) << c.key;
    EXPECT_TRUE(record.resolved);
    if (c.failed) {
      EXPECT_TRUE(record.addresses.empty()) << c.key;
      continue;
    }
    ASSERT_FALSE(record.addresses.empty()) << c.key;
    EXPECT_EQ(record.ports.size(), record.addresses.size());
    // A name such as localhost may also give an IPv6 address, so one IPv4 loopback entry is
    // enough. Addresses and ports are parallel lists, with the key's port repeated for every
    // address.
    bool loopback = false;
    for (size_t i = 0; i < record.addresses.size(); ++i) {
      const IpAddress& a = record.addresses[i];
      if (a.family == IpAddress::kIpv4 && a == IpAddress::FromIpv4(127, 0, 0, 1)) loopback = true;
      EXPECT_EQ(record.ports[i], c.port) << c.key;
    }
    EXPECT_TRUE(loopback) << c.key;
  }
  EXPECT_GE(resolver->Running(), 1);
  EXPECT_LE(resolver->Running(), HostResolver::kMaxThreads);
  // Stopping joins every thread, also those waiting for work.
  resolver->Stop();
  EXPECT_EQ(resolver->Running(), 0);
  HostRecord late;
  EXPECT_TRUE(resolver->Lookup("localhost", late)) << "what was resolved stays readable";
}

TEST(PingService, EchoToTheLoopbackAnswersWhereTheKernelAllowsIcmp) {
  // Protocol 1 is ICMP. A raw socket needs privilege, while Linux opens a datagram one to a
  // configured range of groups, so the second kind is tried when the first is refused.
  const int raw = ::socket(AF_INET, SOCK_RAW, 1);
  const int datagram = raw < 0 ? ::socket(AF_INET, SOCK_DGRAM, 1) : -1;
  if (raw >= 0) close(raw);
  if (datagram >= 0) close(datagram);
  if (raw < 0 && datagram < 0) {
    GTEST_SKIP() << "ICMP sockets are not permitted here (no raw-socket privilege and "
                    "net.ipv4.ping_group_range excludes this group); run inside `unshare -Urn`";
  }
  const int32_t ms = PingService::Ping(IpAddress::FromIpv4(127, 0, 0, 1), 1000);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
}

}  // namespace
}  // namespace hlx
