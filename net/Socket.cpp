/*
 * Runs a TCP connection with a receive ring and an optional send buffer. Open allocates the
 * buffers, resolves the address and connects. Receive tops the ring up from the kernel and copies
 * out of it, or passes large reads to ReceiveDirect; Send writes at once or gathers bytes until
 * FlushSendBuffer pushes them. Close drops unread and unsent bytes but keeps the buffers allocated
 * until the next Open or the destructor. The peer is reported to the ping service, whose last
 * answer is cached in the socket.
 */
#include "net/Socket.h"

#include "core/memory/Allocator.h"
#include "net/PeerPing.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hlx {

namespace {

constexpr const char* kReceiveLimitPath = "/proc/sys/net/core/rmem_max";
constexpr const char* kSendLimitPath = "/proc/sys/net/core/wmem_max";

// A size of -1 keeps the kernel's default. A refused size is tried once more at the system limit;
// the outcome of that is ignored, since the socket works with its default buffer too.
void SetKernelBuffer(int fd, int option, int32_t size, const char* limitPath) {
    if (size == -1) {
        return;
    }
    if (setsockopt(fd, SOL_SOCKET, option, &size, sizeof(size)) == 0) {
        return;
    }
    const int32_t fallback = SocketHandle::FallbackBufferSize(size, limitPath);
    if (fallback > 0) {
        setsockopt(fd, SOL_SOCKET, option, &fallback, sizeof(fallback));
    }
}

}  // namespace

// One set of counters shared by all sockets. They are updated with relaxed order because no other
// data is published through them.
SocketStatistics& GetSocketStatistics() {
    static SocketStatistics statistics;
    return statistics;
}

// -- SocketHandle --------------------------------------------------------

SocketHandle::~SocketHandle() {
    Close();
}

// Gives the system limit only when it is below the requested size: with a limit of 200000, a
// request for 500000 gives 200000 and one for 100000 gives -1. An unreadable file or a limit that
// is not positive also gives -1. Being below an int32_t, the limit fits the cast.
int32_t SocketHandle::FallbackBufferSize(int32_t requested, const char* limitPath) {
    FILE* file = std::fopen(limitPath, "r");
    if (file == nullptr) {
        return -1;
    }
    char text[32] = {};
    const size_t length = std::fread(text, 1, sizeof(text) - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const long limit = std::strtol(text, nullptr, 10);
    if (limit > 0 && limit < requested) {
        return static_cast<int32_t>(limit);
    }
    return -1;
}

bool SocketHandle::Connect(const addrinfo* list, uint32_t& error, int32_t receiveSize,
                           int32_t sendSize) {
    if (fd != -1) {
        error = EALREADY;
        return false;
    }
    // Entries are tried in order until one connects, and error keeps the reason of the last
    // attempt. A failing socket call ends the walk at once, while a failing connect moves on to
    // the next entry.
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        error = 0;
        connected = false;
        fd = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd == -1) {
            error = static_cast<uint32_t>(errno);
            return false;
        }
        // Turns off Nagle's algorithm, so small writes are not held back to be merged with later
        // ones.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // The buffer sizes are set before connecting because TCP settles its window scaling during
        // the handshake.
        SetKernelBuffer(fd, SO_RCVBUF, receiveSize, kReceiveLimitPath);
        SetKernelBuffer(fd, SO_SNDBUF, sendSize, kSendLimitPath);
        if (connect(fd, entry->ai_addr, entry->ai_addrlen) == 0) {
            socketType = entry->ai_socktype;
            protocol = entry->ai_protocol;
            // Address, text and port are copied out, since the caller frees the list after this
            // returns.
            peer = IpAddress::FromSocketAddress(entry->ai_addr);
            char text[INET6_ADDRSTRLEN] = {};
            if (entry->ai_family == AF_INET) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
                inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
                port = ntohs(v4->sin_port);
            } else if (entry->ai_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
                inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
                port = ntohs(v6->sin6_port);
            }
            peerText.AssignCString(text);
            connected = true;
            return true;
        }
        // Saved before the close below, which may overwrite errno.
        error = static_cast<uint32_t>(errno);
        ::close(fd);
        fd = -1;
    }
    return false;
}

bool SocketHandle::Close() {
    connected = false;
    peerText.Clear();
    port = 0;
    if (fd == -1) {
        return false;
    }
    // The member is cleared before the descriptor is closed, so a repeated Close finds -1 and
    // cannot close a number the system has since given to another file.
    const int old = fd;
    fd = -1;
    return ::close(old) == 0;
}

// -- Socket --------------------------------------------------------------

Socket::~Socket() {
    handle.Close();
    FreeBuffers();
}

// Sizes and positions are reset along with the pointers: a ringSize of 0 makes Receive return 0,
// and a sendCapacity of 0 makes a buffered Send refuse any bytes.
void Socket::FreeBuffers() {
    Free(ring);
    ring = nullptr;
    ringSize = 0;
    Free(sendBuffer);
    sendBuffer = nullptr;
    sendCapacity = 0;
    sendSize = 0;
    readPos = writePos = buffered = 0;
}

// Leaves lastError and ping alone, so the reason for the close and the last known time can still
// be read.
void Socket::Close() {
    handle.Close();
    buffered = 0;
    readPos = writePos = 0;
    state = kClosed;
    sendSize = 0;
}

bool Socket::Open(const char* address, int64_t ringBytes, int64_t sendBufferBytes,
                  int32_t kernelReceiveSize, int32_t kernelSendSize, bool useSendBuffer) {
    // Opening again must not leak the descriptor or the buffers of the last open.
    handle.Close();
    FreeBuffers();
    state = kConnecting;
    ping = -1;
    lastError = 0;
    bufferedSend = useSendBuffer;
    if (ringBytes >= 0) {
        // The storage is one byte larger than the ring's capacity, and positions wrap at ringSize
        // + 1. A request for 10 bytes allocates 11 and holds at most 10 unread ones.
        ring = static_cast<uint8_t*>(Allocate(static_cast<uint64_t>(ringBytes) + 1));
        ringSize = ring != nullptr ? static_cast<uint64_t>(ringBytes) : 0;
    }
    if (sendBufferBytes > 0) {
        sendBuffer = static_cast<uint8_t*>(Allocate(static_cast<uint64_t>(sendBufferBytes)));
        sendCapacity = sendBuffer != nullptr ? static_cast<uint64_t>(sendBufferBytes) : 0;
    }

    const char* text = address != nullptr ? address : "";
    // Splits at the first colon, so "host:80" gives "host" and "80"; without a colon the port text
    // is empty.
    const char* colon = std::strchr(text, ':');
    const String host = colon != nullptr ? String(text, colon) : String(text);
    const String portText = colon != nullptr ? String(colon + 1) : String();

    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_ADDRCONFIG;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.CStr(), portText.CStr(), &hints, &list) != 0) {
        list = nullptr;
        // AI_ADDRCONFIG ignores loopback addresses: on a host whose only
        // interface is the loopback one, it answers nothing even for
        // 127.0.0.1. Asking again without it reaches such a local server.
        hints.ai_flags = 0;
        if (getaddrinfo(host.CStr(), portText.CStr(), &hints, &list) != 0) {
            list = nullptr;
        }
    }
    if (list != nullptr) {
        const bool ok = handle.Connect(list, lastError, kernelReceiveSize, kernelSendSize);
        freeaddrinfo(list);
        if (ok && handle.fd != -1) {
            state = kConnected;
            std::lock_guard<std::mutex> lock(PingGlobalMutex());
            // The answer is not needed here. The call makes the service queue a first ping, so
            // that a time may be ready when ping is read later. QueryPeerPing requires the lock
            // taken above.
            QueryPeerPing(PeerPingQuery::Register, handle.peer);
            return true;
        }
    }
    // A failed name lookup leaves lastError at 0, while a failed connection leaves its errno
    // there.
    Close();
    return false;
}

uint64_t Socket::Available() {
    if (handle.fd == -1 || !handle.connected) {
        return buffered;
    }
    lastError = 0;
    if (handle.fd == 0) {
        return buffered;
    }
    int readable = 0;
    if (ioctl(handle.fd, FIONREAD, &readable) != 0) {
        lastError = static_cast<uint32_t>(errno);
    }
    if (lastError != 0) {
        Close();
        return 0;
    }
    if (readable == 0 && buffered == 0 && PeerClosed()) {
        // Owners that ask how much there is before they read would otherwise
        // never read the end of the stream and wait on a dead connection.
        Close();
        return 0;
    }
    // Counts the kernel's bytes as well as the ring's, so the sum can exceed ringSize and a single
    // Receive may deliver less.
    return static_cast<uint64_t>(readable) + buffered;
}

bool Socket::PeerHasClosed() {
    if (state != kConnected) {
        return true;
    }
    if (handle.fd == 0 || handle.fd == -1) {
        return false;
    }
    // A zero-byte receive tops the ring up from the kernel without taking
    // anything out of it.
    uint8_t unused = 0;
    Receive(&unused, 0);
    if (state != kConnected) {
        return true;
    }
    int readable = 0;
    if (ioctl(handle.fd, FIONREAD, &readable) != 0 || readable > 0) {
        // Bytes still in the kernel (the ring is full): the stream goes on.
        return false;
    }
    // A true answer here does not close the socket. Bytes left in the ring can still be had by a
    // Receive that asks for no more than the ring holds.
    return PeerClosed();
}

bool Socket::PeerClosed() {
    // The kernel counts no end-of-stream byte, so a peer that has closed
    // looks like a quiet one; a non-blocking peek tells the two apart.
    uint8_t probe;
    const ssize_t got = recv(handle.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) {
        return true;
    }
    // The would-block codes mean a quiet peer and EINTR says nothing about it; other errors count
    // as closed. The socket is left open here, and closing is up to the caller.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        lastError = static_cast<uint32_t>(errno);
        return true;
    }
    return false;
}

// The count must not exceed buffered. A read across the end takes two copies: with storage 11,
// readPos 8 and count 5, three bytes come from offset 8 and two from the start, and readPos
// becomes 2.
uint64_t Socket::TakeFromRing(uint8_t* out, uint64_t count) {
    const uint64_t storage = ringSize + 1;
    const uint64_t first = std::min(count, storage - readPos);
    // With a count of zero the pointers may be null, which memcpy does not allow even for no
    // bytes.
    if (count > 0) {
        std::memcpy(out, ring + readPos, first);
        std::memcpy(out + first, ring, count - first);
    }
    readPos = (readPos + count) % storage;
    buffered -= count;
    if (buffered == 0) {
        // An empty ring starts again at its beginning, so the next fill is one piece.
        readPos = writePos = 0;
    }
    return count;
}

uint64_t Socket::ReceiveDirect(uint8_t* out, uint64_t n) {
    // What the ring holds comes first; the rest goes once from the kernel
    // to its final place.
    uint64_t count = TakeFromRing(out, std::min(n, buffered));
    if (count < n && handle.fd != 0 && handle.fd != -1) {
        int readable = 0;
        if (ioctl(handle.fd, FIONREAD, &readable) == 0) {
            GetSocketStatistics().lastReadable.store(static_cast<uint64_t>(readable), std::memory_order_relaxed);
            if (readable > 0) {
                lastError = 0;
                // Asks for no more than the kernel reported, so the call does not wait for further
                // data; the result may be shorter than n.
                const ssize_t got = recv(handle.fd, out + count, std::min<uint64_t>(readable, n - count), 0);
                if (got <= 0) {
                    if (got < 0) {
                        lastError = static_cast<uint32_t>(errno);
                    }
                    // Bytes already copied from the ring are still returned, and the caller meets
                    // the closed state on its next call.
                    Close();
                } else {
                    count += static_cast<uint64_t>(got);
                }
            } else if (count == 0 && PeerClosed()) {
                Close();
            }
        }
    }
    GetSocketStatistics().bytesReceived.fetch_add(count, std::memory_order_relaxed);
    return count;
}

uint64_t Socket::Receive(void* destination, uint64_t n) {
    SocketStatistics& statistics = GetSocketStatistics();
    statistics.receiveCalls.fetch_add(1, std::memory_order_relaxed);
    if (ring == nullptr || ringSize == 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    // A directReadBytes of 0 turns the direct path off.
    if (directReadBytes != 0 && n >= directReadBytes) {
        return ReceiveDirect(out, n);
    }
    const uint64_t storage = ringSize + 1;
    const uint64_t room = ringSize - buffered;
    // Small reads are served without a system call while the ring is nearly full. With ringSize
    // 1000 and 950 bytes buffered, a read of 20 leaves the kernel alone, because the room of 50 is
    // not above 100; a read of 960 does top up.
    const bool topUp = buffered < n || room > ringSize / 10;
    if (topUp && handle.fd != 0 && handle.fd != -1) {
        int readable = 0;
        if (ioctl(handle.fd, FIONREAD, &readable) == 0) {
            statistics.lastReadable.store(static_cast<uint64_t>(readable), std::memory_order_relaxed);
            if (readable > 0 && room > 0) {
                // Never more than the free room, so unread bytes are never
                // overwritten; the free room is at most two pieces of the ring.
                uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(readable), room);
                if (directReadBytes != 0) {
                    // Leave the bulk to the large reads that follow.
                    want = std::min(want, std::max(n, directReadBytes));
                }
                // The free room may wrap: with storage 11, writePos 9 and want 5, two bytes go to
                // the end and three to the start. Without a wrap only the first piece is passed.
                const uint64_t first = std::min(want, storage - writePos);
                iovec pieces[2] = {{ring + writePos, first}, {ring, want - first}};
                msghdr message = {};
                message.msg_iov = pieces;
                message.msg_iovlen = want > first ? 2 : 1;
                lastError = 0;
                const ssize_t got = recvmsg(handle.fd, &message, 0);
                if (got <= 0) {
                    // -1: an error; 0: the peer closed.
                    if (got < 0) {
                        lastError = static_cast<uint32_t>(errno);
                    }
                    Close();
                    return 0;
                }
                const uint64_t count = static_cast<uint64_t>(got);
                // Advances by what actually arrived, which can be less than was asked for.
                writePos = (writePos + count) % storage;
                buffered += count;
            } else if (readable == 0 && buffered < n && PeerClosed()) {
                Close();
                return 0;
            }
        }
    }
    // May give fewer bytes than requested, even none, so callers have to check the count.
    const uint64_t count = TakeFromRing(out, std::min(n, buffered));
    statistics.bytesReceived.fetch_add(count, std::memory_order_relaxed);
    return count;
}

uint64_t Socket::Send(const void* bytes, uint64_t length) {
    if (state == kClosed) {
        return 0;
    }
    if (!bufferedSend) {
        lastError = 0;
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would end the process by default.
        ssize_t sent = send(handle.fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            lastError = static_cast<uint32_t>(errno);
            sent = 0;
        }
        GetSocketStatistics().bytesSent.fetch_add(static_cast<uint64_t>(sent), std::memory_order_relaxed);
        // A partial send would leave a message cut off in the stream, so the connection is closed
        // and the caller gets the count that went out.
        if (static_cast<uint64_t>(sent) != length) {
            Close();
        }
        return static_cast<uint64_t>(sent);
    }
    // All or nothing: with capacity 100 and 90 bytes waiting, a send of 20 stores nothing and
    // returns 0. The subtraction cannot wrap, as sendSize stays within sendCapacity.
    if (sendCapacity - sendSize < length) {
        return 0;
    }
    if (length > 0) {
        std::memcpy(sendBuffer + sendSize, bytes, length);
    }
    sendSize += length;
    return length;
}

bool Socket::FlushSendBuffer() {
    if (state == kClosed) {
        return false;
    }
    bool ok = true;
    if (sendSize > 0) {
        const auto start = std::chrono::steady_clock::now();
        lastError = 0;
        // A blocking send returns short only when a signal interrupts it; the
        // rest is sent rather than lost.
        uint64_t sent = 0;
        while (sent < sendSize) {
            const ssize_t got = send(handle.fd, sendBuffer + sent, sendSize - sent, MSG_NOSIGNAL);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                lastError = got < 0 ? static_cast<uint32_t>(errno) : 0;
                break;
            }
            sent += static_cast<uint64_t>(got);
        }
        ok = sent == sendSize;
        // The buffer is emptied even after a failure, so a later flush does not send the
        // remainder.
        sendSize = 0;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        SocketStatistics& statistics = GetSocketStatistics();
        statistics.pushes.fetch_add(1, std::memory_order_relaxed);
        // Only complete pushes add to the byte count; the call and its duration are counted either
        // way.
        statistics.bytesSent.fetch_add(ok ? sent : 0, std::memory_order_relaxed);
        statistics.pushMilliseconds.fetch_add(static_cast<uint64_t>(elapsed.count()),
                                              std::memory_order_relaxed);
        if (!ok && lastError != 0) {
            Close();
        }
    }
    // Close clears connected, so after a failed push the cached ping stays as it was. The Lookup
    // query does not create a service when none exists.
    if (handle.connected) {
        std::lock_guard<std::mutex> lock(PingGlobalMutex());
        ping = QueryPeerPing(PeerPingQuery::Lookup, handle.peer);
    }
    return ok;
}

// Unlike a flush, this uses Request, which creates the service if needed. Without a connection it
// returns the last cached time, which Open resets to -1.
int32_t Socket::GetPing() {
    std::lock_guard<std::mutex> lock(PingGlobalMutex());
    if (handle.connected) {
        ping = QueryPeerPing(PeerPingQuery::Request, handle.peer);
    }
    return ping;
}

}  // namespace hlx
