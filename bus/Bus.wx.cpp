#include "bus/Bus.wx.h"

#include <wx/stattext.h>

#include <memory>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "app/Settings.wx.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "bus/BusAlarms.wx.h"
#include "bus/BusCommands.wx.h"
#include "bus/BusConnection.wx.h"
#include "bus/BusPublisher.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "bus/WallNode.wx.h"
#include "bus/WallOverview.wx.h"

namespace {

// What runs while the bus is on. The publisher, the wall node and the
// alarms go before the connection they use.
struct RunningBus {
    WallRole role = WallRole::Console;
    std::unique_ptr<BusConnection> connection;
    std::unique_ptr<BusAlarms> alarms;
    std::unique_ptr<BusPublisher> publisher;
    std::unique_ptr<WallNode> node;
    // The wall's nodes, for a console only.
    std::unique_ptr<RemoteWallControl> remoteWall;

    ~RunningBus()
    {
        SetCurrentRemoteWall(nullptr);
        WallOverviewFollows(nullptr);
        remoteWall.reset();
        publisher.reset();
        node.reset();
        alarms.reset();
        if (connection)
            connection->Stop();
    }
};

std::unique_ptr<RunningBus> g_bus;

void ShowState(const std::string& text)
{
    if (auto* state = FindControl<wxStaticText>(control::kBusState))
        state->SetLabel(wxString::FromUTF8(text));
}

std::string Describe(const BusCommand& command)
{
    std::string text = BusCommandWord(command.kind);
    if (command.source >= 0)
        text += " source " + std::to_string(command.source);
    if (command.target.panel > 0)
        text += " on panel " + std::to_string(command.target.panel);
    else if (command.target.monitor > 0)
        text += " on monitor " + std::to_string(command.target.monitor) +
                (command.target.cell > 0 ? " cell " + std::to_string(command.target.cell) : "");
    if (!command.target.node.empty())
        text += " of " + command.target.node;
    if (!command.name.empty())
        text += " " + LogField(JsonString(command.name));
    if (!command.from.empty())
        text += " from \"" + LogField(command.from) + "\"";
    return text;
}

void Carry(const BusCommand& command)
{
    if (!g_bus)
        return;
    BusCommandContext context{*g_bus->alarms};
    std::string error;
    // A console sends a node the rows it has no file for; a console takes
    // rows from nobody.
    if (command.row && g_bus->role != WallRole::Node)
        error = "\"row\" is taken by a wall node only";
    else if (command.row)
        g_bus->node->TakeRow(*command.row, error);
    if (error.empty())
        error = RunBusCommand(command, context);
    WriteProgramLog("bus: " + Describe(command) +
                    (error.empty() ? ": done" : ": refused: " + error));
    g_bus->connection->Reply(BusReply(command.id, error));
    // A command may have opened or closed windows.
    if (g_bus && g_bus->publisher)
        g_bus->publisher->SweepSoon();
}

} // namespace

void StartBus()
{
    StartBus(PxwSettings().Bus());
}

void StartBus(const BusSettings& given)
{
    StopBus();
    if (!given.On())
        return;
    const BusSettings settings = NormalisedBusSettings(given);
    const std::string problem = CheckBusSettings(settings);
    std::string error;
    const std::optional<BrokerAddress> broker =
        ParseBrokerAddress(settings.broker, settings.tls, error);
    if (!problem.empty() || !broker) {
        WriteProgramLog("bus: off: " + LogField(problem.empty() ? error : problem));
        ShowState("Bus: off (" + (problem.empty() ? error : problem) + ")");
        return;
    }
    auto bus = std::make_unique<RunningBus>();
    bus->role = settings.role;
    BusConnection::Events events;
    events.topics = WallNode::Topics(BusTopics(settings.wall, settings.node), settings.role);
    events.message = [](const std::string& topic, const std::string& payload, bool retained) {
        if (g_bus && g_bus->node)
            g_bus->node->Message(topic, payload, retained);
    };
    events.connected = [] {
        if (g_bus && g_bus->publisher)
            g_bus->publisher->Republish();
        if (g_bus && g_bus->remoteWall)
            g_bus->remoteWall->Reconnected();
    };
    // The wall's other PCs, for a console; the control is made with the
    // connection it sends on, so the subscriptions come from a model of the
    // same names.
    if (settings.role == WallRole::Console)
        events.wallTopics = RemoteWall(settings.wall, settings.node).Subscriptions();
    events.wallMessages = [](std::vector<std::pair<std::string, std::string>> messages) {
        if (g_bus && g_bus->remoteWall)
            g_bus->remoteWall->Take(std::move(messages));
    };
    events.command = &Carry;
    events.stateChanged = [] {
        if (g_bus && g_bus->connection)
            ShowState(g_bus->connection->StateText());
    };
    bus->connection = std::make_unique<BusConnection>(settings, *broker, std::move(events));
    bus->alarms = std::make_unique<BusAlarms>([] {
        if (g_bus && g_bus->publisher)
            g_bus->publisher->SweepSoon();
    });
    bus->publisher = std::make_unique<BusPublisher>(*bus->connection, *bus->alarms);
    bus->node = std::make_unique<WallNode>(*bus->connection, *bus->alarms, settings.role, [] {
        if (g_bus && g_bus->publisher)
            g_bus->publisher->SweepSoon();
    });
    if (settings.role == WallRole::Console) {
        bus->remoteWall =
            std::make_unique<RemoteWallControl>(*bus->connection, settings.wall, settings.node);
        SetCurrentRemoteWall(bus->remoteWall.get());
        WallOverviewFollows(bus->remoteWall.get());
    }
    g_bus = std::move(bus);
    ShowState(g_bus->connection->StateText());
    if (!g_bus->connection->Start())
        ShowState(g_bus->connection->StateText());
}

void StopBus()
{
    if (!g_bus)
        return;
    std::unique_ptr<RunningBus> bus = std::move(g_bus);
    bus.reset();
    ShowState("");
}

bool BusRunning()
{
    return g_bus != nullptr;
}

std::string BusStateText()
{
    return g_bus && g_bus->connection ? g_bus->connection->StateText() : std::string();
}
