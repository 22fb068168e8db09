/*
 * Runs each bus test against a private Mosquitto broker and talks to the console through
 * Mosquitto's own clients. Setup starts the broker, publishes a retained marker and only then
 * writes the settings that name the broker's port. Watchers wait for that marker to know they are
 * subscribed, and Ask builds on them, pairing each command with its reply by a running id. Waits
 * pump the event loop, because the console under test lives in this same process.
 */
#include "BusFixture.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "base/EventLog.h"
#include "bus/Bus.wx.h"
#include "bus/MqttClient.h"

namespace bustest {

namespace {

constexpr const char* kMarkerTopic = "pxwtest/marker";

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened reads as "", which BusThreadRuns relies on when a thread ends
    // before its name is read.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void BusGuiTest::PrepareWorkingDir()
{
    WallGuiTest::PrepareWorkingDir();
    broker = std::make_unique<pxwtest::MqttBroker>(WorkDir() + "/../broker");
    // A test whose broker does not start fails.
    ASSERT_TRUE(broker->Started()) << broker->Failure();
    PublishMarker();
    if (!m_busOn)
        return;
    std::string settings = ReadAll(ConfigFile());
    // Wall and Node must agree with the "pxw/test/pc-1/" prefix that Topic() builds.
    settings +=
        "[Bus]\nBroker=127.0.0.1:" + std::to_string(broker->Port()) + "\nWall=test\nNode=pc-1\n";
    WriteSettings(settings);
}

void BusGuiTest::PublishMarker()
{
    // The event loop goes on meanwhile: the tests measure how long it stops.
    pxwtest::PipedChild publish({"mosquitto_pub", "-h", "127.0.0.1", "-p",
                                 std::to_string(broker->Port()), "-r", "-q", "1", "-t",
                                 kMarkerTopic, "-m", "ready"},
                                false, false);
    // Without an application object there is no event loop to pump, so it sleeps instead: 1000
    // times 10 ms, the same 10 s limit.
    const bool ended = wxTheApp ? PumpUntil([&] { return !publish.Running(); }, 10000) : [&] {
        for (int i = 0; i < 1000 && publish.Running(); ++i)
            usleep(10000);
        return !publish.Running();
    }();
    EXPECT_TRUE(ended) << "mosquitto_pub did not end";
}

bool BusGuiTest::WaitConnected(int timeoutMs)
{
    return PumpUntil([] { return BusStateText().rfind("Bus: connected", 0) == 0; }, timeoutMs);
}

std::unique_ptr<pxwtest::MqttWatch> BusGuiTest::Watch(const std::vector<std::string>& topics)
{
    std::vector<std::string> all = topics;
    // The broker delivers a retained message on subscribing, so the marker's arrival shows the
    // watcher is listening.
    all.push_back(kMarkerTopic);
    auto watch = std::make_unique<pxwtest::MqttWatch>(broker->Port(), all);
    EXPECT_TRUE(WaitLine(*watch, std::string(kMarkerTopic) + " ready", 10000))
        << "mosquitto_sub did not subscribe";
    return watch;
}

bool BusGuiTest::WaitLine(pxwtest::MqttWatch& watch, const std::string& pattern, int timeoutMs)
{
    return PumpUntil([&] { return watch.Count(pattern) > 0; }, timeoutMs);
}

std::string BusGuiTest::Ask(const std::string& command, int timeoutMs)
{
    // The watcher comes before the first send, or a quick reply could be missed.
    if (!m_replies)
        m_replies = Watch({Topic("reply")});
    if (!m_sender)
        m_sender = std::make_unique<pxwtest::MqttSender>(broker->Port(), Topic("cmd"));
    const int id = nextId++;
    // The id goes first: the command's own text follows its "{".
    const std::string sent = "{\"id\":" + std::to_string(id) + "," + command.substr(1);
    m_sender->Send(sent);
    // The closing comma keeps id 1 from matching the reply to id 12.
    const std::string prefix = Topic("reply") + " {\"id\":" + std::to_string(id) + ",";
    std::string reply;
    PumpUntil(
        [&] {
            for (const std::string& line : m_replies->Lines())
                if (line.rfind(prefix, 0) == 0) {
                    reply = line.substr(Topic("reply").size() + 1);
                    return true;
                }
            return false;
        },
        timeoutMs);
    return reply;
}

void BusGuiTest::ForgetClients()
{
    m_sender.reset();
    m_replies.reset();
}

std::string BusGuiTest::ProgramLog() const
{
    return ReadAll(ProgramLogPath());
}

bool BusGuiTest::BusThreadRuns()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name = ReadAll(std::string("/proc/self/task/") + entry->d_name + "/comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        // Linux keeps at most 15 characters of a thread's name, so kThreadName has to fit in that.
        found = found || name == MqttClient::kThreadName;
    }
    closedir(tasks);
    return found;
}

} // namespace bustest
