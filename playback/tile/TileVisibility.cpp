#include "playback/tile/TileVisibility.h"

#include <algorithm>

namespace {

bool Empty(const ScreenRect& r)
{
    return r.width <= 0 || r.height <= 0;
}

ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

bool Contains(const ScreenRect& outer, const ScreenRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

bool TileHidden(const TileView& tile, const MainWindowView& main,
                const std::vector<ScreenRect>& monitors)
{
    if (!tile.shown || tile.minimised || Empty(tile.rect))
        return true;
    const bool mainCovers =
        !tile.inMainWindow && !tile.aboveMainWindow && main.shown && !main.minimised;
    // The part of the tile on one monitor is a rectangle; the main window,
    // one rectangle too, hides that part only when it holds all of it, and
    // so does a window above the tile. A part shown on a monitor that none
    // of them covers is enough to be seen.
    const auto covered = [&](const ScreenRect& part) {
        if (mainCovers && Contains(main.rect, part))
            return true;
        return std::any_of(tile.coveredBy.begin(), tile.coveredBy.end(),
                           [&](const ScreenRect& cover) { return Contains(cover, part); });
    };
    const auto seen = [&](const ScreenRect& part) { return !Empty(part) && !covered(part); };
    if (monitors.empty())
        return !seen(tile.rect);
    return std::none_of(monitors.begin(), monitors.end(), [&](const ScreenRect& monitor) {
        return seen(Intersection(tile.rect, monitor));
    });
}
