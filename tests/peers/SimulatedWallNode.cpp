// A wall node that shows no video: it speaks a node's topics only, through
// Mosquitto's own client library, so that a console can be tried against a
// wall of many PCs on one machine.
//
//   pxw-simulated-wall-node PORT WALL NODE MONITORS CELLS ROUNDS
//
// It announces MONITORS monitors of 1920x1080 side by side (retained), says
// "online" (retained, "offline" its last will), then, once a second for
// ROUNDS rounds, publishes every tile "wall-<m>-<c>" (CELLS per monitor,
// retained) in a state that changes every round; the round after the last
// sets every tile "failed", so a watcher knows what the latest states are.
// Then it says "offline" and ends. Exit code 0 when everything was handed to
// the broker.

#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* const kStates[] = {"live", "stalled", "retrying", "connecting"};

std::string TileDocument(int source, const char* state)
{
    return "{\"source\":" + std::to_string(source) + ",\"name\":\"Camera " +
           std::to_string(source) + "\",\"state\":\"" + state +
           "\",\"reason\":\"\",\"slow\":false,\"since\":\"2027-01-03T18:00:00.000Z\","
           "\"picture_age_ms\":40,\"retry_in_ms\":null,\"alarm\":false}";
}

bool Publish(mosquitto* client, const std::string& topic, const std::string& payload)
{
    return mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, true) == MOSQ_ERR_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s PORT WALL NODE MONITORS CELLS ROUNDS\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string root = std::string("pxw/") + argv[2] + "/" + argv[3] + "/";
    const int monitors = std::atoi(argv[4]);
    const int cells = std::atoi(argv[5]);
    const int rounds = std::atoi(argv[6]);

    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(argv[3], true, nullptr);
    if (!client)
        return 1;
    mosquitto_will_set(client, (root + "online").c_str(), 7, "offline", 1, true);
    if (mosquitto_connect(client, "127.0.0.1", port, 5) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "%s: no connection to 127.0.0.1:%d\n", argv[3], port);
        return 1;
    }
    std::string announcement = "{\"role\":\"node\",\"arrangement\":1,\"monitors\":[";
    for (int m = 0; m < monitors; ++m)
        announcement += std::string(m ? "," : "") + "{\"x\":" + std::to_string(m * 1920) +
                        ",\"y\":0,\"width\":1920,\"height\":1080}";
    announcement += "]}";
    bool ok = Publish(client, root + "monitors", announcement) &&
              Publish(client, root + "online", "online");

    auto next = std::chrono::steady_clock::now();
    for (int round = 0; ok && round <= rounds; ++round) {
        for (int m = 1; m <= monitors; ++m)
            for (int c = 1; c <= cells; ++c) {
                const int tile = (m - 1) * cells + c;
                const char* state = round == rounds ? "failed" : kStates[(round + tile) % 4];
                ok = ok &&
                     Publish(client,
                             root + "tiles/wall-" + std::to_string(m) + "-" + std::to_string(c),
                             TileDocument(tile % 64, state));
            }
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
    }
    ok = ok && Publish(client, root + "online", "offline");
    // What is queued goes before the goodbye.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    return ok ? 0 : 1;
}
