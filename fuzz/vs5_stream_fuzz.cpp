// Feeds arbitrary bytes to the update link as the server's answer to three
// requests (the master index, a group with its trailer, a group whose reply
// keeps room for a message header), over a real loopback connection, the
// server's side ending the stream after them. Whatever the bytes, the link
// stops at a protocol error or the stream's end, a completed reply is no
// longer than a container may be, and every request is answered, dropped or
// still queued.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cache/Vs5Connection.h"
#include "net/Socket.h"

namespace {

// A listening socket on 127.0.0.1, made once; its port in `port`.
int Listener(uint16_t& port) {
  static uint16_t bound = 0;
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(s);
      return -1;
    }
    bound = ntohs(address.sin_port);
    return s;
  }();
  port = bound;
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t port = 0;
  const int listener = Listener(port);
  if (listener < 0) return 0;
  auto socket = std::make_shared<hlx::Socket>();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  if (!socket->Open(address.c_str(), 65536, 10240, -1, -1, true)) return 0;
  const int server = ::accept(listener, nullptr, nullptr);
  if (server < 0) return 0;

  int32_t answered = 0;
  int32_t dropped = 0;
  const hlx::Vs5ResponseCallback done = [&](int32_t, int32_t, hlx::Vs5Buffer& response, hlx::ByteBuffer&, bool) {
    ++answered;
    if (response && response->Capacity() > static_cast<uint64_t>(hlx::kVs5MaxContainerBytes) + 16) std::abort();
  };
  const hlx::Vs5DropCallback drop = [&](int32_t, int32_t, hlx::ByteBuffer&, bool) { ++dropped; };
  hlx::Vs5Link link;
  link.Enqueue(hlx::kVs5MasterArchive, hlx::kVs5MasterArchive, 0, true, done, drop, hlx::ByteBuffer(), 0);
  link.Enqueue(2, 10, hlx::kVs5GroupTrailer, false, done, drop, hlx::ByteBuffer(), 1);
  link.Enqueue(5, 70000, hlx::kVs5GroupTrailer, false, done, drop, hlx::ByteBuffer(), 2, 8);
  link.Attach(socket, 1000);
  bool protocolError = false;
  link.Update(1000, protocolError);  // sends the requests

  for (size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(server, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::close(server);
  for (int64_t step = 0; step < 16 && !protocolError; ++step) {
    if (!link.Update(1001 + step, protocolError) && !link.StoppedAtCap()) break;
    if (socket->State() == hlx::Socket::kClosed) break;
  }
  if (!protocolError) link.OnServerClose();
  const int32_t queued = static_cast<int32_t>(link.UrgentCount() + link.NormalCount());
  if (answered + dropped + queued != 3) std::abort();
  link.DropAll();
  return 0;
}
