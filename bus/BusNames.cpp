/*
 * Checks and builds the names that form a console's topics. A name that passes the check is
 * exactly one topic level, and the host-name fallback maps characters through the same table, so
 * its result passes too.
 */
#include "bus/BusNames.h"

#include <unistd.h>

#include <climits>

namespace {

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool IsBusName(std::string_view name)
{
    if (name.empty() || name.size() > kBusNameMax)
        return false;
    for (const char c : name)
        if (!IsNameChar(c))
            return false;
    return true;
}

std::string DefaultNodeName(std::string_view hostName)
{
    const size_t dot = hostName.find('.');
    // Cut before mapping, as '.' is itself a legal name character: "pc 7.lan" becomes "pc-7", not
    // "pc-7.lan".
    if (dot != std::string_view::npos)
        hostName = hostName.substr(0, dot);
    std::string name;
    for (const char c : hostName.substr(0, kBusNameMax))
        name += IsNameChar(c) ? c : '-';
    if (name.empty() || name.find_first_not_of('-') == std::string::npos)
        return "console";
    return name;
}

std::string DefaultNodeName()
{
    char host[HOST_NAME_MAX + 1] = {};
    // One byte less than the zeroed buffer is offered, so even a truncated name ends in a null.
    if (gethostname(host, sizeof host - 1) != 0)
        return DefaultNodeName("");
    return DefaultNodeName(host);
}

BusTopics::BusTopics(std::string wall, std::string node)
    : m_root("pxw/" + std::move(wall) + "/" + std::move(node))
{
}

std::string PanelTileName(int panel)
{
    return "panel-" + std::to_string(panel);
}

std::string WallTileName(int monitor, int cell)
{
    return "wall-" + std::to_string(monitor) + "-" + std::to_string(cell);
}

std::string AlarmTileName(int monitor)
{
    return "alarm-" + std::to_string(monitor);
}
