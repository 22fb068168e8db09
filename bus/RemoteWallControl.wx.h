#pragma once

// The console's side of a wall of several PCs, while the bus runs: it keeps
// the picture of the other PCs (RemoteWall) from the wall's topics, lists
// their monitors in the monitor choice after the console's own, sends the
// workspace to a node's monitor, clears every node's wall with Clear wall,
// and changes a node's windows for the overview and the bus commands. Every
// change of a node's wall goes out at once as its retained desired wall,
// and again at every connection.
//
// User-interface thread only.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus/RemoteWall.h"

class BusConnection;

class RemoteWallControl {
  public:
    RemoteWallControl(BusConnection& connection, const std::string& wall,
                      const std::string& console);
    ~RemoteWallControl();
    RemoteWallControl(const RemoteWallControl&) = delete;
    RemoteWallControl& operator=(const RemoteWallControl&) = delete;

    std::vector<std::string> Subscriptions() const { return m_wall.Subscriptions(); }
    // The connection is new: the nodes' credentials go again (the desired
    // walls are retained, the connection sends them itself).
    void Reconnected();
    // A batch of the wall's messages.
    void Take(std::vector<std::pair<std::string, std::string>> messages);

    const RemoteWall& Wall() const { return m_wall; }

    // Send to wall on the `index`-th monitor of the online nodes (as the
    // monitor choice lists them): the workspace's layout over that
    // monitor, each window playing what its workspace panel plays.
    bool SendWorkspace(int index);
    bool SendWorkspaceTo(const std::string& node, int monitor);
    // Empties every node's wall.
    void ClearAll();
    // Changes one window of a node's wall and sends the wall.
    bool ChangeWindow(const std::string& node, size_t window,
                      const std::function<void(DesiredWindow&)>& change);
    // The window at a cell of a node's monitor (RemoteWall::WindowAtCell,
    // with the workspace's layout where the monitor's windows form none).
    std::optional<size_t> WindowAtCell(const std::string& node, int monitor, int cell, bool open);
    // Sends `command` to the node's command topic; false while not
    // connected.
    bool Forward(const std::string& node, const std::string& command);
    // A node's whole wall (a preset restored, a command).
    bool Replace(const std::string& node, std::vector<DesiredWindow> windows);

    // The file beside a preset: every node's wall now; and a preset's
    // record put back (a node it does not name is emptied), when it was
    // saved in the mode the wall is in.
    std::string PresetRecord() const;
    void RestorePresetRecord(const std::string& text);

    // Called after every batch that changed what shows, and after every
    // change the console made; one listener (the overview), or none.
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

    // The monitor choice's entries for the nodes' monitors:
    // "pc-2 · monitor 1".
    std::vector<std::string> MonitorChoiceEntries();

  private:
    void Publish(const std::string& node);
    void SendCredentials(const std::string& node);
    void RefreshMonitorChoice();
    void Changed();

    BusConnection& m_connection;
    RemoteWall m_wall;
    // The node monitors as the monitor choice lists them now.
    std::vector<RemoteMonitor> m_listed;
    std::function<void()> m_listener;
    bool m_saidNoTls = false;
    size_t m_problemsSaid = 0;
    // Reads the secret store for a node's credentials (it may take a
    // moment), joined before the connection goes.
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Reader> m_credentialReaders;
};

// Tells the wall's listeners that the operator acted on a node's wall: a
// tour gives way, as on this PC's own monitors, and no alarm of this PC's
// monitors ends.
void OperatorActedOnNode(const std::string& action);

// The control of the running bus; null while the bus is off.
RemoteWallControl* CurrentRemoteWall();
void SetCurrentRemoteWall(RemoteWallControl* control);

// The source `number` as a node plays it: its row without credentials and
// its name; nothing for a source that is not configured.
std::optional<DesiredSource> DesiredSourceOf(int number);
