// The console over the README's secure broker (TLS, users, the ACL): it
// reads a node's announcement as the node's own user wrote it, writes the
// node's desired wall without a secret, and sends the sources' credentials
// on the node's credentials topic, never retained.

#include "WallFixture.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/ControlNames.h"
#include "base/EventLog.h"
#include "bus/Bus.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "playback/panel/IPPanel.wx.h"
#include "sources/SecretStore.h"
#include "support/MqttPeers.h"
#include "support/TempDir.h"

namespace {

constexpr const char kSecret[] = "s3cret-pw";

class RemoteWallTlsTest : public pxwtest::WallGuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        WallGuiTest::PrepareWorkingDir();
        broker = std::make_unique<pxwtest::MqttBroker>(WorkDir() + "/../broker", "secure");
        // A test whose broker does not start fails.
        ASSERT_TRUE(broker->Started()) << broker->Failure() << broker->Log();
        std::string settings = pxwtest::ReadWholeFile(ConfigFile());
        settings += "[Bus]\nBroker=127.0.0.1:" + std::to_string(broker->Port()) +
                    "\nWall=lobby\nNode=pc-1\nUser=pxw-console\nTLS=1\nCA=" + Ca() + "\n";
        WriteSettings(settings);
        // The bus's password and a camera's login, in the credentials file
        // (no desktop keyring here).
        const std::string store = CredentialsFilePath();
        std::filesystem::create_directories(std::filesystem::path(store).parent_path());
        pxwtest::WriteWholeFile(store, "1000 pxw-console pxw-console-password 127.0.0.1\n"
                                       "7 viewer " +
                                           std::string(kSecret) + " 10.0.0.7\n");
        chmod(store.c_str(), 0600);
    }

    std::string Ca() const { return WorkDir() + "/../broker/ca.crt"; }

    // A Mosquitto client over TLS as `user` (its password "<user>-password").
    std::vector<std::string> Client(const std::string& program, const std::string& user) const
    {
        return {program,           "-h", "127.0.0.1", "-p", std::to_string(broker->Port()),
                "--cafile",        Ca(), "-u",        user, "-P",
                user + "-password"};
    }

    void PublishAsNode(const std::string& topic, const std::string& payload)
    {
        std::vector<std::string> argv = Client("mosquitto_pub", "pxw-node-2");
        for (const char* arg : {"-r", "-q", "1", "-t"})
            argv.push_back(arg);
        argv.push_back(topic);
        argv.push_back("-m");
        argv.push_back(payload);
        pxwtest::PipedChild publish(argv, false, false);
        EXPECT_TRUE(PumpUntil([&] { return !publish.Running(); }, 10000));
    }

    std::unique_ptr<pxwtest::PipedChild> Subscribe(const std::string& user,
                                                   const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv = Client("mosquitto_sub", user);
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<pxwtest::PipedChild>(argv, false, true);
    }

    std::unique_ptr<pxwtest::MqttBroker> broker;
};

TEST_F(RemoteWallTlsTest, CredentialsGoToTheNodeOverTlsAndAreNeverRetained)
{
    ASSERT_TRUE(PumpUntil([] { return BusStateText().rfind("Bus: connected", 0) == 0; }, 20000))
        << BusStateText() << broker->Log();
    SourceEntry& row = (*g_sourceTable)[7];
    row.used = 1;
    row.type = SourceTypeStreamUrl;
    row.address = "rtsp://10.0.0.7/main";
    (*std::next(g_panels.begin(), 0))->m_sourceIndex = 7;

    // What the node reads: its credentials and its desired wall.
    auto credentials = Subscribe("pxw-node-2", {"-v", "-t", "pxw/lobby/pc-2/credentials"});
    auto desired = Subscribe("pxw-node-2", {"-v", "-t", "pxw/lobby/pc-2/desired"});
    PublishAsNode("pxw/lobby/pc-2/monitors",
                  R"({"role":"node","arrangement":1,"monitors":[{"x":0,"y":0,"width":1920,)"
                  R"("height":1080}]})");
    PublishAsNode("pxw/lobby/pc-2/online", "online");
    RemoteWallControl* wall = CurrentRemoteWall();
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return wall->Wall().OnlineMonitors().size() == 1; }, 10000))
        << "the console does not see the node over the secure broker";
    // The subscribers are in place once the console's first wall reaches
    // them; the credentials follow it.
    std::string seen, wallText;
    ASSERT_TRUE(wall->SendWorkspaceTo("pc-2", 1));
    EXPECT_TRUE(PumpUntil(
        [&] {
            credentials->Drain(seen);
            desired->Drain(wallText);
            return seen.find(kSecret) != std::string::npos;
        },
        20000))
        << "credentials: " << seen << "\nwall: " << wallText;
    const std::string topic = "pxw/lobby/pc-2/credentials ";
    ASSERT_NE(seen.find(topic), std::string::npos);
    const auto document = nlohmann::json::parse(
        seen.substr(seen.find(topic) + topic.size(), seen.find('\n') - topic.size()), nullptr,
        false);
    ASSERT_TRUE(document.is_object()) << seen;
    EXPECT_EQ(document["credentials"][0]["source"], 7);
    EXPECT_EQ(document["credentials"][0]["user"], "viewer");
    EXPECT_EQ(document["credentials"][0]["password"], kSecret);
    EXPECT_EQ(wallText.find(kSecret), std::string::npos) << wallText;
    EXPECT_NE(wallText.find("rtsp://10.0.0.7/main"), std::string::npos) << wallText;

    // Whatever the broker keeps of the wall, a later reader of everything
    // finds no secret in it.
    auto retained = Subscribe("bms", {"-v", "-t", "pxw/lobby/#", "--retained-only", "-W", "3"});
    std::string kept;
    EXPECT_TRUE(PumpUntil(
        [&] {
            retained->Drain(kept);
            return !retained->Running();
        },
        10000));
    retained->Drain(kept);
    EXPECT_NE(kept.find("pxw/lobby/pc-2/desired"), std::string::npos) << kept;
    EXPECT_EQ(kept.find(kSecret), std::string::npos) << kept;
    EXPECT_EQ(pxwtest::ReadWholeFile(ProgramLogPath()).find(kSecret), std::string::npos);
}

} // namespace
