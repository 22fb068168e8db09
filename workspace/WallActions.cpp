#include "workspace/WallActions.h"

#include <map>
#include <utility>

namespace {

std::map<int, WallActionListener>& Listeners()
{
    static std::map<int, WallActionListener> listeners;
    return listeners;
}

int g_nextId = 1;

} // namespace

int AddWallActionListener(WallActionListener listener)
{
    const int id = g_nextId++;
    Listeners()[id] = std::move(listener);
    return id;
}

void RemoveWallActionListener(int id)
{
    Listeners().erase(id);
}

void OperatorActedOnWall(const std::string& action, const WallArea* where)
{
    // A copy: a listener may add or remove listeners, itself included.
    const std::map<int, WallActionListener> listeners = Listeners();
    for (const auto& [id, listener] : listeners)
        listener(action, where);
}
