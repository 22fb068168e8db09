// Without a broker the console is as it always was: no thread, no
// connection, nothing on the screen. The bus page turns it on and off:
// Apply keeps the settings in the settings file and the password in the
// secret store (never in the settings file), and refuses names that are no
// topic level.

#include "BusFixture.h"

#include <fstream>
#include <sstream>

#include <wx/choice.h>
#include <wx/stattext.h>

#include "app/Settings.wx.h"
#include "bus/Bus.wx.h"
#include "sources/SecretStore.h"

namespace bustest {
namespace {

class BusOffTest : public BusGuiTest {
  protected:
    BusOffTest() { m_busOn = false; }

    std::string StateLabel()
    {
        auto* state = Control<wxStaticText>(control::kBusState);
        return state ? state->GetLabel().utf8_string() : "<missing>";
    }

    std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(BusOffTest, WithoutABrokerNothingRunsAndThePageTurnsItOnAndOff)
{
    // Off: no thread, no state, nothing at the broker.
    auto presence = Watch({Topic("online")});
    for (int i = 0; i < 20; ++i)
        Pump();
    EXPECT_FALSE(BusRunning());
    EXPECT_FALSE(BusThreadRuns());
    EXPECT_EQ(StateLabel(), "");
    EXPECT_EQ(ProgramLog().find("bus:"), std::string::npos);
    EXPECT_EQ(presence->Count(Topic("online") + " .*"), 0u);

    // The page, from the monitor page.
    Click(control::kMonitorBus);
    EXPECT_TRUE(g_busPanel->IsShown());
    SetText(control::kBusBroker, "127.0.0.1:" + std::to_string(broker->Port()));
    SetText(control::kBusWall, "test");
    SetText(control::kBusNode, "pc/1");
    Click(control::kBusApply);
    EXPECT_FALSE(BusRunning());
    auto* message = Control<wxStaticText>(control::kBusMessage);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->GetLabel().StartsWith("Not applied: the node's name"))
        << message->GetLabel();
    EXPECT_EQ(Read(ConfigFile()).find("[Bus]"), std::string::npos);

    SetText(control::kBusNode, "pc-1");
    SetText(control::kBusUser, "console");
    SetText(control::kBusPassword, "s3cret-pw");
    Click(control::kBusApply);
    EXPECT_TRUE(BusRunning());
    EXPECT_TRUE(WaitConnected()) << BusStateText();
    EXPECT_TRUE(BusThreadRuns());
    EXPECT_EQ(StateLabel().rfind("Bus: connected to 127.0.0.1:", 0), 0u) << StateLabel();
    EXPECT_TRUE(WaitLine(*presence, Topic("online") + " online", 5000));
    EXPECT_EQ(Text(control::kBusPassword), ""); // never shown again
    const std::string settings = Read(ConfigFile());
    EXPECT_NE(settings.find("Broker=127.0.0.1:" + std::to_string(broker->Port())),
              std::string::npos)
        << settings;
    EXPECT_NE(settings.find("Node=pc-1"), std::string::npos);
    EXPECT_NE(settings.find("Role=console"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("s3cret-pw"), std::string::npos);
    const std::optional<Credentials> kept =
        OpenCredentialsFileStore(CredentialsFilePath())->Lookup(kBusSecretKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->user, "console");
    EXPECT_EQ(kept->password, "s3cret-pw");

    // The role is kept for the next start; the page shows it kept.
    SelectChoice(control::kBusRole, 1);
    Click(control::kBusApply);
    EXPECT_NE(Read(ConfigFile()).find("Role=node"), std::string::npos);
    EXPECT_EQ(PxwSettings().Bus().role, WallRole::Node);
    Click(control::kBusDone);
    SelectChoice(control::kBusRole, 0);
    Click(control::kMonitorBus);
    EXPECT_EQ(Control<wxChoice>(control::kBusRole)->GetSelection(), 1);
    SelectChoice(control::kBusRole, 0);
    Click(control::kBusApply);
    EXPECT_EQ(PxwSettings().Bus().role, WallRole::Console);

    // Off again: the console says offline and its thread ends.
    SetText(control::kBusBroker, "");
    Click(control::kBusApply);
    EXPECT_FALSE(BusRunning());
    EXPECT_TRUE(WaitLine(*presence, Topic("online") + " offline", 5000));
    EXPECT_TRUE(PumpUntil([] { return !BusThreadRuns(); }, 2000));
    EXPECT_EQ(StateLabel(), "");
    Click(control::kBusDone);
    EXPECT_TRUE(g_setupPanel->IsShown());
}

} // namespace
} // namespace bustest
