// Naming a source on the setup page: the name shows in the source list, the
// Sources submenu, the strip of every tile that plays it, a floating window's
// caption and the tile's log lines; it survives a restart in sources.names,
// goes with Remove, and a damaged or hostile names file costs only names.

#include "GuiHarness.h"

#include "app/Globals.wx.h"
#include "base/EventLog.h"
#include "playback/panel/IPPanel.wx.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "playback/tile/TileMarker.wx.h"
#include "playback/worker/TeardownQueue.h"
#include "sources/SourceTable.h"
#include "sources/SourcesFile.h"
#include "support/ScriptedMedia.h"
#include "workspace/FloatDock.wx.h"
#include "workspace/IPFrame.wx.h"
#include "workspace/IPMenu.wx.h"

#include <wx/listctrl.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

using pxwtest::ReadWholeFile;
using pxwtest::WriteWholeFile;

namespace {

const std::string kDot = "\xC2\xB7";

SourceEntry Camera(const std::string& address)
{
    SourceEntry entry;
    entry.used = 1;
    entry.type = 2; // "Axis (camera)"
    entry.address = address;
    return entry;
}

class SourceNamingTest : public pxwtest::GuiTest {
  protected:
    // Two cameras; the names file as the test sets it, none when empty.
    std::string m_namesFile;

    void PrepareWorkingDir() override
    {
        m_sources = FormatSourcesLine(2, Camera("10.0.0.2:554")) +
                    FormatSourcesLine(3, Camera("10.0.0.7:554"));
        WriteWholeFile(WorkFile("sources.pxw"), m_sources);
        std::filesystem::remove(WorkFile("sources.names"));
        if (!m_namesFile.empty())
            WriteWholeFile(WorkFile("sources.names"), m_namesFile);
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        SetMediaFactoryForTesting(&m_media);
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        // The double must outlive every graph it made.
        EXPECT_TRUE(PlaybackTeardown().WaitUntilDone(std::chrono::seconds(30)).empty());
        SetMediaFactoryForTesting(nullptr);
    }

    wxListCtrl* List() { return Control<wxListCtrl>("ID_INPUTLIST"); }
    std::string ListLabel(long row) { return List()->GetItemText(row).utf8_string(); }
    std::string NamesFile() { return ReadWholeFile(WorkFile("sources.names")); }
    std::string SourcesFile() { return ReadWholeFile(WorkFile("sources.pxw")); }
    std::string ProgramLog() { return ReadWholeFile(ProgramLogPath()); }

    void SelectRow(long row)
    {
        for (long i = 0; i < List()->GetItemCount(); ++i)
            List()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        Pump();
        SelectListItem("ID_INPUTLIST", row);
    }

    void Name(long row, const std::string& name)
    {
        SelectRow(row);
        SetText("ID_SETUP_NAME", wxString::FromUTF8(name));
        Click("ID_SETUP_APPLY");
    }

    IPFrame* OpenLayoutWindow(int source, int x)
    {
        auto* frame = new IPFrame("Layout Window", wxPoint(x, 0), wxSize(320, 240));
        g_frames.push_back(frame);
        frame->Show();
        frame->m_panel->Play(source);
        return frame;
    }

    // What the Sources submenu of `frame`'s context menu says for source n.
    std::string SubmenuItem(IPFrame* frame, int n)
    {
        IPMenu menu(frame);
        menu.Fill();
        wxMenuItem* item = menu.m_sourceMenu->FindItem(MenuSourceFirst + n);
        return item ? item->GetItemLabelText().utf8_string() : "<none>";
    }

    void ChooseSubmenuItem(IPFrame* frame, int n)
    {
        IPMenu menu(frame);
        menu.Fill();
        menu.m_sourceMenu->SendEvent(MenuSourceFirst + n);
        Pump();
    }

    bool StripReads(IPPanel* panel, const std::string& label)
    {
        return PumpUntil(
            [&] { return panel->Marker() && panel->Marker()->Label().utf8_string() == label; },
            10000);
    }

    std::string m_sources;
    pxwtest::ScriptedMediaFactory m_media;
};

TEST_F(SourceNamingTest, ANameTypedOnTheSetupPageShowsWhereverTheSourceShows)
{
    IPFrame* wall = OpenLayoutWindow(3, 0);
    IPPanel* workspace = g_panels.front();
    workspace->Play(3);
    const std::string unnamed = "Source 3 " + kDot + " Axis (camera) " + kDot + " 10.0.0.7:554";
    ASSERT_TRUE(StripReads(wall->m_panel, unnamed));
    EXPECT_EQ(ListLabel(3), "Source 3");

    Name(3, "  Gate north ");

    EXPECT_EQ(Text("ID_SETUP_NAME"), "Gate north") << "the field shows the name as kept";
    EXPECT_EQ(ListLabel(3), "3 " + kDot + " Gate north");
    EXPECT_EQ(ListLabel(2), "Source 2");
    EXPECT_EQ(SubmenuItem(wall, 3), "3 " + kDot + " Gate north");
    EXPECT_EQ(SubmenuItem(wall, 2), "Source 2");
    // Tiles that were playing already take the name.
    const std::string named =
        "Source 3 " + kDot + " Gate north " + kDot + " Axis (camera) " + kDot + " 10.0.0.7:554";
    EXPECT_TRUE(StripReads(wall->m_panel, named));
    EXPECT_TRUE(StripReads(workspace, named));
    EXPECT_EQ(wall->GetTitle().utf8_string(),
              "Layout Window " + kDot + " 3 " + kDot + " Gate north");
    FloatWindow(*wall);
    EXPECT_EQ(wall->GetTitle().utf8_string(),
              "Layout Window " + kDot + " 3 " + kDot + " Gate north");

    // The name is kept beside the sources file, which stays as it was.
    EXPECT_EQ(NamesFile(), "3 Gate north\n");
    EXPECT_EQ(SourcesFile(), m_sources);

    // A tile started now logs with the name, and one that stops too.
    IPFrame* second = OpenLayoutWindow(3, 400);
    EXPECT_TRUE(StripReads(second->m_panel, named));
    wall->m_panel->Stop(true);
    EXPECT_EQ(wall->GetTitle(), "Layout Window") << "a window that shows nothing has no name";
    const std::string log = ProgramLog();
    EXPECT_NE(log.find("source 3 is named \"Gate north\""), std::string::npos) << log;
    size_t namedLines = 0, stoppedLine = 0;
    for (size_t at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) {
        ++namedLines;
        const size_t end = log.find('\n', at);
        if (log.substr(at, end - at).find("-> Stopped") != std::string::npos)
            ++stoppedLine;
    }
    EXPECT_GE(namedLines, 2u) << log;
    EXPECT_EQ(stoppedLine, 1u) << log;
}

TEST_F(SourceNamingTest, TheNameComesBackAfterARestart)
{
    const std::string name = "Tor S\xC3\xBC"
                             "d & Nord " +
                             kDot + " \xE5\x8C\x97\xE9\x97\xA8";
    Name(3, name);
    ASSERT_EQ(NamesFile(), "3 " + name + "\n");

    RestartApplication();
    ASSERT_TRUE(g_sourceTable);
    EXPECT_EQ(ListLabel(3), "3 " + kDot + " " + name);
    SelectRow(3);
    EXPECT_EQ(Text("ID_SETUP_NAME").utf8_string(), name);
    SelectRow(2);
    EXPECT_EQ(Text("ID_SETUP_NAME"), "");

    // A window switched to the source from its menu names it in its title,
    // and its menu shows the '&' of the name as it is.
    IPFrame* wall = OpenLayoutWindow(2, 0);
    EXPECT_EQ(wall->GetTitle(), "Layout Window");
    EXPECT_EQ(SubmenuItem(wall, 3), "3 " + kDot + " " + name);
    ChooseSubmenuItem(wall, 3);
    EXPECT_EQ(wall->m_panel->m_sourceIndex, 3);
    EXPECT_EQ(wall->GetTitle().utf8_string(), "Layout Window " + kDot + " 3 " + kDot + " " + name);
    EXPECT_TRUE(StripReads(wall->m_panel, "Source 3 " + kDot + " " + name + " " + kDot +
                                              " Axis (camera) " + kDot + " 10.0.0.7:554"));

    // Applying the row unchanged rewrites neither file's content.
    Name(3, name);
    EXPECT_EQ(NamesFile(), "3 " + name + "\n");
    EXPECT_EQ(SourcesFile(), m_sources);
}

class SourceNamingFromFileTest : public SourceNamingTest {
  protected:
    SourceNamingFromFileTest() { m_namesFile = "2 Dock\n3 Gate north\n"; }
};

TEST_F(SourceNamingFromFileTest, RemoveTakesTheNameWithTheSource)
{
    EXPECT_EQ(ListLabel(3), "3 " + kDot + " Gate north");
    IPFrame* wall = OpenLayoutWindow(3, 0);
    IPPanel* workspace = g_panels.front();
    workspace->Play(3);
    const std::string unnamed = "Source 3 " + kDot + " Axis (camera) " + kDot + " 10.0.0.7:554";

    SelectRow(3);
    EXPECT_EQ(Text("ID_SETUP_NAME"), "Gate north");
    Click("ID_SETUP_REMOVE");
    EXPECT_EQ(Text("ID_SETUP_NAME"), "");
    EXPECT_EQ(ListLabel(3), "Source 3");
    EXPECT_EQ(NamesFile(), "2 Dock\n");
    EXPECT_EQ((*g_sourceTable)[3].used, 0);
    EXPECT_EQ(wall->m_panel->m_sourceIndex, -1) << "the wall stops showing a removed source";
    EXPECT_EQ(wall->GetTitle(), "Layout Window");
    EXPECT_EQ(SubmenuItem(wall, 3), "Source 3");
    // The workspace keeps playing it, under its number alone.
    EXPECT_EQ(workspace->m_sourceIndex, 3);
    EXPECT_TRUE(StripReads(workspace, unnamed));
    EXPECT_NE(ProgramLog().find("source 3: the name \"Gate north\" is removed"), std::string::npos);

    // Configured again, the row has no name until one is typed.
    SelectRow(3);
    EXPECT_EQ(Text("ID_SETUP_NAME"), "");
    SetText("ID_SETUP_IP", "10.0.0.9");
    Click("ID_SETUP_APPLY");
    EXPECT_EQ(ListLabel(3), "Source 3");
    EXPECT_EQ(NamesFile(), "2 Dock\n");

    // An emptied name field takes the name away.
    Name(2, "");
    EXPECT_EQ(ListLabel(2), "Source 2");
    EXPECT_EQ(NamesFile(), "");
    EXPECT_TRUE(std::filesystem::exists(WorkFile("sources.names")));
}

class SourceNamingDamagedFileTest : public SourceNamingTest {
  protected:
    SourceNamingDamagedFileTest()
    {
        m_namesFile = std::string("2 Dock\n") + "70 Beyond\n" + "three Gate\n" + "3 Caf\xE9\n" +
                      "4 \x1b[2J\x1b]0;owned\x07\n" + "5 " + std::string(65, 'x') + "\n";
    }
};

TEST_F(SourceNamingDamagedFileTest, BadLinesCostOnlyTheirNamesEachWithALogLine)
{
    EXPECT_EQ(ListLabel(2), "2 " + kDot + " Dock");
    EXPECT_EQ(ListLabel(3), "Source 3");
    EXPECT_EQ(ListLabel(4), "4 " + kDot + " \\x1b[2J\\x1b]0;owned\\x07");
    EXPECT_EQ(ListLabel(5), "Source 5");
    EXPECT_EQ((*g_sourceTable)[2].address, "10.0.0.2:554");
    EXPECT_EQ((*g_sourceTable)[3].address, "10.0.0.7:554") << "the sources are all there";
    const std::string log = ProgramLog();
    for (const char* line : {"sources.names line 2: skipped", "sources.names line 3: skipped",
                             "sources.names line 4: skipped, its name is not UTF-8",
                             "sources.names line 5: the name of source 4 holds control",
                             "sources.names line 6: skipped, its name is longer than 64"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("\x1b"), std::string::npos) << "nothing of the file reaches the log raw";
    EXPECT_EQ(NamesFile(), m_namesFile) << "start-up only reads the file";

    // The next change writes what the program kept.
    Name(3, "Gate north");
    EXPECT_EQ(NamesFile(), "2 Dock\n3 Gate north\n4 \\x1b[2J\\x1b]0;owned\\x07\n");
    EXPECT_EQ(SourcesFile(), m_sources);
}

class SourceNamingFifoTest : public SourceNamingTest {
  protected:
    void PrepareWorkingDir() override
    {
        SourceNamingTest::PrepareWorkingDir();
        ASSERT_EQ(mkfifo(WorkFile("sources.names").c_str(), 0600), 0);
    }
};

TEST_F(SourceNamingFifoTest, AFifoInPlaceOfTheFileIsNeverWaitedOn)
{
    // Start-up got here: the FIFO was not waited on.
    for (long n = 0; n < kSourceCount; ++n)
        EXPECT_EQ(ListLabel(n), "Source " + std::to_string(n));
    EXPECT_EQ((*g_sourceTable)[3].used, 1);
    Name(3, "Gate north");
    EXPECT_EQ(ListLabel(3), "3 " + kDot + " Gate north");
    ASSERT_TRUE(std::filesystem::is_regular_file(WorkFile("sources.names")));
    EXPECT_EQ(NamesFile(), "3 Gate north\n");
    EXPECT_EQ(SourcesFile(), m_sources);
}

} // namespace
