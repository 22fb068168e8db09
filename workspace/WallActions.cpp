#include "workspace/WallActions.h"

#include <utility>

namespace {

std::function<void(const std::string&)>& Listener()
{
    static std::function<void(const std::string&)> listener;
    return listener;
}

} // namespace

void SetWallActionListener(std::function<void(const std::string& action)> listener)
{
    Listener() = std::move(listener);
}

void OperatorActedOnWall(const std::string& action)
{
    // A copy: the listener may replace itself.
    const std::function<void(const std::string&)> listener = Listener();
    if (listener)
        listener(action);
}
