#pragma once

// This PC as one of the wall's PCs. In every role it announces its monitors
// (retained, again at every connection and whenever the arrangement
// changes). As a wall node it also shows the wall its console wants: the
// retained desired wall on its own topic is applied as it comes (after the
// node's start, or a lost broker found again, the broker hands it over at
// once), and the credentials the console sends over TLS go to the node's
// secret store. What the node plays needs no sources file: the rows come
// with the wall and are kept in memory only.
//
// User-interface thread only.

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bus/WallNodes.h"

#include "bus/BusNames.h"

class BusConnection;
class IPFrame;

class WallNode : public wxEvtHandler {
  public:
    WallNode(BusConnection& connection, WallRole role);
    ~WallNode() override;
    WallNode(const WallNode&) = delete;
    WallNode& operator=(const WallNode&) = delete;

    // The topics the node takes beside its commands (none for a console).
    static std::vector<std::string> Topics(const BusTopics& topics, WallRole role);
    void Message(const std::string& topic, const std::string& payload, bool retained);

    // Puts a row that came with a command into the node's table under its
    // number; false, with why, when it cannot be a row.
    bool TakeRow(const DesiredSource& row, std::string& error);

    // The serial of the desired wall shown, when one is.
    std::optional<uint64_t> Serial() const { return m_serial; }

  private:
    void Announce();
    void TakeDesired(const std::string& payload);
    void TakeCredentials(const std::string& payload, bool retained);
    // The rectangle a window of the wall was opened at, or where it stands.
    WallRect RectOf(IPFrame& window) const;
    void Apply(const DesiredWall& wall, const std::set<int>& changedRows);

    BusConnection& m_connection;
    const WallRole m_role;
    std::optional<uint64_t> m_serial;
    // The windows this node opened, with the rectangle each was opened at:
    // a window manager may have moved one by a pixel or two.
    std::vector<std::pair<wxWeakRef<IPFrame>, WallRect>> m_opened;
    wxTimer m_timer;
};
