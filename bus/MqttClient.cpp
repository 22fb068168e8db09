#include "bus/MqttClient.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::once_flag g_libraryReady;

using Clock = std::chrono::steady_clock;

// How long Stop waits for the thread to end once told: a loop that was told
// ends within a few milliseconds.
constexpr std::chrono::milliseconds kEndPatience{50};

} // namespace

struct MqttClient::Shared {
    explicit Shared(MqttOptions given, Handlers given_handlers)
        : options(std::move(given)), handlers(std::move(given_handlers))
    {
    }

    const MqttOptions options;

    // Guards everything below but the handlers.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool ended = false;
    mosquitto* client = nullptr; // of the attempt under way
    // The attempt's connection is made and its loop runs: another thread
    // may ask the library to disconnect it.
    bool looping = false;
    bool connected = false;
    // The attempt only starts a fresh session and leaves (see Run).
    bool renewing = false;
    // The broker accepted the attempt (its session exists), and since when.
    bool accepted = false;
    Clock::time_point acceptedAt{};
    int goodbyeMid = -1;
    bool goodbyeTaken = false;
    // What the library last reported as an error (a TLS failure says why
    // only there), for the reason of a loss.
    std::string lastError;
    // Why the broker refused or dropped the connection.
    std::string refusal;

    // The handlers, cleared by Stop; the client's thread calls them under
    // this lock, so none runs once Stop has cleared them.
    std::mutex handlerMutex;
    Handlers handlers;

    void Run();
    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
    // Null, with `why`, when none can be made as asked.
    mosquitto* MakeClient(bool cleanStart, const std::string& password, std::string& why);
    std::string Attempt(mosquitto* client);

    static void OnConnect(mosquitto*, void* data, int rc, int, const mosquitto_property*);
    static void OnDisconnect(mosquitto*, void* data, int rc, const mosquitto_property*);
    static void OnMessage(mosquitto*, void* data, const mosquitto_message* message,
                          const mosquitto_property*);
    static void OnPublish(mosquitto*, void* data, int mid, int, const mosquitto_property*);
    static void OnLog(mosquitto*, void* data, int level, const char* text);
};

mosquitto* MqttClient::Shared::MakeClient(bool cleanStart, const std::string& password,
                                          std::string& why)
{
    mosquitto* client = mosquitto_new(options.clientId.c_str(), cleanStart, this);
    if (!client) {
        why = "the client library cannot make a client";
        return nullptr;
    }
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // This thread runs the client; the library only has to lock.
    mosquitto_threaded_set(client, true);
    mosquitto_connect_v5_callback_set(client, &Shared::OnConnect);
    mosquitto_disconnect_v5_callback_set(client, &Shared::OnDisconnect);
    mosquitto_message_v5_callback_set(client, &Shared::OnMessage);
    mosquitto_publish_v5_callback_set(client, &Shared::OnPublish);
    mosquitto_log_callback_set(client, &Shared::OnLog);
    if (!options.willTopic.empty())
        mosquitto_will_set_v5(client, options.willTopic.c_str(), int(options.willPayload.size()),
                              options.willPayload.data(), 1, true, nullptr);
    if (!options.user.empty())
        mosquitto_username_pw_set(client, options.user.c_str(), password.c_str());
    if (options.tls) {
        const char* caFile = options.caFile.empty() ? nullptr : options.caFile.c_str();
        const char* caPath = caFile ? nullptr : "/etc/ssl/certs";
        const int rc = mosquitto_tls_set(client, caFile, caPath, nullptr, nullptr, nullptr);
        // Never without TLS when TLS was asked for: the password would
        // cross the network in the clear.
        if (rc != MOSQ_ERR_SUCCESS) {
            why = std::string("TLS cannot be set up (") +
                  (caFile ? "the CA file cannot be read" : mosquitto_strerror(rc)) + ")";
            mosquitto_destroy(client);
            return nullptr;
        }
        mosquitto_tls_opts_set(client, 1, nullptr, nullptr);
    }
    return client;
}

// One connection, from its attempt to its end; returns why it ended.
std::string MqttClient::Shared::Attempt(mosquitto* client)
{
    mosquitto_property* properties = nullptr;
    mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                 options.sessionExpirySeconds);
    mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                 options.maxPacketBytes);
    // Blocks this thread only: the name lookup and the TCP connection.
    int rc = mosquitto_connect_bind_v5(client, options.host.c_str(), options.port,
                                       options.keepAliveSeconds, nullptr, properties);
    const int connectErrno = errno;
    const bool connectFailed = rc != MOSQ_ERR_SUCCESS;
    mosquitto_property_free_all(&properties);
    if (rc == MOSQ_ERR_SUCCESS) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            looping = true;
        }
        // The loop wakes for the socket, for what other threads publish and
        // for a disconnect asked by Stop.
        const int timeoutMs = options.keepAliveSeconds * 1000;
        while (!Stopping()) {
            rc = mosquitto_loop(client, timeoutMs, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    const int loopErrno = errno;
    std::lock_guard<std::mutex> lock(mutex);
    looping = false;
    connected = false;
    std::string why;
    if (!refusal.empty())
        why = refusal;
    else if (rc == MOSQ_ERR_ERRNO)
        why = std::strerror(connectFailed ? connectErrno : loopErrno);
    else if (rc == MOSQ_ERR_EAI)
        why = "the broker's name is not known";
    else
        why = mosquitto_strerror(rc);
    if (!lastError.empty() && refusal.empty())
        why += " (" + lastError + ")";
    refusal.clear();
    lastError.clear();
    return why;
}

void MqttClient::Shared::Run()
{
    pthread_setname_np(pthread_self(), kThreadName);
    const std::string password =
        options.password && !options.user.empty() ? options.password() : std::string();
    size_t failures = 0;
    bool sessionMade = false;
    while (!Stopping()) {
        // A new client for each attempt: the first of the run starts a
        // fresh session (commands queued for an earlier run are old news),
        // the others take the session up again.
        std::string why;
        mosquitto* client = MakeClient(!sessionMade, password, why);
        bool renewed = false;
        if (client) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                this->client = client;
                accepted = false;
                renewing = !sessionMade;
            }
            why = Attempt(client);
            std::lock_guard<std::mutex> lock(mutex);
            this->client = nullptr;
            renewed = renewing && accepted;
            renewing = false;
            if (accepted) {
                sessionMade = true;
                if (Clock::now() - acceptedAt >= options.stableAfter)
                    failures = 0;
            }
        }
        if (client)
            mosquitto_destroy(client);
        if (Stopping())
            break;
        // The fresh session is made: the real connection follows at once.
        if (renewed)
            continue;
        const std::chrono::milliseconds wait =
            options.backoff.empty()
                ? std::chrono::milliseconds(1000)
                : options.backoff[std::min(failures, options.backoff.size() - 1)];
        ++failures;
        {
            std::lock_guard<std::mutex> lock(handlerMutex);
            if (handlers.lost)
                handlers.lost(why, wait);
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, wait, [this] { return stopping; });
    }
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    changed.notify_all();
}

void MqttClient::Shared::OnConnect(mosquitto* client, void* data, int rc, int,
                                   const mosquitto_property*)
{
    auto* shared = static_cast<Shared*>(data);
    if (rc != 0) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->refusal = std::string("refused: ") + mosquitto_reason_string(rc);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->accepted = true;
        shared->acceptedAt = Clock::now();
        if (shared->renewing) {
            // This connection started a fresh session: whatever an earlier
            // run left queued is gone. The session the broker keeps across
            // its own restarts is one that did not start clean (Mosquitto
            // saves no other), so the client leaves and comes back into it.
            mosquitto_disconnect(client);
            return;
        }
    }
    for (const std::string& topic : shared->options.subscriptions)
        mosquitto_subscribe_v5(client, nullptr, topic.c_str(), 1, 0, nullptr);
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->connected = true;
    }
    std::lock_guard<std::mutex> lock(shared->handlerMutex);
    if (shared->handlers.connected)
        shared->handlers.connected();
}

void MqttClient::Shared::OnDisconnect(mosquitto*, void* data, int rc, const mosquitto_property*)
{
    auto* shared = static_cast<Shared*>(data);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->connected = false;
    shared->changed.notify_all();
    // A v5 broker says why it drops a connection (another client with the
    // same name, a session taken over, a packet too large).
    if (rc > MOSQ_ERR_SUCCESS && rc >= 0x80 && shared->refusal.empty())
        shared->refusal = std::string("dropped: ") + mosquitto_reason_string(rc);
}

void MqttClient::Shared::OnMessage(mosquitto*, void* data, const mosquitto_message* message,
                                   const mosquitto_property*)
{
    auto* shared = static_cast<Shared*>(data);
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   message->payloadlen > 0 ? size_t(message->payloadlen) : 0);
    std::lock_guard<std::mutex> lock(shared->handlerMutex);
    if (shared->handlers.message)
        shared->handlers.message(message->topic ? message->topic : "", payload, message->retain);
}

void MqttClient::Shared::OnPublish(mosquitto*, void* data, int mid, int, const mosquitto_property*)
{
    auto* shared = static_cast<Shared*>(data);
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (mid == shared->goodbyeMid) {
        shared->goodbyeTaken = true;
        shared->changed.notify_all();
    }
}

void MqttClient::Shared::OnLog(mosquitto*, void* data, int level, const char* text)
{
    if (!(level & MOSQ_LOG_ERR) || !text)
        return;
    auto* shared = static_cast<Shared*>(data);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->lastError = std::string(text).substr(0, 300);
}

MqttClient::MqttClient(MqttOptions options, Handlers handlers)
    : m_shared(std::make_shared<Shared>(std::move(options), std::move(handlers)))
{
}

MqttClient::~MqttClient()
{
    Stop(std::chrono::milliseconds(0));
}

bool MqttClient::Start()
{
    if (m_started)
        return true;
    std::call_once(g_libraryReady, [] { mosquitto_lib_init(); });
    try {
        std::thread([shared = m_shared] { shared->Run(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    m_started = true;
    return true;
}

bool MqttClient::Running() const
{
    if (!m_started)
        return false;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return !m_shared->ended;
}

bool MqttClient::Publish(const std::string& topic, const std::string& payload, bool retain)
{
    Shared& shared = *m_shared;
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.client || !shared.connected || shared.stopping)
        return false;
    return mosquitto_publish(shared.client, nullptr, topic.c_str(), int(payload.size()),
                             payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
}

void MqttClient::Stop(std::chrono::milliseconds patience,
                      std::optional<std::pair<std::string, std::string>> goodbye)
{
    if (m_stopped)
        return;
    m_stopped = true;
    Shared& shared = *m_shared;
    {
        // No handler runs from here on.
        std::lock_guard<std::mutex> lock(shared.handlerMutex);
        shared.handlers = Handlers();
    }
    if (!m_started)
        return;
    const Clock::time_point until = Clock::now() + patience;
    std::unique_lock<std::mutex> lock(shared.mutex);
    // The loop runs on until the broker took the goodbye (or the connection
    // went, or the patience ran out).
    if (goodbye && shared.client && shared.connected) {
        int mid = -1;
        if (mosquitto_publish(shared.client, &mid, goodbye->first.c_str(),
                              int(goodbye->second.size()), goodbye->second.data(), 1,
                              true) == MOSQ_ERR_SUCCESS) {
            shared.goodbyeMid = mid;
            shared.changed.wait_until(lock, until,
                                      [&] { return shared.goodbyeTaken || !shared.connected; });
        }
    }
    shared.stopping = true;
    // Wakes the client's loop; a thread waiting between attempts wakes on
    // the condition. One blocked in a name lookup or a connection is not
    // waited for long: it ends by itself.
    if (shared.client && shared.looping)
        mosquitto_disconnect(shared.client);
    shared.changed.notify_all();
    shared.changed.wait_until(lock, std::min(until, Clock::now() + kEndPatience),
                              [&] { return shared.ended; });
}
