#pragma once

// One datagram of a SOCK_SEQPACKET pair together with open descriptors
// (SCM_RIGHTS): how the console hands the template the ends of a new host,
// and how the template hands back the host's process descriptor.

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace host {

// The most descriptors one message carries.
constexpr size_t kMaxPassedDescriptors = 4;

// Sends `bytes` with copies of `fds` (at most kMaxPassedDescriptors), whole
// or not at all; `flags` as send() takes them. False when it was not sent.
bool SendWithDescriptors(int socket, const std::vector<uint8_t>& bytes, const std::vector<int>& fds,
                         int flags);

// What one receive brought: the datagram's bytes and the descriptors that
// came with it, now open in this process (close-on-exec). The caller owns
// those descriptors and closes them.
struct Received {
    // > 0: a datagram; 0: the other end has gone; < 0: nothing now (or an
    // error, errno says which).
    ssize_t size = -1;
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    // The datagram or its descriptors did not fit: what came is not what
    // was sent, and the descriptors that came with it were closed.
    bool truncated = false;
};

// Receives one datagram of at most `capacity` bytes; `flags` as recvmsg()
// takes them (MSG_DONTWAIT to not wait).
Received ReceiveWithDescriptors(int socket, size_t capacity, int flags);

// Closes every descriptor in `fds` and empties it.
void CloseAll(std::vector<int>& fds);

} // namespace host
