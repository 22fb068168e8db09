#pragma once

// What the PCs of one wall tell each other over the bus, beside the topics
// every console has (BusNames.h). Every PC of the wall runs this program
// under its own node name; one of them is the operator's console, the others
// are wall nodes that show what the console asks of them.
//
//   pxw/<wall>/<node>/monitors     retained, by every PC: its role and its
//                                  monitors (NodeAnnouncement)
//   pxw/<wall>/<node>/desired      retained, by the console, on the node's
//                                  topics: what the node shows (DesiredWall)
//   pxw/<wall>/<node>/credentials  not retained, by the console, only over
//                                  TLS: the user and password of the sources
//                                  the node plays (NodeCredentials)
//
// No credential is ever part of a retained message: a desired source names
// its row without them, and the node finds them in its own secret store,
// where the credentials messages put them. Toolkit-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest document of these topics read, in bytes; a larger one is
// refused unread.
constexpr size_t kWallDocumentMax = 256 * 1024;
// The most windows a desired wall holds: as many as a preset restores.
constexpr size_t kDesiredWindowsMax = 64;
// The longest address of a desired source, and the longest name.
constexpr size_t kDesiredAddressMax = 2048;
constexpr size_t kDesiredNameMax = 255;
// The most steps of a desired sequence.
constexpr size_t kDesiredStepsMax = 64;
constexpr int kWallMonitorsMax = 4;

enum class WallRole { Console, Node };
const char* WallRoleWord(WallRole role); // "console", "node"
std::optional<WallRole> ParseWallRole(std::string_view word);

// A rectangle of a PC's desktop, in its pixels.
struct WallRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WallRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// {"role":"node","arrangement":2,"monitors":[{"x":0,"y":0,"width":1920,
//  "height":1080},...]}
struct NodeAnnouncement {
    WallRole role = WallRole::Node;
    int arrangement = 0;
    std::vector<WallRect> monitors; // 1..kWallMonitorsMax
};
std::string FormatNodeAnnouncement(const NodeAnnouncement& announcement);
// Nothing, with why in `error`, for a document that is not one.
std::optional<NodeAnnouncement> ParseNodeAnnouncement(std::string_view text, std::string& error);

// A source as a node plays it: the console's source number (for labels,
// the node's tile documents and its secret store), its row without
// credentials, and its name.
struct DesiredSource {
    int number = -1; // 0..63 on the console
    int32_t type = 0;
    int32_t channel = 0;
    std::string address;
    std::string name;
    bool operator==(const DesiredSource& o) const
    {
        return number == o.number && type == o.type && channel == o.channel &&
               address == o.address && name == o.name;
    }
};

struct DesiredStep {
    DesiredSource source;
    int seconds = 0;
    bool operator==(const DesiredStep& o) const
    {
        return source == o.source && seconds == o.seconds;
    }
};

// One window of a node's wall.
struct DesiredWindow {
    // Where it stands on the node's desktop (its own pixels).
    WallRect rect;
    // What it plays: a source, a sequence (its steps carry their sources),
    // or nothing (an empty window).
    std::optional<DesiredSource> source;
    std::string sequence; // the sequence's name; empty for none
    std::vector<DesiredStep> steps;
    bool floating = false;
    bool fullScreen = false;
    bool operator==(const DesiredWindow& o) const
    {
        return rect == o.rect && source == o.source && sequence == o.sequence && steps == o.steps &&
               floating == o.floating && fullScreen == o.fullScreen;
    }
};

// {"console":"pc-1","serial":12,"mode":0,"windows":[{"x":0,"y":0,
//  "width":960,"height":540,"source":{"number":3,"type":2,"channel":0,
//  "address":"10.0.0.7","name":"Gate north"},"floating":false,
//  "full_screen":false}, {"x":...,"sequence":{"name":"Gates","steps":
//  [{"source":{...},"seconds":10},...]}}]}
struct DesiredWall {
    std::string console; // the node name of the console that wrote it
    uint64_t serial = 0; // grows with every change the console makes
    int32_t mode = 0;    // the PXW mode of the wall, the node takes it
    std::vector<DesiredWindow> windows;
};
std::string FormatDesiredWall(const DesiredWall& wall);
std::optional<DesiredWall> ParseDesiredWall(std::string_view text, std::string& error);

// {"credentials":[{"source":3,"user":"op","password":"…"},...]}
struct NodeCredential {
    int source = -1;
    std::string user;
    std::string password;
};
std::string FormatNodeCredentials(const std::vector<NodeCredential>& credentials);
std::optional<std::vector<NodeCredential>> ParseNodeCredentials(std::string_view text,
                                                                std::string& error);
