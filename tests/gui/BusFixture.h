#pragma once

// The application with its bus on, connected to a Mosquitto broker of its
// own on 127.0.0.1, and Mosquitto's own clients to talk to it: a sender of
// commands (mosquitto_pub) and watchers of topics (mosquitto_sub).

#include "WallFixture.h"

#include "app/ControlNames.h"

#include <memory>
#include <string>
#include <vector>

#include "support/MqttPeers.h"

namespace bustest {

class BusGuiTest : public pxwtest::WallGuiTest {
  protected:
    // Whether the stored settings turn the bus on.
    bool m_busOn = true;

    void PrepareWorkingDir() override;

    static std::string Topic(const std::string& leaf) { return "pxw/test/pc-1/" + leaf; }

    // Pumps until the bus says it is connected.
    bool WaitConnected(int timeoutMs = 10000);
    // A watcher of `topics`, subscribed by the time this returns.
    std::unique_ptr<pxwtest::MqttWatch> Watch(const std::vector<std::string>& topics);
    // Sends one command (an "id" is added), pumping until its reply comes;
    // the reply's text, or "" when none came within `timeoutMs`.
    std::string Ask(const std::string& command, int timeoutMs = 10000);
    // The reply document matched by "ok" and "error": {"id":…,"ok":true}.
    static std::string Ok(int id) { return "{\"id\":" + std::to_string(id) + ",\"ok\":true}"; }
    // Pumps until a line of `watch` matches `pattern`.
    bool WaitLine(pxwtest::MqttWatch& watch, const std::string& pattern, int timeoutMs);
    // Publishes the retained marker the watchers wait for (again after a
    // broker that forgot it).
    void PublishMarker();
    // Ask's sender and watcher start afresh (the broker went away).
    void ForgetClients();
    // The program's log so far.
    std::string ProgramLog() const;
    // Whether a thread of this process carries the bus client's name.
    static bool BusThreadRuns();

    std::unique_ptr<pxwtest::MqttBroker> broker;
    // The id the next Ask takes.
    int nextId = 1;

  private:
    std::unique_ptr<pxwtest::MqttSender> m_sender;
    std::unique_ptr<pxwtest::MqttWatch> m_replies;
};

} // namespace bustest
