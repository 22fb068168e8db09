#pragma once

// Peers on 127.0.0.1 that behave like cameras gone wrong, for tests and
// benchmarks. Every peer is a socket served by threads of its own, stopped
// and joined by its destructor; nothing outlives its owner.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pxwtest {

// A TCP port of 127.0.0.1 that refuses every connection: the socket is bound,
// so nobody else takes the port, but it never listens.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return m_port; }

  private:
    int m_socket = -1;
    int m_port = 0;
};

// How a peer treats one accepted connection; runs on a thread of its own.
// `stopping` turns true when the peer goes away: the handler returns soon
// after. The peer closes the socket once the handler returned.
using ConnectionHandler = std::function<void(int socket, const std::atomic<bool>& stopping)>;

// Listens on a free TCP port of 127.0.0.1 and hands every connection to its
// handler.
class TcpPeer {
  public:
    explicit TcpPeer(ConnectionHandler handler);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;
    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }
    // Connections the peer has ended (its handler returned, the socket closed).
    int Ended() const { return m_ended.load(); }

  private:
    void AcceptLoop();

    ConnectionHandler m_handler;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_ended{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections; // guarded by m_mutex
    std::thread m_acceptor;
};

// Accepts, reads whatever comes and never answers.
ConnectionHandler Hang();
// Answers the first request with 64 KiB of random bytes, then hangs up.
ConnectionHandler Garbage();
// Answers the first request with `data`, sent in pieces of `piece` bytes
// every `pace`, then hangs up: a stream that drops mid-way.
ConnectionHandler SendThenDrop(std::string data, size_t piece, std::chrono::milliseconds pace);
// Relays to 127.0.0.1:`port`; each RTSP answer of the server ("RTSP/...")
// reaches the client `delay` late, media data passes at once.
ConnectionHandler SlowRtspRelay(int port, std::chrono::milliseconds delay);

// Sends datagrams of random bytes to 127.0.0.1:`port` until destroyed: a
// transport-stream encoder gone mad.
class UdpGarbageSender {
  public:
    explicit UdpGarbageSender(int port);
    ~UdpGarbageSender();
    UdpGarbageSender(const UdpGarbageSender&) = delete;
    UdpGarbageSender& operator=(const UdpGarbageSender&) = delete;

  private:
    int m_socket = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Accepts connections and never answers.
class SilentServer : public TcpPeer {
  public:
    SilentServer() : TcpPeer(Hang()) {}
};

} // namespace pxwtest
