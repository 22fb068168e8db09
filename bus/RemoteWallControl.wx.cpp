/*
 * Ties the console's model of the wall nodes to the bus, the monitor choice, the operator's wall
 * actions and the presets. Incoming messages go through Take into m_wall, and the choice and the
 * listener are refreshed if something changed. Edits run the other way: the model is changed
 * first, then Publish retains the node's new document and has its sources' credentials sent, and
 * then the listener is told. Credentials are looked up on threads of their own, which the
 * destructor joins. The callbacks registered by the constructor hold this object and are withdrawn
 * before it goes.
 */
#include "bus/RemoteWallControl.wx.h"

#include <wx/choice.h>

#include <map>
#include <set>

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "base/LogText.h"
#include "bus/BusConnection.wx.h"
#include "bus/WallPreset.h"
#include "playback/panel/IPPanel.wx.h"
#include "presets/PresetWall.h"
#include "sources/Credentials.h"
#include "sources/SecretStore.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"
#include "wall/MonitorArrangement.h"
#include "wall/WallStartup.wx.h"
#include "workspace/DragDrop.wx.h"
#include "workspace/LayoutTable.h"
#include "workspace/LayoutWindows.wx.h"
#include "workspace/WallActions.h"

namespace {

// Not owned here: it is null until SetCurrentRemoteWall sets it, and whoever sets it has to clear
// it before the control is destroyed.
RemoteWallControl* g_remoteWall = nullptr;

// The damaged documents of the wall said in the log, the rest counted only:
// a broken node that sends one a second does not fill the log.
constexpr size_t kProblemsSaidMax = 20;

// Returns a window in every case, which SendWorkspaceTo relies on when it dereferences the result.
// A sequence goes first; if none of its steps names a configured source, the panel's single source
// is taken instead, and without that the window is empty.
std::optional<DesiredWindow> WindowPlaying(const IPPanel& panel, const WallRect& rect)
{
    DesiredWindow window;
    window.rect = rect;
    if (const TileSequence* sequence = panel.Sequence()) {
        for (const SequenceStep& step : sequence->steps) {
            const std::optional<DesiredSource> source = DesiredSourceOf(step.source);
            if (!source || window.steps.size() >= kDesiredStepsMax)
                continue;
            window.steps.push_back(
                {*source, static_cast<int>(std::max<int64_t>(1, step.dwell.count()))});
        }
        if (!window.steps.empty()) {
            window.sequence = sequence->name.substr(0, kDesiredNameMax);
            return window;
        }
    }
    window.source = DesiredSourceOf(panel.m_sourceIndex);
    return window;
}

// Passing through a set gives each source number once, in ascending order: windows with 7, 3 and 7
// yield 3 and 7.
std::vector<int> SourcesOf(const DesiredWall& wall)
{
    std::set<int> numbers;
    for (const DesiredWindow& window : wall.windows) {
        if (window.source)
            numbers.insert(window.source->number);
        for (const DesiredStep& step : window.steps)
            numbers.insert(step.source.number);
    }
    return {numbers.begin(), numbers.end()};
}

// A network source's address split from the credentials typed into it; a
// file's path or the demo's as it is.
AddressCredentials InlineCredentials(const SourceEntry& row)
{
    if (row.type == SourceTypeStreamUrl)
        return SplitAddressCredentials(row.address, AddressForm::Url);
    // The range test depends on the order of the source types: those between SourceTypeNone and
    // SourceTypeLocalFile are treated as devices. Stream addresses are dealt with first because
    // they are split by the rules for a URL.
    if (row.type > SourceTypeNone && row.type < SourceTypeLocalFile)
        return SplitAddressCredentials(row.address, AddressForm::Device);
    return {row.address, {}};
}

} // namespace

std::optional<DesiredSource> DesiredSourceOf(int number)
{
    if (!IsUsedSource(g_sourceTable, number))
        return std::nullopt;
    const SourceEntry& row = (*g_sourceTable)[number];
    DesiredSource source;
    source.number = number;
    source.type = row.type;
    source.channel = row.channel;
    // What the row holds goes, less any credentials typed into it.
    source.address = InlineCredentials(row).address.substr(0, kDesiredAddressMax);
    source.name = SourceName(number).substr(0, kDesiredNameMax);
    return source;
}

void OperatorActedOnNode(const std::string& action)
{
    // A place on none of this PC's monitors.
    const WallArea elsewhere{-1000000, -1000000, 1, 1};
    OperatorActedOnWall(action, &elsewhere);
}

RemoteWallControl* CurrentRemoteWall()
{
    return g_remoteWall;
}

void SetCurrentRemoteWall(RemoteWallControl* control)
{
    g_remoteWall = control;
}

RemoteWallControl::RemoteWallControl(BusConnection& connection, const std::string& wall,
                                     const std::string& console)
    : m_connection(connection), m_wall(wall, console)
{
    // From here on outside code can call into this object, through lambdas that hold `this`; each
    // hook set here has its counterpart in the destructor.
    SetMonitorChoiceExtras([this] { return MonitorChoiceEntries(); });
    RemoteWallActions actions;
    actions.send = [this](int index) { SendWorkspace(index); };
    actions.clear = [this] { ClearAll(); };
    SetRemoteWallActions(std::move(actions));
    PresetWallKeeper keeper;
    keeper.save = [this] { return std::optional<std::string>(PresetRecord()); };
    keeper.restore = [this](const std::optional<std::string>& text) {
        // A preset saved without the wall's other PCs leaves them as they are.
        if (text)
            RestorePresetRecord(*text);
    };
    SetPresetWallKeeper(std::move(keeper));
}

RemoteWallControl::~RemoteWallControl()
{
    // The hooks are withdrawn first, so that no action can start another credential reader while
    // the existing ones are joined.
    SetPresetWallKeeper({});
    SetRemoteWallActions({});
    SetMonitorChoiceExtras({});
    // Destroying a std::thread that is still joinable ends the program. The wait may last as long
    // as a reader's lookup in the secret store.
    for (Reader& reader : m_credentialReaders)
        reader.thread.join();
    // With the list empty, RefreshMonitorChoice takes the nodes' entries out and adds none,
    // provided g_remoteWall no longer points to this object.
    m_listed.clear();
    RefreshMonitorChoice();
}

// Sends only the credentials again, for nodes with at least one desired window; the desired
// documents are not published here.
void RemoteWallControl::Reconnected()
{
    for (const auto& [name, node] : m_wall.Nodes())
        if (!node.desired.windows.empty())
            SendCredentials(name);
}

void RemoteWallControl::Take(std::vector<std::pair<std::string, std::string>> messages)
{
    // Collected over the whole batch, so that many messages cause at most one refresh of the
    // choice and one call of the listener.
    bool nodes = false;
    bool shown = false;
    for (const auto& [topic, payload] : messages) {
        std::string problem;
        const RemoteChange change = m_wall.Take(topic, payload, problem);
        if (!problem.empty() && m_problemsSaid++ < kProblemsSaidMax)
            WriteProgramLog("bus: " + LogField(topic) + " is not read: " + LogField(problem));
        nodes = nodes || change == RemoteChange::Nodes;
        shown = shown || change != RemoteChange::None;
    }
    if (nodes)
        RefreshMonitorChoice();
    if (shown)
        Changed();
}

// Also records in m_listed what the entries stand for: entry i is m_listed[i], and SendWorkspace
// later takes that index. The two must be rebuilt together.
std::vector<std::string> RemoteWallControl::MonitorChoiceEntries()
{
    m_listed = m_wall.OnlineMonitors();
    std::vector<std::string> entries;
    for (const RemoteMonitor& monitor : m_listed)
        entries.push_back(monitor.node + " \xC2\xB7 monitor " + std::to_string(monitor.monitor));
    return entries;
}

void RemoteWallControl::RefreshMonitorChoice()
{
    auto* choice = FindControl<wxChoice>(control::kSetupMonitor);
    if (!choice)
        return;
    // The operator's choice stays where it is while other entries come
    // and go.
    const wxString chosen = choice->GetStringSelection();
    // The first g_monitorCount entries are this PC's own monitors and stay. With two of them and
    // three node entries, the last three are deleted from the end.
    while (static_cast<int>(choice->GetCount()) > g_monitorCount && !choice->IsEmpty())
        choice->Delete(choice->GetCount() - 1);
    if (g_remoteWall == this || !m_listed.empty())
        for (const std::string& entry : MonitorChoiceEntries())
            choice->Append(wxString::FromUTF8(entry));
    // Looked up by its text, because an entry's position shifts when nodes come and go. If the
    // chosen entry has gone, the first one is selected.
    const int again = chosen.empty() ? wxNOT_FOUND : choice->FindString(chosen, true);
    if (again != wxNOT_FOUND)
        choice->SetSelection(again);
    else if (!choice->IsEmpty())
        choice->SetSelection(0);
}

bool RemoteWallControl::SendWorkspace(int index)
{
    // The index refers to the node entries alone, not to the whole choice with this PC's monitors
    // in front; an index outside the list last built is refused.
    if (index < 0 || index >= static_cast<int>(m_listed.size()))
        return false;
    OperatorActedOnNode("Send to wall");
    return SendWorkspaceTo(m_listed[static_cast<size_t>(index)].node,
                           m_listed[static_cast<size_t>(index)].monitor);
}

// Panels are matched with the layout's rectangles in order, the rectangles being worked out for
// the node's monitor and its position on that desktop. In a layout of four cells with three panels
// the fourth window is sent empty; panels beyond the last cell are not sent.
bool RemoteWallControl::SendWorkspaceTo(const std::string& node, int monitor)
{
    const RemoteNode* remote = m_wall.Node(node);
    if (!remote || !remote->IsNode() || monitor < 1 ||
        monitor > static_cast<int>(remote->announcement->monitors.size()))
        return false;
    const WallRect area = remote->announcement->monitors[static_cast<size_t>(monitor - 1)];
    std::vector<DesiredWindow> windows;
    auto workspacePanel = g_panels.begin();
    for (const LayoutRect& r :
         LayoutRectangles(g_layoutType, area.width, area.height, area.x, area.y)) {
        const WallRect rect{r.x, r.y, r.width, r.height};
        if (workspacePanel != g_panels.end()) {
            windows.push_back(*WindowPlaying(**workspacePanel, rect));
            ++workspacePanel;
        } else {
            DesiredWindow empty;
            empty.rect = rect;
            windows.push_back(empty);
        }
    }
    // Has to succeed before Publish, which sends whatever document the model holds at that moment.
    if (!m_wall.SendToMonitor(node, monitor, std::move(windows), g_pxwMode))
        return false;
    WriteProgramLog("bus: Send to wall on " + node + " monitor " + std::to_string(monitor));
    Publish(node);
    Changed();
    return true;
}

void RemoteWallControl::ClearAll()
{
    // The model names only the nodes it emptied, so a node that showed nothing gets no message.
    for (const std::string& node : m_wall.ClearAll(g_pxwMode))
        Publish(node);
    Changed();
}

bool RemoteWallControl::ChangeWindow(const std::string& node, size_t window,
                                     const std::function<void(DesiredWindow&)>& change)
{
    if (!m_wall.ChangeWindow(node, window, change, g_pxwMode))
        return false;
    Publish(node);
    Changed();
    return true;
}

// May add an empty window to the model without publishing it; the ChangeWindow that follows sends
// it together with its content.
std::optional<size_t> RemoteWallControl::WindowAtCell(const std::string& node, int monitor,
                                                      int cell, bool open)
{
    return m_wall.WindowAtCell(node, monitor, cell, g_layoutType, open);
}

bool RemoteWallControl::Forward(const std::string& node, const std::string& command)
{
    return m_connection.Send(m_wall.CommandTopic(node), command, false);
}

bool RemoteWallControl::Replace(const std::string& node, std::vector<DesiredWindow> windows)
{
    if (!m_wall.Replace(node, std::move(windows), g_pxwMode))
        return false;
    Publish(node);
    Changed();
    return true;
}

std::string RemoteWallControl::PresetRecord() const
{
    WallPresetNodes nodes;
    // Nodes without windows are left out. On restore, a node missing from the record has its wall
    // emptied, so nothing is lost by it.
    for (const auto& [name, node] : m_wall.Nodes())
        if (!node.desired.windows.empty())
            nodes[name] = node.desired;
    return FormatWallPreset(nodes);
}

void RemoteWallControl::RestorePresetRecord(const std::string& text)
{
    std::string error;
    const std::optional<WallPresetNodes> nodes = ParseWallPreset(text, error);
    if (!nodes) {
        WriteProgramLog("preset restore: the windows of the wall's other PCs are not restored: " +
                        LogField(error));
        return;
    }
    // All saved walls are checked before the first one is touched, so one with another mode leaves
    // every node as it is instead of half restoring the preset.
    for (const auto& [name, wall] : *nodes)
        if (wall.mode != g_pxwMode) {
            WriteProgramLog("preset restore: the windows of " + name +
                            " were saved in another PXW mode and are not restored");
            return;
        }
    // The names are gathered first, so the walk over the live node map is finished before Replace
    // changes it and calls the listener.
    std::vector<std::string> emptied;
    for (const auto& [name, node] : m_wall.Nodes())
        if (!node.desired.windows.empty() && !nodes->count(name))
            emptied.push_back(name);
    for (const std::string& name : emptied)
        Replace(name, {});
    for (const auto& [name, wall] : *nodes)
        if (!Replace(name, wall.windows))
            WriteProgramLog("preset restore: " + name +
                            " is not restored: more PCs than a wall has");
}

// Call it after the model has changed: both the document and the list of sources are read from
// there. The document goes first, then the credentials for the sources it names.
void RemoteWallControl::Publish(const std::string& node)
{
    m_connection.Retain(m_wall.DesiredTopic(node), m_wall.DesiredText(node));
    SendCredentials(node);
}

void RemoteWallControl::SendCredentials(const std::string& node)
{
    const RemoteNode* remote = m_wall.Node(node);
    if (!remote)
        return;
    const std::vector<int> sources = SourcesOf(remote->desired);
    if (sources.empty())
        return;
    if (!m_connection.Secure()) {
        // Said once per control, since this point is reached again with each edit of a wall while
        // the connection lacks TLS.
        if (!m_saidNoTls)
            WriteProgramLog("bus: the connection is not TLS: a node gets the sources' "
                            "credentials only over TLS, and none are sent");
        m_saidNoTls = true;
        return;
    }
    // Credentials typed into an address count when the store keeps none.
    std::map<int, Credentials> typed;
    // The source table is read here, on the calling thread, and the reader gets copies, so it does
    // not touch the table while the operator may be editing it.
    for (int source : sources)
        if (IsUsedSource(g_sourceTable, source)) {
            const AddressCredentials split = InlineCredentials((*g_sourceTable)[source]);
            if (!split.credentials.Empty())
                typed[source] = split.credentials;
        }
    // The secret store may take a moment: read on a thread of its own, sent
    // from there (the connection sends from any thread and outlives it).
    for (auto reader = m_credentialReaders.begin(); reader != m_credentialReaders.end();) {
        // A set flag means the reader has done its work, so the join does not hold up the user
        // interface. Readers still busy stay in the list for a later call or the destructor.
        if (*reader->done) {
            reader->thread.join();
            reader = m_credentialReaders.erase(reader);
        } else {
            ++reader;
        }
    }
    // Shared by the thread and its list entry, so the flag stays in place when the vector moves
    // its entries.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Only the connection is captured by reference; topic, source numbers and typed credentials
    // are copies, because this function returns long before the thread may be done.
    std::thread thread(
        [&connection = m_connection, topic = m_wall.CredentialsTopic(node), sources, typed, done] {
            std::unique_ptr<SecretStore> store =
                OpenSecretServiceStore(std::chrono::milliseconds(2000));
            // The credentials file is the fallback for when the secret service cannot be opened,
            // not for a single source missing from it.
            if (!store)
                store = OpenCredentialsFileStore(CredentialsFilePath());
            std::vector<NodeCredential> credentials;
            for (int source : sources) {
                std::optional<Credentials> kept = store->Lookup(source);
                // Stored credentials win over typed ones. If the store holds an entry for source 3
                // but none for 5, source 3 uses the store and 5 what was typed into its address; a
                // source with neither is left out of the message.
                if ((!kept || kept->Empty()) && typed.count(source))
                    kept = typed.at(source);
                if (kept && !kept->Empty())
                    credentials.push_back({source, kept->user, kept->password});
            }
            if (!credentials.empty())
                connection.Send(topic, FormatNodeCredentials(credentials), false);
            *done = true;
        });
    m_credentialReaders.push_back({std::move(thread), std::move(done)});
}

void RemoteWallControl::Changed()
{
    if (m_listener)
        m_listener();
}
