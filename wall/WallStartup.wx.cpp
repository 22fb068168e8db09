#include "wall/WallStartup.wx.h"

#include "app/ControlNames.h"
#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "wall/ConnectedWall.h"
#include "wall/MonitorArrangement.h"
#include "wall/ScreenMonitors.wx.h"

#include <wx/choice.h>

#include <string>

void ApplyStoredArrangement(int32_t arrangement, int32_t width, int32_t height)
{
    // The settings file may have been edited by hand: a resolution the
    // monitor page would refuse is not applied either, so no layout window is
    // ever placed from it. The wall then has no monitor until one is applied.
    if (!IsAcceptedResolution(width, height))
        return;
    SetMonitorArrangement(arrangement, width, height);
}

void ApplyStartupArrangement(std::optional<int32_t> arrangement, std::optional<int32_t> width,
                             std::optional<int32_t> height)
{
    if (!arrangement || !width || !height) {
        const ConnectedWall wall = WallOfMonitors(ScreenMonitors());
        if (wall.fallback.empty())
            WriteProgramLog(std::string("no stored wall: the X server's monitors form \"") +
                            ArrangementCaption(wall.arrangement) + "\" of " +
                            std::to_string(wall.width) + " x " + std::to_string(wall.height));
        else
            WriteProgramLog("no stored wall: " + wall.fallback);
        arrangement = arrangement.value_or(wall.arrangement);
        width = width.value_or(wall.width);
        height = height.value_or(wall.height);
    }
    ApplyStoredArrangement(*arrangement, *width, *height);
}

namespace {

std::function<std::vector<std::string>()> g_monitorChoiceExtras;

} // namespace

void SetMonitorChoiceExtras(std::function<std::vector<std::string>()> extras)
{
    g_monitorChoiceExtras = std::move(extras);
}

void FillMonitorChoice()
{
    auto* choice = FindControl<wxChoice>(control::kSetupMonitor);
    if (!choice)
        return;
    choice->Clear();
    for (int32_t monitor = 1; monitor <= g_monitorCount; ++monitor)
        choice->Append(wxString::Format("%d", monitor));
    if (g_monitorChoiceExtras)
        for (const std::string& entry : g_monitorChoiceExtras())
            choice->Append(wxString::FromUTF8(entry));
    if (!choice->IsEmpty())
        choice->SetSelection(0);
}

int32_t CurrentArrangement()
{
    return g_arrangement;
}
int32_t CurrentMonitorWidth()
{
    return g_monitorWidth;
}
int32_t CurrentMonitorHeight()
{
    return g_monitorHeight;
}
