#pragma once

// Names on the message bus: every topic of a console lies under
// pxw/<wall>/<node>/, and every tile has a name of its own there
// ("panel-3" for the third workspace panel, "wall-2-5" for the window at
// cell 5 of monitor 2). Toolkit-free.

#include <string>
#include <string_view>

// The longest wall or node name: topics stay short, and a name is one
// level of a topic.
constexpr size_t kBusNameMax = 64;

// Whether `name` can be a wall or node name: 1..kBusNameMax bytes of
// letters, digits, '-', '_' and '.', so that it is exactly one level of a
// topic (no '/', no wildcard '+' or '#', nothing a shell or a log would act
// on) and no name of the broker's own ('$SYS').
bool IsBusName(std::string_view name);

// The node name a console takes when none is set: its host name up to the
// first '.', with any character IsBusName refuses replaced by '-', cut to
// kBusNameMax; "console" when that leaves nothing.
std::string DefaultNodeName(std::string_view hostName);
// The same for this machine's host name.
std::string DefaultNodeName();

// Topics of one console.
class BusTopics {
  public:
    BusTopics(std::string wall, std::string node);

    // "pxw/<wall>/<node>"
    const std::string& Root() const { return m_root; }
    std::string Online() const { return m_root + "/online"; }
    std::string Presets() const { return m_root + "/presets"; }
    std::string Sequences() const { return m_root + "/sequences"; }
    std::string Command() const { return m_root + "/cmd"; }
    std::string Reply() const { return m_root + "/reply"; }
    std::string Tile(std::string_view tile) const { return m_root + "/tiles/" + std::string(tile); }
    // The PCs of one wall (WallNodes.h).
    std::string Monitors() const { return m_root + "/monitors"; }
    std::string Desired() const { return m_root + "/desired"; }
    std::string Credentials() const { return m_root + "/credentials"; }

  private:
    std::string m_root;
};

// Tile names, numbers 1-based: "panel-<n>", "wall-<monitor>-<cell>", and
// "alarm-<monitor>" for the window that shows an alarm over a monitor.
std::string PanelTileName(int panel);
std::string WallTileName(int monitor, int cell);
std::string AlarmTileName(int monitor);
