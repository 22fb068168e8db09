// The bus under abuse and faults: a thousand bad commands (not JSON, too
// large, wrong types, unknown fields, floods beyond the rate) each get an
// error reply and change nothing; the broker killed and started again (with
// its saved state, and empty) costs the console nothing, which connects
// again, says its retained state again and loses no command sent once the
// broker is back. The event loop never stops for more than 100 ms.

#include "BusFixture.h"
#include "LoopGapMeter.h"

#include <nlohmann/json.hpp>

#include "bus/Bus.wx.h"
#include "support/LoopbackPeers.h"

namespace bustest {
namespace {

using namespace std::chrono_literals;

constexpr double kLongestGapMs = 100;

// `count` commands that are wrong in every way a sender can be wrong, each
// with an id when it has one.
std::vector<std::string> BadCommands(int count, int firstId)
{
    const std::vector<std::string> kinds = {
        "{",
        "not json",
        "",
        "[1,2,3]",
        "{\"do\":\"play\",\"source\":\"\xff\"}",
        std::string(30, '[') + std::string(30, ']'),
        "{\"do\":\"play\",\"source\":\"one\",\"panel\":1,\"id\":ID}",
        "{\"do\":\"play\",\"source\":1.5,\"panel\":1,\"id\":ID}",
        "{\"do\":\"play\",\"source\":64,\"panel\":1,\"id\":ID}",
        "{\"do\":\"play\",\"source\":1,\"panel\":[1],\"id\":ID}",
        "{\"do\":\"play\",\"source\":1,\"id\":ID}",
        "{\"do\":\"launch\",\"id\":ID}",
        "{\"do\":null,\"id\":ID}",
        "{\"do\":\"alarm\",\"source\":1,\"monitor\":1,\"seconds\":-5,\"id\":ID}",
        "{\"do\":\"preset\",\"name\":42,\"id\":ID}",
        "{\"do\":\"clear-wall\",\"wall\":true,\"id\":ID}",
        "{\"do\":\"play\",\"source\":1,\"panel\":1,\"id\":ID,\"pad\":\"" + std::string(8000, 'x') +
            "\"}",
        std::string(100000, 'z'),
    };
    std::vector<std::string> commands;
    for (int i = 0; i < count; ++i) {
        std::string command = kinds[size_t(i) % kinds.size()];
        const size_t at = command.find("ID");
        if (at != std::string::npos)
            command.replace(at, 2, std::to_string(firstId + i));
        commands.push_back(command);
    }
    return commands;
}

class BusTrustTest : public BusGuiTest {};

TEST_F(BusTrustTest, AThousandBadCommandsEachGetAnErrorReplyAndChangeNothing)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    auto replies = Watch({Topic("reply")});
    pxwtest::MqttSender sender(broker->Port(), Topic("cmd"));
    LoopGapMeter gaps;
    gaps.Begin();

    // 300 at the pace a fault sends them (below the rate): each refused for
    // what is wrong with it.
    const std::vector<std::string> paced = BadCommands(300, 1000);
    for (size_t i = 0; i < paced.size(); ++i) {
        sender.Send(paced[i]);
        const auto until = std::chrono::steady_clock::now() + 25ms;
        while (std::chrono::steady_clock::now() < until)
            Pump();
    }
    // 700 at once: a flood, refused beyond the rate.
    const std::vector<std::string> flood = BadCommands(700, 2000);
    std::string burst;
    for (const std::string& command : flood)
        burst += command + "\n";
    sender.Send(burst.substr(0, burst.size() - 1));
    sender.Finish();
    ASSERT_TRUE(PumpUntil([&] { return sender.Done(); }, 30000));

    const size_t sent = paced.size() + flood.size();
    EXPECT_TRUE(PumpUntil([&] { return replies->Count(Topic("reply") + " .*") >= sent; }, 30000))
        << replies->Count(Topic("reply") + " .*") << " replies to " << sent << " commands";
    gaps.Stop();
    size_t refused = 0, tooMany = 0, notJson = 0, wrongType = 0, tooLarge = 0;
    for (const std::string& line : replies->Matching(Topic("reply") + " .*")) {
        const auto reply =
            nlohmann::json::parse(line.substr(Topic("reply").size() + 1), nullptr, false);
        ASSERT_TRUE(reply.is_object()) << line;
        ASSERT_FALSE(reply["ok"].get<bool>()) << line;
        const std::string error = reply["error"].get<std::string>();
        ++refused;
        tooMany += error.rfind("too many commands", 0) == 0;
        notJson += error == "not JSON";
        wrongType += error == "\"source\" must be a whole number";
        tooLarge += error.rfind("too large", 0) == 0;
    }
    EXPECT_EQ(refused, sent);
    EXPECT_GT(tooMany, 500u);
    EXPECT_GT(notJson, 40u);
    EXPECT_GT(wrongType, 20u);
    EXPECT_GT(tooLarge, 20u);
    // Nothing reached the wall or the workspace.
    EXPECT_TRUE(g_frames.empty());
    EXPECT_EQ(Panels()[0]->m_sourceIndex, -1);
    EXPECT_LT(gaps.LongestMs(), kLongestGapMs);
    std::printf("%zu commands, %zu refused beyond the rate; longest event-loop gap %.1f ms\n", sent,
                tooMany, gaps.LongestMs());
    std::this_thread::sleep_for(1s);
    int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":1,"panel":1})"), Ok(id));
    EXPECT_EQ(Panels()[0]->m_sourceIndex, 1);

    // A message larger than the console takes never reaches it; the bus
    // goes on.
    pxwtest::MqttSender huge(broker->Port(), Topic("cmd"));
    huge.Send(std::string(400 * 1024, '{'));
    huge.Finish();
    ASSERT_TRUE(PumpUntil([&] { return huge.Done(); }, 10000));
    id = nextId;
    EXPECT_EQ(Ask(R"({"do":"stop","panel":1})"), Ok(id));
    EXPECT_TRUE(BusStateText().rfind("Bus: connected", 0) == 0) << BusStateText();
}

TEST_F(BusTrustTest, TheBrokerKilledAndBackLosesNothingAndGetsTheStateAgain)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    ASSERT_EQ(Ask(R"({"do":"play","source":2,"panel":1})"), Ok(1));
    LoopGapMeter gaps;
    gaps.Begin();
    // The broker saves its sessions every second: it is killed once it has
    // saved the console's session as it is now (its last connection, which
    // keeps the session), however busy the machine.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::string log = broker->Log();
            const size_t session = log.rfind("as pxw-test-pc-1 (p5, c0");
            return session != std::string::npos &&
                   log.find("Saving in-memory database", session) != std::string::npos;
        },
        10000))
        << broker->Log();

    broker->Kill();
    EXPECT_TRUE(PumpUntil([] { return BusStateText().rfind("Bus: not connected", 0) == 0; }, 5000))
        << BusStateText();
    // The clients of the test went with the broker.
    ForgetClients();

    // Back with what it saved: the commands sent now, before the console is
    // back, are carried out once it is.
    broker->BeginRestart();
    ASSERT_TRUE(PumpUntil([&] { return broker->Listening(); }, 10000));
    auto replies = Watch({Topic("reply")});
    const bool consoleWasBack = BusStateText().rfind("Bus: connected", 0) == 0;
    pxwtest::MqttSender sender(broker->Port(), Topic("cmd"));
    for (int i = 0; i < 20; ++i)
        sender.Send("{\"id\":" + std::to_string(200 + i) + ",\"do\":\"play\",\"source\":" +
                    std::to_string(i % 2 ? 3 : 4) + ",\"panel\":1}");
    sender.Finish();
    ASSERT_TRUE(PumpUntil([&] { return sender.Done(); }, 10000));
    EXPECT_TRUE(WaitConnected(20000)) << BusStateText();
    EXPECT_TRUE(PumpUntil(
        [&] { return replies->Count(Topic("reply") + R"( \{"id":2[01]\d,"ok":true\})") == 20; },
        10000))
        << ::testing::PrintToString(replies->Lines())
        << (consoleWasBack ? " (the console was back before the commands)" : "") << "\n"
        << broker->Log();
    EXPECT_EQ(Panels()[0]->m_sourceIndex, 3); // the last one sent

    // Back empty: no session, nothing retained. The console says everything
    // again: presence, lists, every tile.
    broker->BeginRestart(true);
    EXPECT_TRUE(PumpUntil([] { return BusStateText().rfind("Bus: not connected", 0) == 0; }, 5000))
        << BusStateText();
    ASSERT_TRUE(PumpUntil([&] { return broker->Listening(); }, 10000));
    ForgetClients();
    PublishMarker();
    EXPECT_TRUE(WaitConnected(20000)) << BusStateText();
    auto state = Watch({Topic("#")});
    EXPECT_TRUE(WaitLine(*state, Topic("online") + " online", 5000));
    EXPECT_TRUE(WaitLine(*state, Topic("presets") + " \\[.*\\]", 5000));
    EXPECT_TRUE(WaitLine(*state, Topic("sequences") + " \\[.*\\]", 5000));
    EXPECT_TRUE(WaitLine(*state, Topic("tiles/panel-1") + R"( \{"source":3,.*)", 5000));
    // And takes commands again.
    const int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"stop","panel":1})"), Ok(id));
    gaps.Stop();
    EXPECT_LT(gaps.LongestMs(), kLongestGapMs);
    std::printf("broker killed twice; the console %s back before the commands; longest "
                "event-loop gap %.1f ms\n",
                consoleWasBack ? "was" : "was not", gaps.LongestMs());
}

// A broker that never answers or refuses the connection: the console says
// so and goes on; turning the bus on and off costs the event loop nothing.
TEST_F(BusTrustTest, ABrokerThatNeverAnswersOrRefusesCostsTheScreenNothing)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    pxwtest::SilentServer silent;
    pxwtest::RefusingPort refusing;
    LoopGapMeter gaps;
    gaps.Begin();
    BusSettings settings;
    settings.broker = "127.0.0.1:" + std::to_string(silent.Port());
    settings.wall = "test";
    settings.node = "pc-1";
    StartBus(settings);
    EXPECT_TRUE(PumpUntil([&] { return silent.Accepted() > 0; }, 5000));
    const auto still = std::chrono::steady_clock::now() + 1500ms;
    PumpUntil([&] { return std::chrono::steady_clock::now() > still; }, 2000);
    EXPECT_EQ(BusStateText(), "Bus: connecting to " + settings.broker);

    settings.broker = "127.0.0.1:" + std::to_string(refusing.Port());
    StartBus(settings);
    EXPECT_TRUE(PumpUntil(
        [] {
            return BusStateText().find("(Connection refused) \xC2\xB7 again in") !=
                   std::string::npos;
        },
        5000))
        << BusStateText();
    StopBus();
    EXPECT_FALSE(BusRunning());
    EXPECT_TRUE(PumpUntil([] { return !BusThreadRuns(); }, 2000));
    gaps.Stop();
    EXPECT_LT(gaps.LongestMs(), kLongestGapMs);
    EXPECT_NE(ProgramLog().find("bus: cannot reach 127.0.0.1:" + std::to_string(refusing.Port()) +
                                ": Connection refused; trying again, first in 1 s"),
              std::string::npos);
    std::printf("a broker that never answers, one that refuses: longest event-loop gap %.1f ms\n",
                gaps.LongestMs());
}

// Commands a broker kept for this console from before it started (an
// earlier run's session) are old news: they are not carried out.
class BusEarlierRunTest : public BusGuiTest {
  protected:
    void PrepareWorkingDir() override
    {
        BusGuiTest::PrepareWorkingDir();
        if (HasFatalFailure())
            return;
        // The session an earlier run left: its subscription, a command
        // queued for it.
        const std::string port = std::to_string(broker->Port());
        ASSERT_EQ(std::system(("mosquitto_sub -h 127.0.0.1 -p " + port +
                               " -V 5 -c -x 600 -i pxw-test-pc-1 -q 1 -t " + Topic("cmd") +
                               " -W 1 >/dev/null 2>&1; mosquitto_pub -h 127.0.0.1 -p " + port +
                               " -V 5 -q 1 -t " + Topic("cmd") +
                               " -m '{\"id\":77,\"do\":\"play\",\"source\":1,\"panel\":1}'")
                                  .c_str()),
                  0);
    }
};

TEST_F(BusEarlierRunTest, CommandsQueuedBeforeTheConsoleStartedAreNotCarriedOut)
{
    ASSERT_TRUE(WaitConnected()) << BusStateText();
    const auto settle = std::chrono::steady_clock::now() + 2s;
    PumpUntil([&] { return std::chrono::steady_clock::now() > settle; }, 3000);
    EXPECT_EQ(Panels()[0]->m_sourceIndex, -1);
    EXPECT_EQ(ProgramLog().find("bus: play source 1"), std::string::npos) << ProgramLog();
    // Commands sent now are.
    const int id = nextId;
    EXPECT_EQ(Ask(R"({"do":"play","source":1,"panel":1})"), Ok(id));
    EXPECT_EQ(Panels()[0]->m_sourceIndex, 1);
}

} // namespace
} // namespace bustest
