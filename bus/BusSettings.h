#pragma once

// How the console reaches the message bus, as the operator sets it on the
// bus page and the settings file keeps it (its "Bus" group). An empty
// broker turns the bus off: the program then opens no connection and
// starts no thread for it. Toolkit-free.

#include <optional>
#include <string>
#include <string_view>

#include "bus/WallNodes.h"

// The role as the settings file keeps it ("console" or "node", the words of
// WallRoleWord): anything but "node" (in any case, blanks around it
// allowed) is the console, so a hand-edited value never turns a console
// into a PC without an operator window.
WallRole StoredWallRole(std::string_view text);

struct BusSettings {
    std::string broker; // "host:port", "host" or "[v6 address]:port"; empty = off
    std::string wall;   // the wall's name in the topics
    std::string node;   // this console's name in the topics
    std::string user;   // empty = anonymous; the password is in the secret store
    bool tls = false;
    std::string caFile; // the CA the broker's certificate must chain to; empty = the system's
    // The operator's console, or a node whose monitors belong to the wall
    // and that shows what a console asks of it.
    WallRole role = WallRole::Console;

    bool On() const { return !broker.empty(); }
};

// The wall's name when none is set.
inline constexpr const char* kDefaultWallName = "wall";

struct BrokerAddress {
    std::string host;
    int port = 0;
};

// MQTT's own ports, taken when the address names none.
constexpr int kMqttPort = 1883;
constexpr int kMqttTlsPort = 8883;

// Reads "host:port", "host" (the default port of `tls`), "[::1]:1883" or
// "[::1]". A host is 1..253 bytes of letters, digits, '.', '-', '_' (or,
// within brackets, a v6 address of hex digits, ':' and '.'); a port is
// 1..65535. Empty with `error` set otherwise.
std::optional<BrokerAddress> ParseBrokerAddress(std::string_view text, bool tls,
                                                std::string& error);

// What is wrong with the settings, as the bus page says it; empty when
// nothing is (and always for settings that turn the bus off).
std::string CheckBusSettings(const BusSettings& settings);

// The settings as the console uses them: blanks around each text taken
// away, the default wall and node names where none is set.
BusSettings NormalisedBusSettings(BusSettings settings);

// "127.0.0.1:1883", with brackets around a v6 host.
std::string BrokerText(const BrokerAddress& address);
