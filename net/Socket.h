// Socket and SocketHandle: the buffered TCP transport under every server
// connection (lobby, game and update connections).
//
// A Socket wraps one blocking IPv4 TCP descriptor (SocketHandle) with a
// receive ring that is topped up from the kernel (straight into the ring)
// only when a read needs it or more than a tenth of the ring is free (large
// reads may skip it, SetDirectReadBytes), and an optional send buffer that
// collects outgoing bytes until FlushSendBuffer pushes them in one call. The
// Socket owns its descriptor, its ring and its send buffer (both from
// hlx::Allocate) and frees them on destruction. Any receive error, end of
// stream, failed kernel query or failed send closes the socket for good: the
// owner opens a new one. A Socket is used by one thread at a time; only the
// ping lookups (under PingGlobalMutex) and the process-wide statistics
// (atomics) are shared with other threads.
#pragma once

#include "core/text/String.h"
#include "net/IpAddress.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct addrinfo;

namespace hlx {

// Counters of all sockets of the process, read by the network overlay.
// Atomics: the update connection runs on its own worker thread.
struct SocketStatistics {
    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> receiveCalls{0};
    std::atomic<uint64_t> lastReadable{0};   // last readable count the kernel reported
    std::atomic<uint64_t> bytesSent{0};
    std::atomic<uint64_t> pushes{0};          // FlushSendBuffer calls that sent something
    std::atomic<uint64_t> pushMilliseconds{0};
};

SocketStatistics& GetSocketStatistics();

class SocketHandle {
public:
    SocketHandle() = default;
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle();

    // Tries the addresses in order until one connects. error receives the
    // errno of the last attempt (EALREADY when a descriptor is already open,
    // which is then left alone). Kernel buffer sizes of -1 keep the defaults;
    // a size the kernel refuses is retried at the system limit from
    // /proc/sys/net/core/{r,w}mem_max when that is smaller.
    bool Connect(const addrinfo* list, uint32_t& error, int32_t receiveSize, int32_t sendSize);

    // Always clears the connection fields; true when a descriptor was closed
    // successfully.
    bool Close();

    // The size to retry a refused kernel buffer size with: the decimal value in
    // the file at limitPath when it is above 0 and below requested, else -1.
    static int32_t FallbackBufferSize(int32_t requested, const char* limitPath);

    int32_t fd = -1;
    int32_t socketType = 0;
    int32_t protocol = 0;
    String peerText;        // numeric peer address
    IpAddress peer;
    uint16_t port = 0;      // peer port, host order; 0 when closed
    bool connected = false;
};

class Socket {
public:
    static constexpr uint32_t kClosed = 0;
    static constexpr uint32_t kConnecting = 1;  // only inside Open
    static constexpr uint32_t kConnected = 2;

    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    // Connects to "host:port", blocking. ringSize -1 keeps no ring (nothing
    // can be received); sendBufferSize 0 or -1 keeps no send buffer. Returns
    // whether the socket is connected; on failure LastError holds the error
    // of the last attempt (0 when the host did not resolve).
    bool Open(const char* address, int64_t ringSize, int64_t sendBufferSize,
              int32_t kernelReceiveSize, int32_t kernelSendSize, bool bufferedSend);

    // Bytes readable now: the kernel's count plus the ring's. With nothing
    // left to read and the peer gone, the socket closes (state 0) and 0 is
    // returned, so an owner that asks before it reads sees the end of stream.
    uint64_t Available();

    // Copies up to n bytes; never blocks. Returns the count copied; 0 also
    // when the peer has closed and the ring is empty (the socket closes).
    uint64_t Receive(void* destination, uint64_t n);

    // For owners that read large pieces into their final buffers: a read of
    // at least `bytes` takes the ring's bytes and then reads the rest from
    // the kernel straight into the destination, and smaller reads top the
    // ring up by at most `bytes`, leaving the bulk to those large reads.
    // 0 (the default) keeps every byte going through the ring.
    void SetDirectReadBytes(uint64_t bytes) { directReadBytes = bytes; }

    // Direct mode: one send; a short or failed send closes the socket.
    // Buffered mode: appends the whole block when it fits, else refuses it (0).
    uint64_t Send(const void* bytes, uint64_t length);

    // Pushes the send buffer to the kernel and refreshes the peer's ping.
    // False when the socket is closed or the push failed.
    bool FlushSendBuffer();

    // The peer's round-trip time in milliseconds, -1 when unknown.
    int32_t GetPing();

    // Whether the peer has ended the stream while bytes it sent may still be
    // waiting to be read. What the kernel holds moves into the ring first (as
    // far as the ring has room), so the end of stream behind them shows. The
    // socket stays open: the bytes remain readable. True for a closed socket.
    bool PeerHasClosed();

    // Closes the descriptor and empties both buffers (capacities kept).
    void Close();

    uint32_t State() const { return state; }
    uint32_t LastError() const { return lastError; }
    uint64_t Buffered() const { return buffered; }
    uint64_t SendBufferSize() const { return sendSize; }
    uint64_t SendBufferCapacity() const { return sendCapacity; }
    int32_t Ping() const { return ping; }
    const SocketHandle& Handle() const { return handle; }

private:
    void FreeBuffers();
    // Whether the peer has closed (or the connection failed) although the
    // kernel reports nothing readable.
    bool PeerClosed();
    uint64_t TakeFromRing(uint8_t* out, uint64_t count);
    uint64_t ReceiveDirect(uint8_t* out, uint64_t n);

    uint32_t state = kClosed;
    SocketHandle handle;
    uint8_t* ring = nullptr;        // ringSize + 1 bytes; one byte is never filled
    uint64_t ringSize = 0;
    uint64_t readPos = 0;           // next byte to hand out
    uint64_t writePos = 0;          // next byte to fill
    uint64_t buffered = 0;          // bytes in the ring
    int32_t ping = -1;
    uint8_t* sendBuffer = nullptr;  // sendCapacity bytes, fixed at Open
    uint64_t sendSize = 0;
    uint64_t sendCapacity = 0;
    bool bufferedSend = false;
    uint64_t directReadBytes = 0;   // 0: every read goes through the ring
    uint32_t lastError = 0;
};

}  // namespace hlx
