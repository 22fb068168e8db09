#pragma once

// The console's connection to the message bus, as the user interface sees
// it: the MQTT client on its thread, what it hands over posted to the event
// loop, the retained state sent again at every connection, and the state of
// the connection in one line for the title band and the log.
//
// User-interface thread, but for what is marked otherwise.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bus/BusCommand.h"
#include "bus/BusNames.h"
#include "bus/BusSettings.h"
#include "bus/CommandIntake.h"
#include "bus/MqttClient.h"

class UiLink;

class BusConnection {
  public:
    struct Events {
        // Connected (again): everything retained is sent again by now; the
        // rest of the console's state is the listener's to send.
        std::function<void()> connected;
        // A command that is well-formed and within the rate.
        std::function<void(const BusCommand&)> command;
        // The one-line state changed.
        std::function<void()> stateChanged;
        // Topics taken beside the command topic, and their messages, as
        // they come (`retained`: kept by the broker from before).
        std::vector<std::string> topics;
        std::function<void(const std::string& topic, const std::string& payload, bool retained)>
            message;
        // Topic filters of the wall's other PCs taken besides the commands,
        // and their messages: the latest of each topic since the last
        // call, in one go, so that a wall of many tiles costs the event loop
        // one turn per batch rather than one per message.
        std::vector<std::string> wallTopics;
        std::function<void(std::vector<std::pair<std::string, std::string>>)> wallMessages;
    };

    // `settings` normalised and checked.
    BusConnection(const BusSettings& settings, const BrokerAddress& broker, Events events);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    bool Start();
    // Says "offline" on the presence topic and ends the connection, waiting
    // at most a fraction of a second.
    void Stop();

    const BusTopics& Topics() const { return m_topics; }
    // Whether the connection is over TLS (as the settings ask: never a
    // plain one instead).
    bool Secure() const { return m_secure; }

    // Kept, and sent now and at every later connection (retained).
    void Retain(const std::string& topic, const std::string& payload);
    // Any thread: sent now if connected; false when it is not.
    bool Send(const std::string& topic, const std::string& payload, bool retain);
    void Reply(const std::string& reply) { Send(m_topics.Reply(), reply, false); }

    bool Connected() const { return m_connected; }
    // "Bus: connected to 127.0.0.1:1883 · pxw/wall/node", ...
    const std::string& StateText() const { return m_state; }

  private:
    // On the client's thread.
    void OnMessage(const std::string& topic, std::string_view payload, bool retained);
    // Posted to the user-interface thread.
    void OnConnected();
    void OnLost(const std::string& why, std::chrono::milliseconds again);
    void SetState(std::string state);
    // On the client's thread: keeps a message of the wall's topics for the
    // next batch.
    void KeepWallMessage(const std::string& topic, std::string_view payload);
    void HandOverWallMessages();

    const BusTopics m_topics;
    const std::string m_brokerText;
    const bool m_secure;
    Events m_events;
    std::shared_ptr<UiLink> m_link;
    std::unique_ptr<MqttClient> m_client;
    // Topic -> payload of what is retained.
    std::map<std::string, std::string> m_retained;
    bool m_connected = false;
    std::string m_state;
    std::string m_lastLoss;

    // The client's thread only.
    CommandIntake m_intake;
    RefusalLog m_refusals;

    // The wall's messages not handed over yet, latest per topic; between
    // the client's thread and the user interface's.
    std::mutex m_wallMutex;
    std::map<std::string, std::string> m_wallInbox;
    std::vector<std::string> m_wallOrder;
    bool m_wallPosted = false;
    size_t m_wallDropped = 0;
};

// The password kept for the bus, read on the calling thread (the client's:
// the secret store may take a moment); empty when none is kept.
std::string ReadBusPassword();
