#pragma once

// A connection to an MQTT broker (Mosquitto's client library) on a thread of
// its own: it connects, keeps the connection, and when it is lost or
// refused connects again after a growing wait, for as long as it runs. It
// speaks MQTT 5: the console's session (its subscription, the commands
// queued while it is away) outlives a lost connection and a restart of the
// broker, and the broker never hands it a message larger than it takes. The
// first connection of a run starts the session afresh: what was queued for
// an earlier run is not carried out now.
// Toolkit-free.
//
// Thread contract: Start, Stop and the destructor on one thread (the
// user interface's); Publish from any thread; the handlers run on the
// client's thread, never after Stop returned.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MqttOptions {
    std::string host;
    int port = 1883;
    // The session's name at the broker; the same from one run to the next.
    std::string clientId;
    std::string user; // empty: no user name, no password
    // Called once on the client's thread before the first connection: the
    // secret store may take a moment to answer.
    std::function<std::string()> password;
    bool tls = false;
    std::string caFile; // empty: the system's certificate authorities
    // The broker gives the connection up 1.5 keep-alives after it last
    // heard from it (Mosquitto looks every 6 s), and publishes the will.
    int keepAliveSeconds = 5;
    // What the broker publishes (retained) when the connection is lost
    // without a goodbye.
    std::string willTopic;
    std::string willPayload;
    // Taken with QoS 1.
    std::vector<std::string> subscriptions;
    // The broker drops a message larger than this instead of sending it.
    uint32_t maxPacketBytes = 256 * 1024;
    // How long the broker keeps the session (and queues its messages) while
    // the connection is down.
    uint32_t sessionExpirySeconds = 600;
    // Waits before the 1st, 2nd, ... attempt after a loss; the last repeats.
    std::vector<std::chrono::milliseconds> backoff{
        std::chrono::milliseconds(1000),  std::chrono::milliseconds(2000),
        std::chrono::milliseconds(4000),  std::chrono::milliseconds(8000),
        std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
    // A connection up this long starts the backoff from its first wait.
    std::chrono::milliseconds stableAfter{10000};
};

class MqttClient {
  public:
    struct Handlers {
        // Connected and subscribed.
        std::function<void()> connected;
        // An attempt failed or the connection was lost: why, and when the
        // next attempt comes.
        std::function<void(const std::string& why, std::chrono::milliseconds again)> lost;
        // A message of a subscribed topic; `retained`: the broker kept it
        // from before and hands it over because of the subscription.
        std::function<void(const std::string& topic, std::string_view payload, bool retained)>
            message;
    };

    MqttClient(MqttOptions options, Handlers handlers);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts the client's thread; false when none could be made.
    bool Start();

    // Any thread. Hands the message to the broker with QoS 1; false, and
    // nothing sent, while not connected.
    bool Publish(const std::string& topic, const std::string& payload, bool retain);

    // Ends the connection for good: publishes `goodbye` (topic, payload;
    // retained) first when connected and waits up to `patience` for the
    // broker to take it, then a few milliseconds for the thread to end. A
    // thread that is still blocked (a name lookup, a connection to a host
    // that never answers) is left to end by itself: it owns what it uses
    // and calls no handler again.
    void Stop(std::chrono::milliseconds patience,
              std::optional<std::pair<std::string, std::string>> goodbye = std::nullopt);

    bool Running() const;

    // The name of the client's thread, as the system lists it.
    static constexpr const char* kThreadName = "pxw bus";

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
    bool m_stopped = false;
};
