// The program as a wall node, driven through a real broker: the wall a
// console wants is published retained with mosquitto_pub, and the node
// shows it on its monitors without an operator window, from the rows that
// came with it (never from or into its own sources file); a desired wall
// it cannot show is refused whole, and after a restart the retained wall
// comes back by itself.

#include "BusFixture.h"

#include <wx/choice.h>
#include <wx/stattext.h>

#include <fstream>
#include <sstream>

#include "app/ApplicationFrame.wx.h"
#include "bus/Bus.wx.h"
#include "wall/WallStartup.wx.h"
#include "workspace/FullScreen.wx.h"
#include "playback/tile/SequenceClock.h"
#include "sources/SourceNames.h"

namespace bustest {
namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A row the node can hold without playing anything real: a local file that
// is not there.
std::string Row(int number, const std::string& name = "")
{
    return R"({"number":)" + std::to_string(number) +
           R"(,"type":16,"channel":0,"address":"/nonexistent/node)" + std::to_string(number) +
           R"(.mp4","name":")" + name + "\"}";
}

std::string Window(int x, int y, int w, int h, const std::string& plays, bool floating = false)
{
    return R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"width":)" +
           std::to_string(w) + R"(,"height":)" + std::to_string(h) + "," + plays +
           R"(,"floating":)" + (floating ? "true" : "false") + R"(,"full_screen":false})";
}

std::string FullScreen(std::string window)
{
    const std::string off = R"("full_screen":false)";
    return window.replace(window.find(off), off.size(), R"("full_screen":true)");
}

// What the node's status window says; empty when there is none.
std::string StatusText()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetLabel().StartsWith("PXW node ") && window->IsShown())
            for (wxWindow* child : window->GetChildren())
                if (auto* text = dynamic_cast<wxStaticText*>(child))
                    return text->GetLabel().utf8_string();
    return {};
}

std::string Wall(int serial, int mode, const std::vector<std::string>& windows)
{
    std::string list;
    for (const std::string& window : windows)
        list += (list.empty() ? "" : ",") + window;
    return R"({"console":"pc-0","serial":)" + std::to_string(serial) + R"(,"mode":)" +
           std::to_string(mode) + R"(,"windows":[)" + list + "]}";
}

class WallNodeTest : public BusGuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        BusGuiTest::PrepareWorkingDir();
        WriteSettings(ReadFile(ConfigFile()) + "Role=node\n");
    }

    // mosquitto_pub -r: what a console leaves for the node.
    void PublishRetained(const std::string& leaf, const std::string& payload)
    {
        pxwtest::PipedChild publish({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                     std::to_string(broker->Port()), "-r", "-q", "1", "-t",
                                     Topic(leaf), "-m", payload},
                                    false, false);
        EXPECT_TRUE(PumpUntil([&] { return !publish.Running(); }, 10000))
            << "mosquitto_pub did not end";
    }

    IPFrame* FrameAt(const wxRect& rect)
    {
        for (IPFrame* frame : g_frames)
            if (!frame->IsBeingDeleted() && frame->GetRect() == rect)
                return frame;
        return nullptr;
    }

    bool WaitLog(const std::string& text, int timeoutMs = 10000)
    {
        return PumpUntil([&] { return ProgramLog().find(text) != std::string::npos; }, timeoutMs);
    }

    int UsedRows() const
    {
        int used = 0;
        for (const SourceEntry& row : g_sourceTable->rows)
            used += row.used != 0;
        return used;
    }
};

TEST_F(WallNodeTest, ShowsTheDesiredWallFromItsRowsAndRefusesWhatItCannotShow)
{
    auto monitors = Watch({Topic("monitors")});
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    // No operator window, and nothing of its own sources file.
    EXPECT_FALSE(g_appFrame->IsShown());
    EXPECT_TRUE(
        PumpUntil([] { return StatusText().find("Bus: connected") != std::string::npos; }, 5000))
        << StatusText();
    EXPECT_EQ(StatusText().rfind("Node pc-1 of the wall test\n", 0), 0u) << StatusText();
    EXPECT_EQ(UsedRows(), 0);
    const std::string sourcesFile = ReadFile(WorkFile("sources.pxw"));
    // Its monitors, retained, with its role.
    EXPECT_TRUE(WaitLine(*monitors,
                         Topic("monitors") + R"( \{"arrangement":4,"monitors":\[\{"height":768,)"
                                             R"("width":1024,"x":0,"y":0\},\{"height":768,)"
                                             R"("width":1024,"x":1024,"y":0\}\],"role":"node"\})",
                         5000));

    const wxRect left(0, 0, 1024, 768), rightTop(1024, 0, 512, 384), rightLow(1024, 384, 512, 384);
    PublishRetained("desired", Wall(1, 2,
                                    {Window(0, 0, 1024, 768, "\"source\":" + Row(3, "Gate north")),
                                     Window(1024, 0, 512, 384, "\"source\":" + Row(5), true)}));
    ASSERT_TRUE(PumpUntil([&] { return g_frames.size() == 2 && FrameAt(left); }, 10000))
        << ProgramLog();
    IPFrame* kept = FrameAt(left);
    EXPECT_EQ(kept->m_panel->m_sourceIndex, 3);
    EXPECT_EQ(SourceName(3), "Gate north");
    EXPECT_EQ((*g_sourceTable)[5].address, "/nonexistent/node5.mp4");
    EXPECT_EQ(g_pxwMode, 2);
    EXPECT_EQ(Control<wxChoice>(control::kSetupMode)->GetSelection(), 2);
    EXPECT_TRUE(PumpUntil(
        [] { return StatusText().find("\n2 windows on the wall") != std::string::npos; }, 5000))
        << StatusText();
    IPFrame* floating = nullptr;
    for (IPFrame* frame : g_frames)
        if (frame != kept)
            floating = frame;
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->m_floating);
    EXPECT_EQ(floating->m_panel->m_sourceIndex, 5);

    // The next wall: the left window stays and switches, the floating one
    // goes, a sequence opens below it.
    PublishRetained(
        "desired",
        Wall(2, 2,
             {FullScreen(Window(0, 0, 1024, 768, "\"source\":" + Row(7))),
              Window(1024, 384, 512, 384,
                     R"("source":null,"sequence":{"name":"Gates","steps":[{"source":)" + Row(3) +
                         R"(,"seconds":10},{"source":)" + Row(5) + R"(,"seconds":10}]})")}));
    ASSERT_TRUE(PumpUntil([&] { return g_frames.size() == 2 && FrameAt(rightLow); }, 10000))
        << ProgramLog();
    EXPECT_EQ(FrameAt(left), kept);
    EXPECT_EQ(kept->m_panel->m_sourceIndex, 7);
    EXPECT_TRUE(IsFullScreen(*kept));
    EXPECT_EQ(FrameAt(rightTop), nullptr);
    ASSERT_NE(FrameAt(rightLow)->m_panel->Sequence(), nullptr);
    EXPECT_EQ(FrameAt(rightLow)->m_panel->Sequence()->name, "Gates");
    EXPECT_EQ(FrameAt(rightLow)->m_panel->Sequence()->steps.size(), 2u);

    // Walls it cannot show change nothing and say why, once each.
    const struct {
        std::string payload;
        std::string said;
    } refused[] = {
        {"not a wall", "bus: the desired wall is refused: not JSON"},
        {Wall(3, 2, {Window(5000, 0, 100, 100, "\"source\":" + Row(3))}),
         "bus: the desired wall is refused: window 1 lies on no monitor of this node"},
        {Wall(3, 9, {}), "bus: the desired wall is refused: \"mode\" 9 is no mode of this program"},
        {Wall(3, 2, {Window(0, 0, 10, 10, R"("source":{"number":2,"type":99,"address":""})")}),
         "bus: the desired wall is refused: window 1: source 2 is of no known type"},
        {Wall(1, 0, {}), "bus: the desired wall 1 is older than the one shown (2)"},
    };
    for (const auto& r : refused) {
        PublishRetained("desired", r.payload);
        EXPECT_TRUE(WaitLog(r.said)) << r.payload;
        EXPECT_EQ(g_frames.size(), 2u) << r.payload;
        EXPECT_EQ(FrameAt(left), kept) << r.payload;
        EXPECT_EQ(kept->m_panel->m_sourceIndex, 7) << r.payload;
        EXPECT_EQ(g_pxwMode, 2) << r.payload;
    }

    // A command may bring its row.
    const int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":9,"monitor":1,"cell":1,"row":)" + Row(9, "Dock") + "}"),
              Ok(id));
    EXPECT_EQ(kept->m_panel->m_sourceIndex, 9);
    EXPECT_EQ(SourceName(9), "Dock");

    // Its own files keep nothing of it.
    EXPECT_EQ(ReadFile(WorkFile("sources.pxw")), sourcesFile);
    EXPECT_FALSE(wxFileExists(WorkFile("sources.names")));
}

TEST_F(WallNodeTest, AfterARestartTheRetainedWallComesBackByItself)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    PublishRetained("desired", Wall(4, 1,
                                    {Window(0, 0, 512, 384, "\"source\":" + Row(1)),
                                     Window(1024, 0, 1024, 768, "\"source\":" + Row(2))}));
    ASSERT_TRUE(PumpUntil([&] { return g_frames.size() == 2; }, 10000)) << ProgramLog();

    const auto shown = [this] {
        size_t count = 0;
        const std::string log = ProgramLog();
        for (size_t at = log.find("the desired wall 4 "); at != std::string::npos;
             at = log.find("the desired wall 4 ", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(shown(), 1u);
    RestartApplication();
    EXPECT_FALSE(g_appFrame->IsShown());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(
                    [&] {
                        return g_frames.size() == 2 && FrameAt({0, 0, 512, 384}) &&
                               FrameAt({1024, 0, 1024, 768});
                    },
                    15000) &&
                shown() == 2)
        << ProgramLog();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::cout << "the wall was back " << took.count() << " ms after the restart\n";
    EXPECT_EQ(FrameAt({0, 0, 512, 384})->m_panel->m_sourceIndex, 1);
    EXPECT_EQ(FrameAt({1024, 0, 1024, 768})->m_panel->m_sourceIndex, 2);
    EXPECT_EQ(g_pxwMode, 1);
}

class ConsoleRoleTest : public BusGuiTest {};

TEST_F(ConsoleRoleTest, AConsoleAnnouncesItselfAndTakesNoRowsNorDesiredWalls)
{
    auto monitors = Watch({Topic("monitors")});
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    EXPECT_TRUE(g_appFrame->IsShown());
    EXPECT_TRUE(WaitLine(*monitors,
                         Topic("monitors") + R"( \{"arrangement":4,.*"role":"console"\})", 5000));
    // Another arrangement is announced again.
    ApplyStoredArrangement(Arrangement1x1, 800, 600);
    EXPECT_TRUE(WaitLine(*monitors,
                         Topic("monitors") + R"( \{"arrangement":0,"monitors":\[\{"height":600,)"
                                             R"("width":800,"x":0,"y":0\}\],"role":"console"\})",
                         5000));
    const int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":9,"panel":1,"row":)" + Row(9) + "}"),
              "{\"id\":" + std::to_string(id) +
                  R"(,"ok":false,"error":"\"row\" is taken by a wall node only"})");
    EXPECT_EQ((*g_sourceTable)[9].used, 0);
}

} // namespace
} // namespace bustest
