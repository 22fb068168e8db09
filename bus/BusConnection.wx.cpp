/*
 * Joins the MQTT client, which calls back from a thread of its own, to the user interface.
 * Connection changes, accepted commands and messages on the listed topics are posted one by one
 * through UiLink, while wall messages gather in an inbox that is handed over as a batch. Replies
 * to commands and the log of refusals are dealt with on the client's thread. Start comes after
 * construction and before Stop. Stop cuts the link before it ends the client, so posted work that
 * is still waiting does nothing.
 */
#include "bus/BusConnection.wx.h"

#include <wx/app.h>

#include "base/EventLog.h"
#include "base/LogText.h"
#include "sources/SecretStore.h"

namespace {

// What the close of the program waits at most for the broker to take the
// goodbye and for the client's thread to end.
constexpr std::chrono::milliseconds kStopPatience{300};
// The most topics of the wall waiting for the user interface: far more than
// a wall of 64 nodes has, so only a publisher inventing topics loses any.
constexpr size_t kWallInboxMax = 20000;

// Rounds up, so a wait of 1500 ms reads "2 s" and a short one of 200 ms reads "1 s" instead of "0
// s".
std::string WholeSeconds(std::chrono::milliseconds span)
{
    return std::to_string((span.count() + 999) / 1000) + " s";
}

} // namespace

// Where the client's thread posts what it hands over, until the connection
// is stopped: then the link is cut, and what is still queued finds nobody.
class UiLink : public std::enable_shared_from_this<UiLink> {
  public:
    explicit UiLink(BusConnection* connection) : m_connection(connection) {}

    // User-interface thread.
    void Cut()
    {
        // Waits for a Post in progress. Once this returns, no further work is queued.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connection = nullptr;
    }

    // Any thread; the work runs on the user-interface thread.
    void Post(std::function<void(BusConnection&)> work)
    {
        // Held over both the test and the queuing, so Cut cannot slip in between them.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connection || !wxTheApp)
            return;
        // The queued call holds the link itself, not just the connection's address, so the link is
        // still there to be asked after the connection is gone. This needs the link to be owned by
        // a shared_ptr, as the constructor arranges.
        wxTheApp->CallAfter([self = shared_from_this(), work = std::move(work)] {
            // Cut only on this thread: reading here needs no lock.
            if (self->m_connection)
                work(*self->m_connection);
        });
    }

  private:
    std::mutex m_mutex;
    // Null once cut, and never set again after that.
    BusConnection* m_connection;
};

// Given to the client as a function, not as a value, so the connection keeps no copy of the
// password. The credentials file is used only when the secret service store cannot be opened; a
// store that opens but lacks the entry is not followed by a look in the file.
std::string ReadBusPassword()
{
    std::unique_ptr<SecretStore> store = OpenSecretServiceStore(std::chrono::milliseconds(2000));
    if (!store)
        store = OpenCredentialsFileStore(CredentialsFilePath());
    const std::optional<Credentials> kept = store->Lookup(kBusSecretKey);
    // Logs where the password was looked for and whether there was one, never the password. An
    // empty one counts as not kept.
    WriteProgramLog("bus: the password is " +
                    std::string(kept && !kept->password.empty() ? "read from " : "not kept in ") +
                    store->Name());
    return kept ? kept->password : std::string();
}

BusConnection::BusConnection(const BusSettings& settings, const BrokerAddress& broker,
                             Events events)
    : m_topics(settings.wall, settings.node), m_brokerText(BrokerText(broker)),
      m_secure(settings.tls), m_events(std::move(events)), m_link(std::make_shared<UiLink>(this))
{
    MqttOptions options;
    options.host = broker.host;
    options.port = broker.port;
    // A broker allows one connection per client id and closes the older one when the same id
    // connects again, so wall and node together must be unique. Wall "north" and node "desk1" give
    // "pxw-north-desk1".
    options.clientId = "pxw-" + settings.wall + "-" + settings.node;
    options.user = settings.user;
    options.password = &ReadBusPassword;
    options.tls = settings.tls;
    options.caFile = settings.caFile;
    // The broker publishes this will itself when the connection breaks without a goodbye. "online"
    // from OnConnected and "offline" from Stop go to the same topic.
    options.willTopic = m_topics.Online();
    options.willPayload = "offline";
    options.subscriptions = {m_topics.Command()};
    // Read from the member, because the parameter `events` was moved from above.
    for (const std::string& topic : m_events.topics)
        options.subscriptions.push_back(topic);
    for (const std::string& topic : m_events.wallTopics)
        options.subscriptions.push_back(topic);

    MqttClient::Handlers handlers;
    // Weak, so the handlers kept by the client do not keep the link alive.
    std::weak_ptr<UiLink> link = m_link;
    handlers.connected = [link] {
        if (auto alive = link.lock())
            alive->Post([](BusConnection& connection) { connection.OnConnected(); });
    };
    handlers.lost = [link](const std::string& why, std::chrono::milliseconds again) {
        if (auto alive = link.lock())
            alive->Post([why, again](BusConnection& connection) { connection.OnLost(why, again); });
    };
    // Goes straight to OnMessage without a post, so that runs on the client's thread and has to
    // post whatever touches the user interface.
    handlers.message = [this](const std::string& topic, std::string_view payload, bool retained) {
        OnMessage(topic, payload, retained);
    };
    m_client = std::make_unique<MqttClient>(std::move(options), std::move(handlers));
    // Set directly and not through SetState, so no event fires while the object is still being
    // built.
    m_state = "Bus: connecting to " + m_brokerText;
}

BusConnection::~BusConnection()
{
    Stop();
}

bool BusConnection::Start()
{
    WriteProgramLog("bus: connecting to " + m_brokerText + " as " + m_topics.Root());
    // Must come before Stop, which gives the client up. On failure the state text says that the
    // bus is off, and the caller gets false.
    if (m_client->Start())
        return true;
    WriteProgramLog("bus: no thread for the connection; the bus stays off");
    SetState("Bus: off (no thread for the connection)");
    return false;
}

void BusConnection::Stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (!m_client)
        return;
    m_link->Cut();
    // An orderly MQTT disconnect makes the broker discard the will, so "offline" has to be sent as
    // a message of its own. The wait is bounded, and the client may still be running afterwards.
    m_client->Stop(kStopPatience, std::make_pair(m_topics.Online(), std::string("offline")));
    if (m_client->Running())
        WriteProgramLog("bus: the connection to " + m_brokerText +
                        " had not ended when the bus stopped; it ends by itself");
    m_client.reset();
    // Still tells how things stood before the stop: with the link cut, no OnLost can have changed
    // it meanwhile.
    if (m_connected)
        WriteProgramLog("bus: disconnected from " + m_brokerText);
    m_connected = false;
}

// Remembers the latest payload of each topic and sends only changes. A value set while there is no
// connection is kept and goes out from OnConnected.
void BusConnection::Retain(const std::string& topic, const std::string& payload)
{
    auto found = m_retained.find(topic);
    if (found != m_retained.end() && found->second == payload)
        return;
    m_retained[topic] = payload;
    Send(topic, payload, true);
}

bool BusConnection::Send(const std::string& topic, const std::string& payload, bool retain)
{
    // The client outlives every thread that may call this: it goes only in
    // Stop, on the user-interface thread, after its handlers were cut.
    return m_client && m_client->Publish(topic, payload, retain);
}

void BusConnection::OnMessage(const std::string& topic, std::string_view payload, bool retained)
{
    if (topic != m_topics.Command()) {
        // Only an exact match counts. Other topics fall through to the wall's inbox.
        for (const std::string& taken : m_events.topics)
            if (topic == taken) {
                // The payload is only a view, so its text is copied for the later call.
                m_link->Post(
                    [topic, text = std::string(payload), retained](BusConnection& connection) {
                        if (connection.m_events.message)
                            connection.m_events.message(topic, text, retained);
                    });
                return;
            }
        if (m_events.wallMessages)
            KeepWallMessage(topic, payload);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    CommandIntakeResult result = m_intake.Take(payload, retained, now);
    // Sent from this thread at once, without waiting for the user interface.
    if (!result.reply.empty())
        Send(m_topics.Reply(), result.reply, false);
    // Note decides which lines are written, possibly none. The same `now` serves it and the
    // intake.
    if (!result.refusal.empty())
        for (const std::string& line :
             m_refusals.Note("bus: a command is refused: " + LogField(result.refusal), now))
            WriteProgramLog(line);
    if (!result.command)
        return;
    m_link->Post([command = std::move(*result.command)](BusConnection& connection) {
        if (connection.m_events.command)
            connection.m_events.command(command);
    });
}

void BusConnection::KeepWallMessage(const std::string& topic, std::string_view payload)
{
    std::lock_guard<std::mutex> lock(m_wallMutex);
    auto found = m_wallInbox.find(topic);
    if (found != m_wallInbox.end()) {
        // A newer message replaces the one still waiting. If topic A gets three messages and B one
        // before the handover, the batch holds two entries: A with its third payload, then B.
        found->second.assign(payload.data(), payload.size());
    } else if (m_wallInbox.size() < kWallInboxMax) {
        m_wallInbox.emplace(topic, std::string(payload));
        // Grows only together with the inbox, so each topic stands here once, in the order of
        // first arrival.
        m_wallOrder.push_back(topic);
    } else {
        // Only new topics are lost when the inbox is full. Those already waiting are still brought
        // up to date.
        ++m_wallDropped;
    }
    // One handover is queued at a time, and it takes whatever has gathered by then, so a burst of
    // messages does not flood the event queue.
    if (m_wallPosted)
        return;
    m_wallPosted = true;
    // Posted with m_wallMutex held, which takes the link's mutex inside it. The handover runs
    // without the link's mutex, so the two are never taken in the opposite order.
    m_link->Post([](BusConnection& connection) { connection.HandOverWallMessages(); });
}

void BusConnection::HandOverWallMessages()
{
    std::vector<std::pair<std::string, std::string>> batch;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_wallMutex);
        batch.reserve(m_wallOrder.size());
        for (std::string& topic : m_wallOrder) {
            // Always found, because KeepWallMessage adds a topic to both containers under this
            // lock.
            auto found = m_wallInbox.find(topic);
            batch.emplace_back(std::move(topic), std::move(found->second));
        }
        m_wallOrder.clear();
        m_wallInbox.clear();
        // Cleared under the same lock that empties the inbox, so a message arriving just
        // afterwards queues a new handover and is not left waiting.
        m_wallPosted = false;
        dropped = m_wallDropped;
        m_wallDropped = 0;
    }
    if (dropped > 0)
        WriteProgramLog("bus: " + std::to_string(dropped) +
                        " messages of the wall's topics left unread: more topics than a wall has");
    // Called after the lock is released, so the client's thread can go on storing messages while
    // the batch is worked through.
    if (m_events.wallMessages)
        m_events.wallMessages(std::move(batch));
}

void BusConnection::OnConnected()
{
    m_connected = true;
    // Forgotten on success, so the next failure is logged even when its reason is the same as
    // before.
    m_lastLoss.clear();
    WriteProgramLog("bus: connected to " + m_brokerText + " as " + m_topics.Root());
    SetState("Bus: connected to " + m_brokerText + " \xC2\xB7 " + m_topics.Root());
    // Needed on each connection, since the will may have left "offline" on this topic.
    Send(m_topics.Online(), "online", true);
    // The broker may lack these values or hold old ones, so all that Retain remembers is sent
    // again.
    for (const auto& [topic, payload] : m_retained)
        Send(topic, payload, true);
    if (m_events.connected)
        m_events.connected();
}

void BusConnection::OnLost(const std::string& why, std::chrono::milliseconds again)
{
    // Saved before the flag is cleared, because the log line tells a lost connection from a failed
    // attempt.
    const bool wasConnected = m_connected;
    m_connected = false;
    // Cleaned up before the comparison, as m_lastLoss holds the same form.
    const std::string reason = LogField(why);
    // A broker that stays away is said once, not at every attempt.
    if (wasConnected || reason != m_lastLoss)
        WriteProgramLog("bus: " + std::string(wasConnected ? "lost " : "cannot reach ") +
                        m_brokerText + ": " + reason + "; trying again, first in " +
                        WholeSeconds(again));
    m_lastLoss = reason;
    // Updated at every attempt, even when nothing is logged, because the waiting time may differ.
    SetState("Bus: not connected to " + m_brokerText + " (" + reason + ") \xC2\xB7 again in " +
             WholeSeconds(again));
}

void BusConnection::SetState(std::string state)
{
    // Stored before the event, so a listener that asks for the state reads the new text.
    m_state = std::move(state);
    if (m_events.stateChanged)
        m_events.stateChanged();
}
