#include "support/LoopbackPeers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace pxwtest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kPollStepMs = 50;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int BoundPort(int socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A socket of `type` bound to a free port of 127.0.0.1; throws when the
// system has none.
int BindLoopback(int type)
{
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    return fd;
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Waits until `fd` has `events`, the peer stops, or `timeoutMs` passed
// (negative: no limit). True when the events came.
bool WaitFor(int fd, short events, const std::atomic<bool>& stopping, int timeoutMs)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (!stopping) {
        pollfd p{fd, events, 0};
        const int ready = poll(&p, 1, kPollStepMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (timeoutMs >= 0 && Clock::now() > deadline)
            return false;
    }
    return false;
}

bool SendAll(int fd, const char* data, size_t size, const std::atomic<bool>& stopping)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!WaitFor(fd, POLLOUT, stopping, -1))
            return false;
    }
    return true;
}

// Reads what the client sent first (its request), waiting up to 2 s for it.
void ReadRequest(int fd, const std::atomic<bool>& stopping)
{
    if (!WaitFor(fd, POLLIN, stopping, 2000))
        return;
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

bool Sleep(milliseconds duration, const std::atomic<bool>& stopping)
{
    const auto end = Clock::now() + duration;
    while (!stopping && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(10));
    return !stopping;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

} // namespace

// ---- refusing port ----------------------------------------------------------------

RefusingPort::RefusingPort() : m_socket(BindLoopback(SOCK_STREAM)), m_port(BoundPort(m_socket))
{
}

RefusingPort::~RefusingPort()
{
    close(m_socket);
}

// ---- TCP peer ----------------------------------------------------------------------

TcpPeer::TcpPeer(ConnectionHandler handler) : m_handler(std::move(handler))
{
    m_socket = BindLoopback(SOCK_STREAM);
    if (listen(m_socket, 64) != 0) {
        close(m_socket);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = BoundPort(m_socket);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TcpPeer::~TcpPeer()
{
    m_stopping = true;
    m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
    close(m_socket);
}

void TcpPeer::AcceptLoop()
{
    while (WaitFor(m_socket, POLLIN, m_stopping, -1)) {
        const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        ++m_accepted;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, client] {
            m_handler(client, m_stopping);
            close(client);
            ++m_ended;
        });
    }
}

// ---- connection handlers -----------------------------------------------------------------

ConnectionHandler Hang()
{
    return [](int fd, const std::atomic<bool>& stopping) {
        char buffer[4096];
        while (WaitFor(fd, POLLIN, stopping, -1)) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return; // the client gave up
        }
    };
}

ConnectionHandler Garbage()
{
    return [](int fd, const std::atomic<bool>& stopping) {
        ReadRequest(fd, stopping);
        const std::string bytes = RandomBytes(64 * 1024, static_cast<unsigned>(fd));
        SendAll(fd, bytes.data(), bytes.size(), stopping);
    };
}

ConnectionHandler SendThenDrop(std::string data, size_t piece, milliseconds pace)
{
    return [data = std::move(data), piece, pace](int fd, const std::atomic<bool>& stopping) {
        ReadRequest(fd, stopping);
        for (size_t at = 0; at < data.size(); at += piece) {
            if (!SendAll(fd, data.data() + at, std::min(piece, data.size() - at), stopping) ||
                !Sleep(pace, stopping))
                return;
        }
    };
}

ConnectionHandler SlowRtspRelay(int port, milliseconds delay)
{
    return [port, delay](int client, const std::atomic<bool>& stopping) {
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(port);
        if (server < 0 ||
            connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            if (server >= 0)
                close(server);
            return;
        }
        SetNonBlocking(server);
        char buffer[64 * 1024];
        while (!stopping) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(fds, 2, kPollStepMs) < 0 && errno != EINTR)
                break;
            if (fds[0].revents) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN) ||
                    (n > 0 && !SendAll(server, buffer, static_cast<size_t>(n), stopping)))
                    break;
            }
            if (fds[1].revents) {
                const ssize_t n = recv(server, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    break;
                if (n > 0) {
                    if (n >= 5 && std::memcmp(buffer, "RTSP/", 5) == 0 && !Sleep(delay, stopping))
                        break;
                    if (!SendAll(client, buffer, static_cast<size_t>(n), stopping))
                        break;
                }
            }
        }
        close(server);
    };
}

// ---- UDP --------------------------------------------------------------------------------------

UdpGarbageSender::UdpGarbageSender(int port)
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        throw std::runtime_error("no UDP socket");
    m_thread = std::thread([this, port] {
        const sockaddr_in to = Loopback(port);
        unsigned seed = 1;
        while (!m_stopping) {
            const std::string datagram = RandomBytes(1316, seed++);
            sendto(m_socket, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            std::this_thread::sleep_for(milliseconds(5));
        }
    });
}

UdpGarbageSender::~UdpGarbageSender()
{
    m_stopping = true;
    m_thread.join();
    close(m_socket);
}

} // namespace pxwtest
