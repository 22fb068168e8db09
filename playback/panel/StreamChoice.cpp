#include "playback/panel/StreamChoice.h"

#include "playback/worker/ProtocolCodes.h"

int64_t TileSize::Area() const
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<int64_t>(width) * height;
}

bool SourceHasSubStream(const SourceEntry& source, const device::ProtocolTable& protocols)
{
    if (source.type == SourceTypeLocalFile || source.type == SourceTypeOpenGLDemo ||
        source.type == SourceTypeStreamUrl)
        return false;
    const device::ProtocolEntry* entry = protocols.Find(ProtocolCodeForSourceType(source.type));
    return entry && !entry->subStreamTemplate.empty();
}

bool FaultOfTheStreamItself(media::StreamFault fault)
{
    return fault == media::StreamFault::NotFound || fault == media::StreamFault::Unsupported ||
           fault == media::StreamFault::Damaged;
}

const char* StreamKindName(media::StreamKind kind)
{
    return kind == media::StreamKind::Sub ? "sub-stream" : "main stream";
}

media::StreamKind StartingStream(const TileSize& size, bool hasSubStream,
                                 const StreamChoiceRules& rules)
{
    if (!hasSubStream || size.Area() > rules.mainAbove)
        return media::StreamKind::Main;
    return media::StreamKind::Sub;
}

media::StreamKind WantedStream(media::StreamKind current, const TileSize& size, bool hasSubStream,
                               const StreamChoiceRules& rules)
{
    if (!hasSubStream)
        return media::StreamKind::Main;
    // A window that is not laid out yet (no area) says nothing about the
    // tile it will be.
    const int64_t area = size.Area();
    if (area == 0)
        return current;
    if (current == media::StreamKind::Sub)
        return area > rules.mainAbove ? media::StreamKind::Main : media::StreamKind::Sub;
    return area < rules.subBelow ? media::StreamKind::Sub : media::StreamKind::Main;
}

media::StreamKind StreamChooser::Start(Clock::time_point now, const TileSize& size,
                                       bool hasSubStream)
{
    m_hasSubStream = hasSubStream;
    m_stuck = false;
    m_size = size;
    m_sizeSince = now;
    m_current = StartingStream(size, hasSubStream, m_rules);
    return m_current;
}

void StreamChooser::Adopt(Clock::time_point now, const TileSize& size, bool hasSubStream,
                          media::StreamKind kind)
{
    Start(now, size, hasSubStream);
    m_current = hasSubStream ? kind : media::StreamKind::Main;
}

std::optional<media::StreamKind> StreamChooser::Observe(Clock::time_point now, const TileSize& size)
{
    if (size != m_size) {
        m_size = size;
        m_sizeSince = now;
    }
    if (m_stuck || now - m_sizeSince < m_rules.settle)
        return std::nullopt;
    const media::StreamKind wanted = WantedStream(m_current, m_size, m_hasSubStream, m_rules);
    if (wanted == m_current)
        return std::nullopt;
    m_current = wanted;
    return wanted;
}

std::optional<media::StreamKind> StreamChooser::Jumped(Clock::time_point now, const TileSize& size,
                                                       std::optional<media::StreamKind> back)
{
    m_size = size;
    m_sizeSince = now;
    // A window not laid out yet says nothing of the size it jumped to.
    if (m_stuck || size.Area() == 0)
        return std::nullopt;
    // From the stream it played here before, the thresholds with their gap
    // give that stream again unless the size is past the far threshold.
    const media::StreamKind wanted =
        WantedStream(back.value_or(m_current), size, m_hasSubStream, m_rules);
    if (wanted == m_current)
        return std::nullopt;
    m_current = wanted;
    return wanted;
}

void StreamChooser::SwitchFailed(media::StreamKind kind)
{
    m_current = kind;
    m_stuck = true;
}
