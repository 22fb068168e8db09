/*
 * Keeps the console's picture of the wall's other PCs and turns messages and edits into changes of
 * it. Take sorts an incoming message by its topic into a node's presence, announcement, desired
 * wall or tiles, and reports what kind of thing changed. The editing methods alter a node's
 * desired windows, and Wrote then raises the serial and renders the document that DesiredText
 * hands out; nothing is sent from here, so the caller publishes. Boxes joins both directions,
 * pairing each desired window with the tile reported for its monitor and cell. Window indexes hold
 * only until that node's window list next changes.
 */
#include "bus/RemoteWall.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "bus/BusCommand.h"
#include "bus/BusNames.h"
#include "bus/WallCells.h"
#include "sources/SourceTable.h"

using nlohmann::json;

namespace {

// The complete list of states accepted from a node; ParseRemoteTile turns down a document with
// another one as a whole.
const char* const kTileStates[] = {"empty",    "connecting", "live",   "stalled",
                                   "retrying", "failed",     "stopped"};

struct TopicParts {
    std::string node;
    std::string leaf; // "monitors", "online", "desired" or "tiles"
    std::string tile;
};

// For the wall "main", "pxw/main/left/online" gives node "left" and leaf "online", and
// "pxw/main/left/tiles/a" gives leaf "tiles" with tile "a". "pxw/main/left" gives nothing, as no
// slash follows the node, and neither does a leaf outside the ones listed here.
std::optional<TopicParts> SplitTopic(std::string_view topic, const std::string& wall)
{
    const std::string prefix = "pxw/" + wall + "/";
    if (topic.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    topic.remove_prefix(prefix.size());
    const size_t slash = topic.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    TopicParts parts;
    parts.node = std::string(topic.substr(0, slash));
    std::string_view rest = topic.substr(slash + 1);
    if (!IsBusName(parts.node))
        return std::nullopt;
    if (rest == "monitors" || rest == "online" || rest == "desired") {
        parts.leaf = std::string(rest);
        return parts;
    }
    // On a shorter text substr(0, 6) returns what there is, so the comparison just fails;
    // substr(6) runs only once the six characters of the prefix are known to be there.
    if (rest.substr(0, 6) == "tiles/" && IsBusName(rest.substr(6))) {
        parts.leaf = "tiles";
        parts.tile = std::string(rest.substr(6));
        return parts;
    }
    return std::nullopt;
}

// Keeps the order of the announcement, since a monitor's number is its position in it plus one.
std::vector<MonitorRect> MonitorsOf(const NodeAnnouncement& announcement)
{
    std::vector<MonitorRect> monitors;
    for (const WallRect& r : announcement.monitors)
        monitors.push_back({r.x, r.y, r.width, r.height});
    return monitors;
}

LayoutRect LayoutOf(const WallRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// The sequence's name goes before the source's, and a source without a name is shown by number,
// such as "Source 7". A window that plays nothing has an empty name.
std::string WindowName(const DesiredWindow& window)
{
    if (!window.sequence.empty())
        return window.sequence;
    if (!window.source)
        return std::string();
    return window.source->name.empty() ? "Source " + std::to_string(window.source->number)
                                       : window.source->name;
}

} // namespace

// Size and nesting are limited before the parser sees the text. Only "state" is required: a "name"
// or "source" that is absent or of the wrong type is passed over, and the tile still counts.
std::optional<RemoteTile> ParseRemoteTile(std::string_view text, std::string& error)
{
    if (text.size() > kRemoteTileDocumentMax) {
        error = "larger than " + std::to_string(kRemoteTileDocumentMax) + " bytes";
        return std::nullopt;
    }
    if (NestingDepth(text, 4) > 4) {
        error = "nested too deep";
        return std::nullopt;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // instead of throwing.
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    RemoteTile tile;
    const auto state = document.find("state");
    if (state == document.end() || !state->is_string() ||
        std::find(std::begin(kTileStates), std::end(kTileStates), state->get<std::string>()) ==
            std::end(kTileStates)) {
        error = "no known \"state\"";
        return std::nullopt;
    }
    tile.state = state->get<std::string>();
    const auto name = document.find("name");
    if (name != document.end() && name->is_string())
        tile.name = name->get<std::string>().substr(0, kDesiredNameMax);
    const auto source = document.find("source");
    if (source != document.end() && source->is_number_integer()) {
        // Read as 64 bits and checked before it is narrowed: 4294967297 would otherwise become
        // source 1 in a 32-bit int.
        const int64_t number = source->get<int64_t>();
        if (number >= 0 && number < kSourceCount)
            tile.source = static_cast<int>(number);
    }
    return tile;
}

RemoteWall::RemoteWall(std::string wall, std::string console)
    : m_wall(std::move(wall)), m_console(std::move(console))
{
}

std::vector<std::string> RemoteWall::Subscriptions() const
{
    // Monitors first: a node's announcement then comes before its tiles.
    const std::string root = "pxw/" + m_wall + "/+/";
    return {root + "monitors", root + "online", root + "desired", root + "tiles/+"};
}

// Finds the node or adds it. At kRemoteNodesMax names a new one gets null while the known ones are
// still found. The pointer stays good when further nodes are added, because std::map does not move
// its elements.
RemoteNode* RemoteWall::NodeFor(const std::string& name)
{
    auto found = m_nodes.find(name);
    if (found != m_nodes.end())
        return &found->second;
    if (m_nodes.size() >= kRemoteNodesMax)
        return nullptr;
    return &m_nodes[name];
}

const RemoteNode* RemoteWall::Node(const std::string& name) const
{
    auto found = m_nodes.find(name);
    return found == m_nodes.end() ? nullptr : &found->second;
}

RemoteChange RemoteWall::Take(std::string_view topic, std::string_view payload,
                              std::string& problem)
{
    const std::optional<TopicParts> parts = SplitTopic(topic, m_wall);
    if (!parts || parts->node == m_console)
        return RemoteChange::None;
    // Nothing is kept of a name that says nothing but that it is gone.
    if (payload.empty() && !m_nodes.count(parts->node))
        return RemoteChange::None;
    // The entry is made whatever the leaf is, so presence, a desired wall or tiles may arrive
    // before the announcement and are kept for it.
    RemoteNode* node = NodeFor(parts->node);
    if (!node) {
        problem = "more than " + std::to_string(kRemoteNodesMax) + " PCs on the wall";
        return RemoteChange::None;
    }
    if (parts->leaf == "online") {
        // Anything but the exact text "online" counts as offline, an empty payload included.
        const bool online = payload == "online";
        if (online == node->online)
            return RemoteChange::None;
        // Stored even while the PC is not known as a node, so that a later announcement finds the
        // right presence; it is reported as a change only for a node.
        node->online = online;
        return node->IsNode() ? RemoteChange::Nodes : RemoteChange::None;
    }
    if (parts->leaf == "monitors") {
        // Stays unset for an empty payload and for a PC of another role. Either takes the PC off
        // the list of nodes, while its desired wall and tiles are kept in case it announces itself
        // again.
        std::optional<NodeAnnouncement> announcement;
        if (!payload.empty()) {
            announcement = ParseNodeAnnouncement(payload, problem);
            if (!announcement)
                return RemoteChange::None;
            if (announcement->role != WallRole::Node)
                announcement.reset();
        }
        // Has to be worked out before the move below. The comparison reads node->announcement only
        // when both sides are set, which the equal has_value() results and the test of the new one
        // ensure together.
        const bool same =
            node->announcement.has_value() == announcement.has_value() &&
            (!announcement || (announcement->arrangement == node->announcement->arrangement &&
                               announcement->monitors == node->announcement->monitors));
        node->announcement = std::move(announcement);
        return same ? RemoteChange::None : RemoteChange::Nodes;
    }
    if (parts->leaf == "desired") {
        // What this console sent comes back: no news, and nothing to read.
        if (payload == node->desiredText)
            return RemoteChange::None;
        DesiredWall wall;
        if (!payload.empty()) {
            std::optional<DesiredWall> read = ParseDesiredWall(payload, problem);
            if (!read)
                return RemoteChange::None;
            wall = std::move(*read);
        }
        // Only a wall newer than this console's (one it wrote before a
        // restart, or another console's) is news.
        if (wall.serial < node->desired.serial || (payload.empty() && node->desired.serial > 0))
            return RemoteChange::None;
        // The wall is rendered afresh instead of keeping the payload, so a document that differs
        // only in its formatting is not news. With serial 7 held, a wall of serial 6 has been
        // dropped above, one of 7 is taken only if its content differs, and one of 8 is taken.
        std::string text = FormatDesiredWall(wall);
        if (wall.serial == node->desired.serial && text == node->desiredText)
            return RemoteChange::None;
        node->desired = std::move(wall);
        node->desiredText = std::move(text);
        return RemoteChange::Desired;
    }
    // A tile.
    if (payload.empty())
        return node->tiles.erase(parts->tile) ? RemoteChange::Tiles : RemoteChange::None;
    std::optional<RemoteTile> tile = ParseRemoteTile(payload, problem);
    if (!tile)
        return RemoteChange::None;
    auto found = node->tiles.find(parts->tile);
    if (found == node->tiles.end()) {
        // The limit stops new tile names only; tiles already kept go on being updated when the
        // node is full.
        if (node->tiles.size() >= kRemoteTilesMax) {
            problem = "more than " + std::to_string(kRemoteTilesMax) + " tiles";
            return RemoteChange::None;
        }
        node->tiles.emplace(parts->tile, std::move(*tile));
        return RemoteChange::Tiles;
    }
    if (found->second == *tile)
        return RemoteChange::None;
    found->second = std::move(*tile);
    return RemoteChange::Tiles;
}

std::vector<RemoteMonitor> RemoteWall::OnlineMonitors() const
{
    std::vector<RemoteMonitor> monitors;
    for (const auto& [name, node] : m_nodes) {
        if (!node.IsNode() || !node.online)
            continue;
        // Restarts for each node and follows the announcement's order, so the number is the one
        // SendToMonitor and WindowAtCell expect.
        int number = 0;
        for (const WallRect& rect : node.announcement->monitors)
            monitors.push_back({name, ++number, rect});
    }
    return monitors;
}

// Comes after the windows have been changed, since it renders them. Raising the serial makes the
// new wall supersede the one before it, and the stored text is what lets Take recognise the
// message when it comes back from the bus.
void RemoteWall::Wrote(RemoteNode& node, int32_t mode)
{
    node.desired.console = m_console;
    node.desired.mode = mode;
    ++node.desired.serial;
    node.desiredText = FormatDesiredWall(node.desired);
}

namespace {

// A node takes one row per source number in a wall: the rows of `from`
// (its source, its sequence's steps) become those of every other window of
// the same sources, so what was written last wins.
void TakeRowsOf(const DesiredWindow& from, std::vector<DesiredWindow>& windows)
{
    // These point into `from`, which is itself an element of `windows`, so the vector must not
    // grow or shrink while they are in use.
    std::vector<const DesiredSource*> rows;
    if (from.source)
        rows.push_back(&*from.source);
    for (const DesiredStep& step : from.steps)
        rows.push_back(&step.source);
    // If one window gets source 5 with a changed address, another window with source 5, or with a
    // step that names it, ends up with that same row.
    const auto take = [&](DesiredSource& source) {
        for (const DesiredSource* row : rows)
            if (row->number == source.number)
                source = *row;
    };
    for (DesiredWindow& window : windows) {
        // Compared by address, not by content: the rows of `from` are being read and must not be
        // overwritten, but an equal window elsewhere is still gone through.
        if (&window == &from)
            continue;
        if (window.source)
            take(*window.source);
        for (DesiredStep& step : window.steps)
            take(step.source);
    }
}

} // namespace

// The windows on the other monitors stay and come first in the list, the new ones follow.
// `windows` is expected to hold rectangles on the node's desktop; they are not moved to the
// monitor here.
bool RemoteWall::SendToMonitor(const std::string& name, int monitor,
                               std::vector<DesiredWindow> windows, int32_t mode)
{
    auto found = m_nodes.find(name);
    if (found == m_nodes.end() || !found->second.IsNode())
        return false;
    RemoteNode& node = found->second;
    const std::vector<MonitorRect> monitors = MonitorsOf(*node.announcement);
    if (monitor < 1 || monitor > static_cast<int>(monitors.size()))
        return false;
    std::vector<DesiredWindow>& kept = node.desired.windows;
    // A window belongs to the monitor that MonitorUnder gives for its rectangle, whatever put it
    // there, so windows opened by a command on this monitor are replaced as well.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const DesiredWindow& window) {
                                  return MonitorUnder(monitors, LayoutOf(window.rect)) == monitor;
                              }),
               kept.end());
    const size_t first = kept.size();
    for (DesiredWindow& window : windows) {
        // On a full wall the rest of the new windows are dropped, not the ones kept from other
        // monitors.
        if (kept.size() >= kDesiredWindowsMax)
            break;
        kept.push_back(std::move(window));
    }
    // Starts at the first new window, so the windows kept from before take over the new rows and
    // not the other way round.
    for (size_t i = first; i < kept.size(); ++i)
        TakeRowsOf(kept[i], kept);
    Wrote(node, mode);
    return true;
}

std::optional<size_t> RemoteWall::WindowAtCell(const std::string& name, int monitor, int cell,
                                               int32_t layout, bool open)
{
    auto found = m_nodes.find(name);
    if (found == m_nodes.end() || !found->second.IsNode())
        return std::nullopt;
    RemoteNode& node = found->second;
    const std::vector<MonitorRect> monitors = MonitorsOf(*node.announcement);
    if (monitor < 1 || monitor > static_cast<int>(monitors.size()))
        return std::nullopt;
    // One rectangle per desired window, in the same order, so an index into `rects` or `places` is
    // also the index of the window.
    std::vector<LayoutRect> rects;
    for (const DesiredWindow& window : node.desired.windows)
        rects.push_back(LayoutOf(window.rect));
    const std::vector<WallCell> places = PlaceOnWall(monitors, rects, layout);
    // The later of two windows on one cell stands above the other.
    for (size_t i = places.size(); i-- > 0;)
        if (places[i].monitor == monitor && places[i].cell == cell)
            return i;
    // A window is added only on request and while there is room; otherwise the wall is left as it
    // was.
    if (!open || node.desired.windows.size() >= kDesiredWindowsMax)
        return std::nullopt;
    const MonitorRect& area = monitors[static_cast<size_t>(monitor - 1)];
    // The layout is derived from the windows already on this monitor alone, so that the new window
    // fits in among them; those of other monitors would distort it.
    std::vector<LayoutRect> onMonitor;
    for (size_t i = 0; i < rects.size(); ++i)
        if (places[i].monitor == monitor)
            onMonitor.push_back(rects[i]);
    const std::optional<LayoutRect> rect =
        CellRectangle(area, MonitorLayout(area, onMonitor, layout), cell);
    if (!rect)
        return std::nullopt;
    DesiredWindow window;
    window.rect = {rect->x, rect->y, rect->width, rect->height};
    // Added without Wrote, so serial and document still describe the wall without it. The
    // ChangeWindow that fills the window accounts for both steps with a single new serial.
    node.desired.windows.push_back(window);
    return node.desired.windows.size() - 1;
}

// The node need not be announcing itself at the moment: its desired wall can be edited while it is
// away. `change` works directly on the stored window, and its rows are spread to the other windows
// only after it returns.
bool RemoteWall::ChangeWindow(const std::string& name, size_t window,
                              const std::function<void(DesiredWindow&)>& change, int32_t mode)
{
    auto found = m_nodes.find(name);
    if (found == m_nodes.end() || window >= found->second.desired.windows.size())
        return false;
    std::vector<DesiredWindow>& windows = found->second.desired.windows;
    change(windows[window]);
    TakeRowsOf(windows[window], windows);
    Wrote(found->second, mode);
    return true;
}

// Unlike the other edits this one adds an unknown name, so a preset can be restored for a PC that
// has not been heard from yet. It fails only when no further name fits; surplus windows are cut
// off.
bool RemoteWall::Replace(const std::string& name, std::vector<DesiredWindow> windows, int32_t mode)
{
    RemoteNode* node = NodeFor(name);
    if (!node)
        return false;
    if (windows.size() > kDesiredWindowsMax)
        windows.resize(kDesiredWindowsMax);
    node->desired.windows = std::move(windows);
    for (const DesiredWindow& window : node->desired.windows)
        TakeRowsOf(window, node->desired.windows);
    Wrote(*node, mode);
    return true;
}

std::vector<std::string> RemoteWall::ClearAll(int32_t mode)
{
    std::vector<std::string> changed;
    for (auto& [name, node] : m_nodes) {
        // A wall that is already empty keeps its serial and is not named, so the caller has
        // nothing to publish for it.
        if (node.desired.windows.empty())
            continue;
        node.desired.windows.clear();
        Wrote(node, mode);
        changed.push_back(name);
    }
    return changed;
}

std::string RemoteWall::DesiredTopic(const std::string& node) const
{
    return BusTopics(m_wall, node).Desired();
}

std::string RemoteWall::CommandTopic(const std::string& node) const
{
    return BusTopics(m_wall, node).Command();
}

std::string RemoteWall::CredentialsTopic(const std::string& node) const
{
    return BusTopics(m_wall, node).Credentials();
}

// An unknown name gets the document of a default, empty wall, the same text a new RemoteNode
// starts with.
std::string RemoteWall::DesiredText(const std::string& node) const
{
    const RemoteNode* found = Node(node);
    return found ? found->desiredText : FormatDesiredWall(DesiredWall{});
}

std::vector<RemoteBox> RemoteWall::Boxes(int32_t layout) const
{
    std::vector<RemoteBox> boxes;
    for (const auto& [name, node] : m_nodes) {
        if (!node.IsNode())
            continue;
        const std::vector<MonitorRect> monitors = MonitorsOf(*node.announcement);
        std::vector<LayoutRect> rects;
        for (const DesiredWindow& window : node.desired.windows)
            rects.push_back(LayoutOf(window.rect));
        // PlaceOnWall's results are read by window index below, which is why `rects` takes in the
        // windows of all monitors and not just one.
        const std::vector<WallCell> places = PlaceOnWall(monitors, rects, layout);
        for (size_t i = 0; i < node.desired.windows.size(); ++i) {
            const DesiredWindow& window = node.desired.windows[i];
            RemoteBox box;
            box.node = name;
            box.window = i;
            box.monitor = places[i].monitor;
            box.cell = places[i].cell;
            box.rect = window.rect;
            box.name = WindowName(window);
            box.online = node.online;
            box.floating = window.floating;
            box.fullScreen = window.fullScreen;
            // The assumption until the node reports: a window with something to play is
            // connecting, one without is empty.
            box.state = window.source || !window.sequence.empty() ? "connecting" : "empty";
            // Without a cell there is no tile name to look for, so such a window keeps the assumed
            // state and its desired name. With one, the tile's state wins, and its name too unless
            // it is empty.
            if (box.cell > 0) {
                auto tile = node.tiles.find(WallTileName(box.monitor, box.cell));
                if (tile != node.tiles.end()) {
                    box.state = tile->second.state;
                    if (!tile->second.name.empty())
                        box.name = tile->second.name;
                }
            }
            boxes.push_back(std::move(box));
        }
    }
    return boxes;
}
