/*
 * Compares the windows a node shows with the wall it should show and turns the difference into an
 * ordered list of steps, without touching a window itself. CheckDesiredWall and DesiredRows judge
 * a wall document and report the first problem as text. PlanWall repeats neither check, so a wall
 * that fails them would still get a plan. All functions work on the values passed in and keep no
 * state between calls.
 */
#include "bus/WallNodePlan.h"

#include <map>

#include "sources/SourceTable.h"

namespace {

// Compares source numbers and seconds, not the rows behind them; a row edited under the same
// number is left to PlaysChangedRow. A sequence wins over a source: when the wanted window has
// both, its source is not looked at.
bool SamePlay(const ShownWindow& shown, const DesiredWindow& wanted)
{
    if (!wanted.sequence.empty()) {
        // The step counts must agree before the loop below, which indexes the shown steps by the
        // wanted ones.
        if (shown.sequence != wanted.sequence || shown.steps.size() != wanted.steps.size())
            return false;
        for (size_t i = 0; i < wanted.steps.size(); ++i)
            if (shown.steps[i].first != wanted.steps[i].source.number ||
                shown.steps[i].second != wanted.steps[i].seconds)
                return false;
        return true;
    }
    if (!shown.sequence.empty())
        return false;
    // With no source wanted this compares with -1, so two empty windows count as the same, while a
    // window playing source 3 that should go empty differs.
    return shown.source == (wanted.source ? wanted.source->number : -1);
}

// Catches what SamePlay can't see: the number stayed, but its row, such as the address, is new.
// One changed step is enough to start the whole sequence again.
bool PlaysChangedRow(const DesiredWindow& wanted, const std::set<int>& changedRows)
{
    if (!wanted.sequence.empty()) {
        for (const DesiredStep& step : wanted.steps)
            if (changedRows.count(step.source.number))
                return true;
        return false;
    }
    return wanted.source && changedRows.count(wanted.source->number);
}

bool PlaysSomething(const ShownWindow& shown)
{
    return shown.source >= 0 || !shown.sequence.empty();
}

bool Plays(const DesiredWindow& wanted)
{
    return wanted.source || !wanted.sequence.empty();
}

// The right and bottom edges are exclusive, so a centre on the seam of two monitors belongs to one
// only. With monitors at x 0 and 1920, both 1920 wide, a window at x 1440 of width 960 has its
// centre at 1920 and lies on the second.
bool CentreOn(const WallRect& rect, const WallRect& monitor)
{
    const int64_t cx = int64_t(rect.x) + rect.width / 2;
    const int64_t cy = int64_t(rect.y) + rect.height / 2;
    return cx >= monitor.x && cx < int64_t(monitor.x) + monitor.width && cy >= monitor.y &&
           cy < int64_t(monitor.y) + monitor.height;
}

// The type codes of the program: the type choice's (0, "N/A", is a plain
// RTSP camera) and the stream URL.
bool PlayableType(int32_t type)
{
    return type >= SourceTypeNone && type <= SourceTypeStreamUrl;
}

bool PlainAddress(const std::string& address)
{
    // Where char is signed, the bytes of a non-ASCII UTF-8 letter are negative; without the cast
    // they would pass for control characters.
    for (const char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Why the source cannot be a row of the node's table; empty when it can.
std::string SourceProblem(const DesiredSource& source)
{
    if (!PlayableType(source.type))
        return "source " + std::to_string(source.number) + " is of no known type";
    if (!PlainAddress(source.address))
        return "the address of source " + std::to_string(source.number) +
               " holds control characters";
    return {};
}

} // namespace

std::vector<WindowStep> PlanWall(const std::vector<ShownWindow>& shown, const DesiredWall& wall,
                                 const std::set<int>& changedRows, bool modeChanged)
{
    // For each desired window, the index of the shown window it keeps, or -1. Marking shown
    // windows as taken lets each be kept once: two desired windows of the same rectangle with one
    // such window shown give one Keep and one Open.
    std::vector<int> matchOf(wall.windows.size(), -1);
    std::vector<bool> taken(shown.size(), false);
    for (size_t w = 0; w < wall.windows.size(); ++w)
        for (size_t s = 0; s < shown.size(); ++s)
            if (!taken[s] && shown[s].rect == wall.windows[w].rect) {
                taken[s] = true;
                matchOf[w] = static_cast<int>(s);
                break;
            }

    std::vector<WindowStep> steps;
    for (size_t s = 0; s < shown.size(); ++s)
        if (!taken[s])
            steps.push_back({WindowStep::Kind::Close, static_cast<int>(s), -1});
    for (size_t w = 0; w < wall.windows.size(); ++w) {
        const DesiredWindow& wanted = wall.windows[w];
        WindowStep step;
        step.wanted = static_cast<int>(w);
        if (matchOf[w] < 0) {
            step.kind = WindowStep::Kind::Open;
            // A new window has nothing to stop, so an empty one needs no play step.
            step.play = Plays(wanted);
            step.setFloating = wanted.floating;
            step.setFullScreen = wanted.fullScreen;
        } else {
            const ShownWindow& now = shown[static_cast<size_t>(matchOf[w])];
            step.kind = WindowStep::Kind::Keep;
            step.shown = matchOf[w];
            if (!SamePlay(now, wanted))
                step.play = true;
            else if (Plays(wanted) && (modeChanged || PlaysChangedRow(wanted, changedRows)))
                step.play = true;
            else if (!Plays(wanted) && PlaysSomething(now))
                step.play = true;
            // For a kept window the flags mean the look differs from the wanted one, so the
            // direction must be read from the desired window; for an opened one they are set only
            // when that look is wanted.
            step.setFloating = now.floating != wanted.floating;
            step.setFullScreen = now.fullScreen != wanted.fullScreen;
        }
        steps.push_back(step);
    }
    return steps;
}

std::string CheckDesiredWall(const DesiredWall& wall, const std::vector<WallRect>& monitors)
{
    for (size_t w = 0; w < wall.windows.size(); ++w) {
        const DesiredWindow& window = wall.windows[w];
        const std::string which = "window " + std::to_string(w + 1);
        bool on = false;
        for (const WallRect& monitor : monitors)
            on = on || CentreOn(window.rect, monitor);
        if (!on)
            return which + " lies on no monitor of this node";
        // The source is checked even when a sequence is set too, and the first problem found is
        // the one reported.
        std::string problem = window.source ? SourceProblem(*window.source) : std::string();
        for (const DesiredStep& step : window.steps)
            if (problem.empty())
                problem = SourceProblem(step.source);
        if (!problem.empty())
            return which + ": " + problem;
    }
    return {};
}

std::string CheckDesiredSource(const DesiredSource& source)
{
    return SourceProblem(source);
}

std::optional<std::vector<DesiredSource>> DesiredRows(const DesiredWall& wall, std::string& error)
{
    std::map<int, DesiredSource> rows;
    const auto take = [&](const DesiredSource& source) {
        // emplace leaves an earlier row in place, so `at` is the first row seen under this number.
        // Source 3 named twice with equal rows yields one entry; a different name alone is already
        // a conflict.
        const auto [at, added] = rows.emplace(source.number, source);
        if (!added && !(at->second == source)) {
            error = "source " + std::to_string(source.number) + " is named with two rows";
            return false;
        }
        return true;
    };
    for (const DesiredWindow& window : wall.windows) {
        if (window.source && !take(*window.source))
            return std::nullopt;
        for (const DesiredStep& step : window.steps)
            if (!take(step.source))
                return std::nullopt;
    }
    // The map hands the rows over in ascending order of number, whatever the order of the windows.
    std::vector<DesiredSource> list;
    for (const auto& [number, source] : rows)
        list.push_back(source);
    return list;
}
