#pragma once

// What a stream tells about itself while it is built and while it plays: how
// many pictures reached its renderer (and how many came while nobody could
// see them), and the first thing that went wrong.
// The backend writes it from streaming threads; the user-interface thread
// reads every tile's health together a few times a second, so nothing per
// picture ever crosses to the user-interface thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace media {

// Why a stream does not play.
enum class StreamFault {
    Refused,      // the peer answered and refused the connection
    Unreachable,  // no answer at all, or the network failed
    NotFound,     // the file, path or stream does not exist
    Unauthorised, // the peer wants other credentials
    Unsupported,  // a stream this program cannot decode or show
    TimedOut,     // the peer answered but sent nothing usable in time
    Ended,        // the stream ended (end of stream, connection closed)
};

// The short word an operator reads on the tile ("refused", "not found", ...).
const char* StreamFaultCaption(StreamFault fault);

struct StreamFaultReport {
    StreamFault fault = StreamFault::Ended;
    // The framework's own text, for the log; never shown on a tile.
    std::string detail;
};

// Thread contract: CountFrame and Frames are lock-free and may be called from
// any thread; ReportFault and Fault take a short lock.
class StreamHealth {
  public:
    // One picture reached the renderer. Streaming thread, once per picture.
    void CountFrame() noexcept { m_frames.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Frames() const noexcept { return m_frames.load(std::memory_order_relaxed); }
    // Data arrived from a live source, before it was decoded. A stream holds
    // up to a second of pictures on their way to the screen (a transport
    // stream's muxing delay): a source that went silent shows here first.
    void CountArrival() noexcept { m_arrivals.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Arrivals() const noexcept { return m_arrivals.load(std::memory_order_relaxed); }
    // One picture came and was stopped on purpose, shown to nobody (its
    // window cannot be seen): the stream lives although Frames stands still.
    // Streaming thread.
    void CountUnseen() noexcept { m_unseen.fetch_add(1, std::memory_order_relaxed); }
    uint64_t Unseen() const noexcept { return m_unseen.load(std::memory_order_relaxed); }

    // Keeps the first fault reported; later ones are ignored (a stream that
    // failed usually fails again on the way down).
    void ReportFault(StreamFault fault, std::string detail);
    std::optional<StreamFaultReport> Fault() const;

  private:
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_arrivals{0};
    std::atomic<uint64_t> m_unseen{0};
    mutable std::mutex m_mutex;
    std::optional<StreamFaultReport> m_fault;
};

} // namespace media
