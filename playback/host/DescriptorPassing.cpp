#include "playback/host/DescriptorPassing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr size_t kControlBytes = CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors);

} // namespace

bool SendWithDescriptors(int socket, const std::vector<uint8_t>& bytes, const std::vector<int>& fds,
                         int flags)
{
    if (bytes.empty() || fds.size() > kMaxPassedDescriptors)
        return false;
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[kControlBytes] = {};
    if (!fds.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

Received ReceiveWithDescriptors(int socket, size_t capacity, int flags)
{
    Received received;
    received.bytes.resize(capacity);
    iovec part{received.bytes.data(), received.bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[kControlBytes];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    received.size = got;
    if (got < 0) {
        received.bytes.clear();
        return received;
    }
    received.bytes.resize(static_cast<size_t>(got));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            received.fds.push_back(fd);
        }
    }
    // Descriptors beyond the control buffer were never opened here; a
    // message cut short (MSG_TRUNC) is not the one that was sent.
    if ((message.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0) {
        received.truncated = true;
        CloseAll(received.fds);
    }
    return received;
}

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    fds.clear();
}

} // namespace host
