#pragma once

// A started application with a chosen wall arrangement and a few used
// source rows, for the tests of the wall, the workspace, the context menu
// and drag and drop.

#include "GuiHarness.h"

#include "app/Globals.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SourceTable.h"
#include "sources/SourcesFile.h"
#include "wall/MonitorArrangement.h"
#include "workspace/DragState.h"
#include "workspace/IPFrame.wx.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace pxwtest {

class WallGuiTest : public GuiTest {
  protected:
    // Stored before start-up; empty strings leave the value out.
    std::string m_storedLayout = "4"; // "2 columns, 1 row"
    std::string m_storedWidth = "1024";
    std::string m_storedHeight = "768";
    // Rows written to sources.pxw as local files that do not exist: used
    // rows that never start a real stream.
    std::vector<int> m_usedRows = {0, 1, 2, 3, 4, 5, 7};

    void PrepareWorkingDir() override
    {
        // Several tests may share one process: start each from the state a
        // fresh program has.
        g_arrangement = g_monitorWidth = g_monitorHeight = g_monitorCount = 0;
        g_monitorRects = {};
        g_dragActive = 0;
        g_dragSource = -1;
        g_dragSequence.clear();
        g_layoutType = 1;

        std::string settings = "[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\n";
        if (!m_storedLayout.empty())
            settings += "Layout=" + m_storedLayout + "\n";
        if (!m_storedWidth.empty())
            settings += "Width=" + m_storedWidth + "\n";
        if (!m_storedHeight.empty())
            settings += "Height=" + m_storedHeight + "\n";
        WriteSettings(settings);

        std::string sources;
        for (int row : m_usedRows) {
            SourceEntry entry;
            entry.used = 1;
            entry.type = SourceTypeLocalFile;
            entry.address = "/nonexistent/clip" + std::to_string(row) + ".mp4";
            sources += FormatSourcesLine(row, entry);
        }
        WriteWholeFile(WorkFile("sources.pxw"), sources);
    }

    std::vector<IPPanel*> Panels() const { return {g_panels.begin(), g_panels.end()}; }
    std::vector<IPFrame*> Frames() const { return {g_frames.begin(), g_frames.end()}; }

    // Where the X server really has a top-level window, outer rectangle.
    static wxRect ScreenRect(wxTopLevelWindow* window)
    {
        GdkWindow* gdkWindow = gtk_widget_get_window(window->m_widget);
        if (!gdkWindow)
            return {};
        int x = 0, y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        return {x, y, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow)};
    }

    bool WaitForScreenRect(wxTopLevelWindow* window, const wxRect& rect)
    {
        return PumpUntil([&] { return ScreenRect(window) == rect; }, 3000);
    }
};

} // namespace pxwtest
