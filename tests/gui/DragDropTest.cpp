/*
 * Sends synthetic list and mouse events through the drag and drop handlers, then reads the outcome
 * from g_dragActive, g_dragSource, the panels' m_sourceIndex and the main window's cursor. A test
 * arms a drag with BeginDrag and ends it in one of two ways: ReleaseOn gives the release straight
 * to a panel, while ReleaseOverTheList gives it to the input list, so that the target depends on
 * where the real pointer is. The pointer therefore has to be placed first. A release that no panel
 * takes leaves the drag armed until an idle event finds the button up.
 */
#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "workspace/DragDrop.wx.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

using pxwtest::WallGuiTest;

namespace {

class DragDropTest : public WallGuiTest {
  protected:
    void SetUp() override
    {
        WallGuiTest::SetUp();
        SelectChoice("ID_SETUP_LAYOUT", 1);
        ASSERT_EQ(g_panels.size(), 4u);
    }

    wxListCtrl* InputList() { return Control<wxListCtrl>("ID_INPUTLIST"); }

    // ProcessEvent runs the handlers before it returns, so the drag state can be checked at once.
    // The real button is not pressed, so events pumped between this and the release can end the
    // drag.
    void BeginDrag(long row)
    {
        wxListEvent event(wxEVT_LIST_BEGIN_DRAG, InputList()->GetId());
        event.SetEventObject(InputList());
        event.SetIndex(row);
        InputList()->GetEventHandler()->ProcessEvent(event);
    }

    // The X server moves the pointer asynchronously, hence the wait until the new position is
    // reported.
    void MovePointerTo(const wxPoint& screen)
    {
        wxUIActionSimulator().MouseMove(screen);
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == screen; }, 2000));
    }

    // The release of a drag as X delivers it: to the input list, which
    // holds the pointer since the button went down on it.
    void ReleaseOverTheList()
    {
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetEventObject(InputList());
        InputList()->GetEventHandler()->ProcessEvent(release);
    }

    static wxPoint Inside(wxWindow* window)
    {
        return window->GetScreenRect().GetPosition() + wxPoint(10, 10);
    }

    static void ReleaseOn(IPPanel* panel)
    {
        wxMouseEvent release(wxEVT_LEFT_UP);
        release.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(release);
    }

    // A window whose cursor was never set returns an invalid one, which counts as the arrow too.
    static bool ArrowOnMainWindow()
    {
        const wxCursor cursor = g_appFrame->GetCursor();
        return !cursor.IsOk() || cursor.IsSameAs(*wxSTANDARD_CURSOR);
    }

    IPPanel* Panel(size_t i) { return Panels().at(i); }
};

TEST_F(DragDropTest, OnlyUsedRowsArmADrag)
{
    BeginDrag(6);
    EXPECT_EQ(g_dragActive, 0);
    EXPECT_EQ(g_dragSource, -1);
    EXPECT_TRUE(ArrowOnMainWindow());

    BeginDrag(3);
    EXPECT_EQ(g_dragActive, 1);
    EXPECT_EQ(g_dragSource, 3);
    EXPECT_FALSE(ArrowOnMainWindow()) << "the drag cursor shows on the main window";
}

TEST_F(DragDropTest, AReleaseOnAPanelPlaysTheSourceThere)
{
    BeginDrag(4);
    ReleaseOn(Panel(2));
    EXPECT_EQ(Panel(2)->m_sourceIndex, 4);
    EXPECT_EQ(g_dragActive, 0);
    EXPECT_TRUE(ArrowOnMainWindow());
    EXPECT_EQ(Panel(0)->m_sourceIndex, -1);

    // A second release without a new drag changes nothing.
    ReleaseOn(Panel(1));
    EXPECT_EQ(Panel(1)->m_sourceIndex, -1);
    // The finished drop leaves the source number behind; g_dragActive alone tells whether a drag
    // is under way.
    EXPECT_EQ(g_dragSource, 4);

    // Dropping onto a panel that plays replaces its source.
    BeginDrag(7);
    ReleaseOn(Panel(2));
    EXPECT_EQ(Panel(2)->m_sourceIndex, 7);
}

TEST_F(DragDropTest, ASourceRemovedDuringTheDragIsNotPlayed)
{
    // The row is still in use here, so the drag arms; clearing the flag afterwards makes the drop
    // itself meet an unused source.
    BeginDrag(5);
    (*g_sourceTable)[5].used = 0;
    ReleaseOn(Panel(0));
    EXPECT_EQ(Panel(0)->m_sourceIndex, -1);
    EXPECT_EQ(g_dragActive, 0);
}

TEST_F(DragDropTest, TheListsReleaseIsHandedToTheWorkspacePanelUnderThePointer)
{
    // Moving comes before BeginDrag because the wait pumps events, and an idle event with the
    // button up would cancel the drag.
    MovePointerTo(Inside(Panel(3)));
    BeginDrag(2);
    ReleaseOverTheList();
    EXPECT_EQ(Panel(3)->m_sourceIndex, 2);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Panel(i)->m_sourceIndex, -1) << i;
    EXPECT_EQ(g_dragActive, 0);
}

TEST_F(DragDropTest, TheListsReleaseIsHandedToALayoutWindowUnderThePointer)
{
    Panel(1)->m_sourceIndex = 0;
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 4u);
    IPFrame* window = Frames()[1];
    // The rectangle is x, y, width, height: it spans x 1024 to 1535 and y 384 to 767, so the
    // pointer at (1100, 500) falls inside it.
    ASSERT_TRUE(WaitForScreenRect(window, {1024, 384, 512, 384}));

    MovePointerTo({1100, 500});
    BeginDrag(5);
    ReleaseOverTheList();
    EXPECT_EQ(window->m_panel->m_sourceIndex, 5);
    EXPECT_EQ(Panel(1)->m_sourceIndex, 0) << "the workspace panel keeps its own source";
    EXPECT_EQ(Frames()[0]->m_panel->m_sourceIndex, -1);
}

TEST_F(DragDropTest, APanelShowingTheDemoTakesTheDropToo)
{
    (*g_sourceTable)[0].type = SourceTypeOpenGLDemo;
    MovePointerTo(Inside(Panel(1)));
    BeginDrag(0);
    ReleaseOverTheList();
    ASSERT_EQ(Panel(1)->m_sourceIndex, 0);
    ASSERT_TRUE(PumpUntil([&] { return Panel(1)->DemoCanvas() != nullptr; }, 5000));
    Pump();

    // The pointer is now over the demo canvas that covers the panel.
    BeginDrag(3);
    ReleaseOverTheList();
    EXPECT_EQ(Panel(1)->m_sourceIndex, 3);
    // Nothing is pumped before this check: the panel must have let go of the canvas by the time
    // the release returns.
    EXPECT_EQ(Panel(1)->DemoCanvas(), nullptr);
}

TEST_F(DragDropTest, TheDropGoesToTheWindowThatIsReallyOnTop)
{
    // One layout window covering the whole first monitor, over the workspace.
    SelectChoice("ID_SETUP_LAYOUT", 0);
    Click("ID_SETUP_ADD");
    ASSERT_EQ(g_frames.size(), 1u);
    IPFrame* window = g_frames.front();
    ASSERT_TRUE(WaitForScreenRect(window, {0, 0, 1024, 768}));
    IPPanel* workspacePanel = g_panels.front();
    MovePointerTo(Inside(workspacePanel));
    // The point must lie in both windows, or stacking order would not decide the target.
    ASSERT_TRUE(window->GetScreenRect().Contains(wxGetMousePosition()));

    // Without a window manager the newer window is on top.
    BeginDrag(1);
    ReleaseOverTheList();
    EXPECT_EQ(window->m_panel->m_sourceIndex, 1);
    EXPECT_EQ(workspacePanel->m_sourceIndex, -1);

    // Once the main window is raised above it, the workspace gets the drop.
    gdk_window_raise(gtk_widget_get_window(g_appFrame->m_widget));
    // Waits until the X server has handled the raise, so the drop sees the new stacking order.
    gdk_display_sync(gdk_display_get_default());
    Pump();
    BeginDrag(2);
    ReleaseOverTheList();
    EXPECT_EQ(workspacePanel->m_sourceIndex, 2);
    EXPECT_EQ(window->m_panel->m_sourceIndex, 1);
}

TEST_F(DragDropTest, AReleaseElsewhereEndsTheDragAtTheNextIdleEvent)
{
    MovePointerTo(Inside(InputList()));
    BeginDrag(1);
    ReleaseOverTheList();
    EXPECT_EQ(g_dragActive, 1) << "no panel took the release";
    Pump(); // idle: the button is up
    EXPECT_EQ(g_dragActive, 0);
    EXPECT_TRUE(ArrowOnMainWindow());
    for (IPPanel* panel : g_panels)
        EXPECT_EQ(panel->m_sourceIndex, -1);
}

TEST_F(DragDropTest, AnArmedDragSurvivesIdleWhileTheButtonIsHeld)
{
    MovePointerTo(Inside(InputList()));
    wxUIActionSimulator().MouseDown();
    // The button must be reported down before the drag is armed, or an idle event during this wait
    // could end it.
    ASSERT_TRUE(PumpUntil([] { return wxGetMouseState().LeftIsDown(); }, 2000));
    BeginDrag(1);
    CancelDragOnIdle();
    EXPECT_EQ(g_dragActive, 1);
    wxUIActionSimulator().MouseUp();
    ASSERT_TRUE(PumpUntil([] { return !wxGetMouseState().LeftIsDown(); }, 2000));
    CancelDragOnIdle();
    EXPECT_EQ(g_dragActive, 0);
}

TEST_F(DragDropTest, APlainClickOnAPanelOnlyResetsTheCursor)
{
    Panel(0)->m_sourceIndex = 3;
    // A cursor other than the arrow makes the reset visible.
    g_appFrame->SetCursor(wxCursor(wxCURSOR_HAND));
    ReleaseOn(Panel(0));
    EXPECT_EQ(Panel(0)->m_sourceIndex, 3);
    EXPECT_TRUE(ArrowOnMainWindow());
}

} // namespace
