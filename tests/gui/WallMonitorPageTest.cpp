#include "WallFixture.h"

#include "app/ApplicationFrame.wx.h"
#include "wall/MonitorArrangement.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>

#include <cstring>

using pxwtest::WallGuiTest;

namespace {

int RowIcon(wxListCtrl* list, long row)
{
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    list->GetItem(item);
    return item.GetImage();
}

long SelectedRow(wxListCtrl* list)
{
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

bool SamePicture(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

std::vector<wxString> ChoiceEntries(wxChoice* choice)
{
    std::vector<wxString> entries;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        entries.push_back(choice->GetString(i));
    return entries;
}

class MonitorPageTest : public WallGuiTest {
  protected:
    wxListCtrl* List() { return Control<wxListCtrl>("ID_MONITOR_LIST"); }
    wxImage Preview()
    {
        return Control<wxStaticBitmap>("ID_MONITOR_PREVIEW")->GetBitmap().ConvertToImage();
    }
    wxImage PreviewFile(int32_t code)
    {
        return wxImage(WorkFile(ArrangementPreviewFile(code)), wxBITMAP_TYPE_PNG);
    }
    void ExpectStateUnchanged()
    {
        EXPECT_EQ(g_arrangement, 4);
        EXPECT_EQ(g_monitorWidth, 1024);
        EXPECT_EQ(g_monitorHeight, 768);
        EXPECT_EQ(g_monitorCount, 2);
        EXPECT_EQ(g_monitorRects[1].x, 1024);
    }
};

TEST_F(MonitorPageTest, StartUpAppliesTheStoredWallAndFillsTheMonitorChoice)
{
    ExpectStateUnchanged();
    auto* choice = Control<wxChoice>("ID_SETUP_MONITOR");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(ChoiceEntries(choice), (std::vector<wxString>{"1", "2"}));
    EXPECT_EQ(choice->GetSelection(), 0);
}

TEST_F(MonitorPageTest, OpeningThePageListsTheEightArrangementsWithTheCurrentOneMarked)
{
    Click("ID_SETUP_MONITORS");
    EXPECT_TRUE(g_monitorPanel->IsShown());
    EXPECT_FALSE(g_setupPanel->IsShown());

    wxListCtrl* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 8);
    for (long row = 0; row < 8; ++row) {
        EXPECT_EQ(list->GetItemText(row), ArrangementCaption(row));
        EXPECT_EQ(RowIcon(list, row), row == 4 ? 1 : 0) << row;
    }
    EXPECT_EQ(SelectedRow(list), -1);
    EXPECT_EQ(Text("ID_MONITOR_WIDTH"), "1024");
    EXPECT_EQ(Text("ID_MONITOR_HEIGHT"), "768");
    EXPECT_TRUE(SamePicture(Preview(), PreviewFile(4)));
}

TEST_F(MonitorPageTest, SelectingARowChangesOnlyThePreviewAndDoneAppliesNothing)
{
    ASSERT_FALSE(SamePicture(PreviewFile(4), PreviewFile(5))) << "previews must differ";
    Click("ID_SETUP_MONITORS");
    SelectListItem("ID_MONITOR_LIST", 5);
    EXPECT_TRUE(SamePicture(Preview(), PreviewFile(5)));
    SetText("ID_MONITOR_WIDTH", "800");
    Click("ID_MONITOR_DONE");
    EXPECT_TRUE(g_setupPanel->IsShown());
    ExpectStateUnchanged();
}

TEST_F(MonitorPageTest, ApplyWithARowSelectedSetsArrangementAndResolution)
{
    Click("ID_SETUP_MONITORS");
    SelectListItem("ID_MONITOR_LIST", 5);
    SetText("ID_MONITOR_WIDTH", "1280");
    SetText("ID_MONITOR_HEIGHT", "1024");
    Click("ID_MONITOR_APPLY");

    EXPECT_EQ(g_arrangement, 5);
    EXPECT_EQ(g_monitorCount, 4);
    const wxPoint expected[] = {{0, 0}, {1280, 0}, {0, 1024}, {1280, 1024}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(wxPoint(g_monitorRects[k].x, g_monitorRects[k].y), expected[k]) << k;
        EXPECT_EQ(g_monitorRects[k].width, 1280);
        EXPECT_EQ(g_monitorRects[k].height, 1024);
    }
    EXPECT_EQ(RowIcon(List(), 4), 0);
    EXPECT_EQ(RowIcon(List(), 5), 1);
    auto* choice = Control<wxChoice>("ID_SETUP_MONITOR");
    EXPECT_EQ(ChoiceEntries(choice), (std::vector<wxString>{"1", "2", "3", "4"}));
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MonitorPageTest, ApplyWithoutARowKeepsTheArrangement)
{
    Control<wxChoice>("ID_SETUP_MONITOR")->SetSelection(1);
    Click("ID_SETUP_MONITORS");
    SetText("ID_MONITOR_WIDTH", "1920");
    SetText("ID_MONITOR_HEIGHT", "1200x"); // digits followed by letters count as the digits
    Click("ID_MONITOR_APPLY");
    EXPECT_EQ(g_arrangement, 4);
    EXPECT_EQ(g_monitorWidth, 1920);
    EXPECT_EQ(g_monitorHeight, 1200);
    EXPECT_EQ(g_monitorRects[1].x, 1920);
    EXPECT_EQ(Control<wxChoice>("ID_SETUP_MONITOR")->GetSelection(), 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MonitorPageTest, RefusedResolutionsShowTheMessageAndResetTheFields)
{
    const struct {
        const char* width;
        const char* height;
    } refused[] = {{"1921", "768"}, {"1024", "1201"}, {"0", "768"},
                   {"abc", "768"},  {"-800", "600"},  {"1024", ""}};
    Click("ID_SETUP_MONITORS");
    SelectListItem("ID_MONITOR_LIST", 7);
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.width) + " x " + r.height);
        dialogs.shown.clear();
        dialogs.Answer(wxID_OK);
        SetText("ID_MONITOR_WIDTH", r.width);
        SetText("ID_MONITOR_HEIGHT", r.height);
        Click("ID_MONITOR_APPLY");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "Error");
        EXPECT_EQ(dialogs.shown[0].message, "The specified resolution is invalid.");
        EXPECT_TRUE(dialogs.shown[0].style & wxOK);
        EXPECT_TRUE(dialogs.shown[0].style & wxICON_INFORMATION);
        EXPECT_FALSE(dialogs.shown[0].style & wxCANCEL);
        EXPECT_EQ(Text("ID_MONITOR_WIDTH"), "1024");
        EXPECT_EQ(Text("ID_MONITOR_HEIGHT"), "768");
        ExpectStateUnchanged();
        EXPECT_EQ(RowIcon(List(), 4), 1);
        EXPECT_EQ(RowIcon(List(), 7), 0);
    }
}

class UnusableStoredWallTest : public MonitorPageTest {
  protected:
    UnusableStoredWallTest() { m_storedWidth = "99999"; }
};

TEST_F(UnusableStoredWallTest, AStoredResolutionThePageWouldRefuseIsNotApplied)
{
    EXPECT_EQ(g_monitorCount, 0);
    EXPECT_EQ(Control<wxChoice>("ID_SETUP_MONITOR")->GetCount(), 0u);
    Click("ID_SETUP_ADD");
    EXPECT_TRUE(g_frames.empty());
}

} // namespace
