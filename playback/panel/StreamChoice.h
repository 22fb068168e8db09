#pragma once

// Which of a device's two streams a tile plays: the low-resolution
// sub-stream while the tile is small, the main stream once it is large
// enough for the sub-stream's picture to look coarse. Decoding a 1080p main
// stream costs about nine times a 640x360 sub-stream, so a wall of small
// tiles stays on the sub-streams, and a tile that grows (a maximised
// floating window, a 1x1 layout on a large monitor) gets the main stream.
//
// The choice has two thresholds with a wide gap between them, so a tile
// whose size hovers around one of them never flips back and forth, and it
// waits until the size has held still for a while, so dragging a window's
// edge across the thresholds rebuilds the stream once, when the drag ends,
// not at every step. Toolkit-free; the caller hands in the clock.

#include <chrono>
#include <cstdint>
#include <optional>

#include "playback/device/ProtocolTable.h"
#include "playback/media/Media.h"
#include "playback/media/StreamHealth.h"
#include "sources/SourceTable.h"

struct TileSize {
    int width = 0;
    int height = 0;

    int64_t Area() const;
    bool operator==(const TileSize& other) const
    {
        return width == other.width && height == other.height;
    }
    bool operator!=(const TileSize& other) const { return !(*this == other); }
};

struct StreamChoiceRules {
    // Sub-streams are typically 640x360 (230 400 pixels). Above twice that
    // area (about 960x480: the sub-stream's picture stretched by more than
    // 1.4 on each axis, visibly soft) the tile plays the main stream. Back on
    // the sub-stream only once the tile is no larger than the sub-stream's
    // own picture, where it loses nothing: between the two, a tile keeps
    // what it plays. A 480x300 wall tile (144 000) plays the sub-stream; a
    // 1920x1200 or 1920x1080 tile, and a 2x2 layout on such a monitor
    // (960x600, 960x540), the main stream.
    int64_t mainAbove = 2 * 640 * 360;
    int64_t subBelow = 640 * 360;
    // How long the size must hold still before a switch: longer than the
    // pause between two steps of a drag-resize, short enough that a
    // maximised window gets its sharp picture within a second.
    std::chrono::milliseconds settle{300};
};

// True when the source is a device whose protocol entry names a
// sub-stream; local files, stream URLs and the demo have none.
bool SourceHasSubStream(const SourceEntry& source, const device::ProtocolTable& protocols);

// A fault the device's other stream would not share: its path or its
// format (a sub-stream template that names no stream of the device, a
// sub-stream this program cannot decode or that arrives damaged). An
// unreachable device, one that refuses or wants a password, fails on either
// stream.
bool FaultOfTheStreamItself(media::StreamFault fault);

// "main stream", "sub-stream" for the log.
const char* StreamKindName(media::StreamKind kind);

// The stream a tile of `size` starts with, with no earlier choice to hold
// on to: the main stream only above the upper threshold.
media::StreamKind StartingStream(const TileSize& size, bool hasSubStream,
                                 const StreamChoiceRules& rules = {});

// The stream a tile of `size` wants while it plays `current`: the
// thresholds with their gap.
media::StreamKind WantedStream(media::StreamKind current, const TileSize& size, bool hasSubStream,
                               const StreamChoiceRules& rules = {});

// One tile's choice over time.
class StreamChooser {
  public:
    using Clock = std::chrono::steady_clock;

    explicit StreamChooser(StreamChoiceRules rules = {}) : m_rules(rules) {}

    // A new playback starts: returns the stream it starts with.
    media::StreamKind Start(Clock::time_point now, const TileSize& size, bool hasSubStream);
    // A new playback starts on `kind`, chosen when it was connected (the
    // next step of a sequence, connected while the last one showed).
    void Adopt(Clock::time_point now, const TileSize& size, bool hasSubStream,
               media::StreamKind kind);
    // The tile's size now, each time it changes or at any moment. Returns the
    // stream to switch to when a switch is due: the size has held still for
    // the settle time and lies beyond the threshold away from the current
    // stream. The chooser takes the switch as made (Current changes).
    std::optional<media::StreamKind> Observe(Clock::time_point now, const TileSize& size);
    // The tile took `size` in one step that no drag goes on with (full screen
    // and back from it): the switch, if one is due, is returned at once,
    // without waiting for the size to hold still. `back`: the stream the
    // tile played at this size before it left it; where the thresholds
    // leave the choice open (between them), the tile plays that one again,
    // so that coming back costs what the tile cost before.
    std::optional<media::StreamKind> Jumped(Clock::time_point now, const TileSize& size,
                                            std::optional<media::StreamKind> back = std::nullopt);
    // The switch to the stream Observe returned did not happen (the stream
    // could not be played): the tile stays on `kind` and asks for no
    // further switch until the next Start.
    void SwitchFailed(media::StreamKind kind);

    media::StreamKind Current() const { return m_current; }
    bool HasSubStream() const { return m_hasSubStream; }

  private:
    StreamChoiceRules m_rules;
    media::StreamKind m_current = media::StreamKind::Main;
    bool m_hasSubStream = false;
    bool m_stuck = false;
    TileSize m_size;
    Clock::time_point m_sizeSince{};
};
