#pragma once

// The wall nodes as the console sees them over the bus: the nodes that
// announce their monitors, whether each is online, the state of each of
// its tiles, and the wall the console wants each to show (kept here, sent
// retained on the node's "desired" topic). Fed with the messages of the
// wall's topics; what the console changes on a node's wall goes through
// here, so every change grows that node's serial. Toolkit-free.
//
//   pxw/<wall>/+/monitors   a PC's role and monitors: nodes only are kept
//   pxw/<wall>/+/online     "online" / "offline" (the last will)
//   pxw/<wall>/+/desired    what a console asked of a node before (read back
//                           after a restart, so the serial goes on growing)
//   pxw/<wall>/+/tiles/+    each tile's document
//
// The console's own topics are not the wall's: they are ignored.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/WallNodes.h"

// The most PCs of one wall kept apart from the console; messages of further
// names are ignored, so that no publisher grows the console without bound.
constexpr size_t kRemoteNodesMax = 64;
// The most tiles kept per node: its workspace panels, four monitors of
// sixteen cells and an alarm window each.
constexpr size_t kRemoteTilesMax = 100;
// The largest tile document read.
constexpr size_t kRemoteTileDocumentMax = 4096;

// What a node says of one of its tiles.
struct RemoteTile {
    std::string state; // "live", "connecting", ... as the tile documents say
    std::string name;  // the source's name on the node
    std::optional<int> source;
    bool operator==(const RemoteTile& o) const
    {
        return state == o.state && name == o.name && source == o.source;
    }
};

struct RemoteNode {
    // Set while the PC announces itself as a node.
    std::optional<NodeAnnouncement> announcement;
    bool online = false;
    std::map<std::string, RemoteTile> tiles;
    // What the console wants it to show; its serial is the latest written
    // or read back.
    DesiredWall desired;
    // `desired` as the console sends it.
    std::string desiredText = FormatDesiredWall(DesiredWall{});

    bool IsNode() const { return announcement.has_value(); }
};

// One monitor of a node, as the monitor choice lists it.
struct RemoteMonitor {
    std::string node;
    int monitor = 0; // 1-based
    WallRect rect;
};

// One window of a node's desired wall with what the node says of it.
struct RemoteBox {
    std::string node;
    size_t window = 0; // index in the node's desired windows
    int monitor = 0;   // 1-based, 0 when on none of its monitors
    int cell = 0;      // the cell the node names its tile by, 0 for none
    WallRect rect;     // on the node's desktop
    std::string name;  // the source's (or sequence's) name
    std::string state; // the tile's state; "connecting" until the node says
    bool online = false;
    bool floating = false;
    bool fullScreen = false;
};

enum class RemoteChange {
    None,    // nothing that shows changed
    Nodes,   // a node came, went, or changed its monitors or presence
    Tiles,   // a tile's state or name
    Desired, // a desired wall read back
};

class RemoteWall {
  public:
    // `console`: this console's own node name.
    RemoteWall(std::string wall, std::string console);

    // The topic filters the console subscribes to for the wall.
    std::vector<std::string> Subscriptions() const;

    // Takes one message of those topics. A damaged document changes
    // nothing and says why in `problem`.
    RemoteChange Take(std::string_view topic, std::string_view payload, std::string& problem);

    const std::map<std::string, RemoteNode>& Nodes() const { return m_nodes; }
    const RemoteNode* Node(const std::string& name) const;
    // Every monitor of every online node, nodes by name.
    std::vector<RemoteMonitor> OnlineMonitors() const;

    // Puts `windows` on the node's monitor `monitor` (1-based) in place of
    // the windows that stood there; false for an unknown node or monitor.
    bool SendToMonitor(const std::string& node, int monitor, std::vector<DesiredWindow> windows,
                       int32_t mode);
    // Changes window `window` of the node's wall; false when there is none.
    bool ChangeWindow(const std::string& node, size_t window,
                      const std::function<void(DesiredWindow&)>& change, int32_t mode);
    // The window of the node's wall at cell `cell` of monitor `monitor` (as
    // the node names its tiles; `layout` where that monitor's windows form
    // none); with `open`, a window opened there, empty, when there is none.
    // Nothing for an unknown node, monitor or cell, or a full wall.
    std::optional<size_t> WindowAtCell(const std::string& node, int monitor, int cell,
                                       int32_t layout, bool open);
    // Puts a whole desired wall in place of the node's (a preset restored);
    // the serial goes on growing.
    bool Replace(const std::string& node, std::vector<DesiredWindow> windows, int32_t mode);
    // Empties the wall of every node that has a window; their names.
    std::vector<std::string> ClearAll(int32_t mode);

    // The topic and document of the node's desired wall.
    std::string DesiredTopic(const std::string& node) const;
    std::string DesiredText(const std::string& node) const;
    std::string CommandTopic(const std::string& node) const;
    std::string CredentialsTopic(const std::string& node) const;

    // Every window of every node's desired wall, nodes by name; `layout`
    // is the layout code taken where a monitor's windows form none.
    std::vector<RemoteBox> Boxes(int32_t layout) const;

  private:
    RemoteNode* NodeFor(const std::string& name);
    void Wrote(RemoteNode& node, int32_t mode);

    const std::string m_wall;
    const std::string m_console;
    std::map<std::string, RemoteNode> m_nodes;
};

// A tile document as far as the overview needs it; nothing when it is not
// one.
std::optional<RemoteTile> ParseRemoteTile(std::string_view text, std::string& error);
