#include "workspace/FloatDock.wx.h"

#include "workspace/IPFrame.wx.h"
#include "workspace/WindowLook.wx.h"

void FloatWindow(IPFrame& window)
{
    window.m_floating = 1;
    window.GetPosition(&window.m_restoreX, &window.m_restoreY);
    window.GetSize(&window.m_restoreWidth, &window.m_restoreHeight);
    SetFloatingLook(window);
}

void DockWindow(IPFrame& window)
{
    const wxRect outer(window.GetPosition(), window.GetSize());
    window.m_floating = 0;
    SetDockedLook(window);
    PlaceWindow(window, outer);
}

void UndoFloat(IPFrame& window)
{
    window.m_floating = 0;
    SetDockedLook(window);
    PlaceWindow(window, wxRect(window.m_restoreX, window.m_restoreY, window.m_restoreWidth,
                               window.m_restoreHeight));
}
