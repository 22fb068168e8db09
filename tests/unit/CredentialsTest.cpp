// Credentials of the sources: taken out of typed addresses, and kept in the
// private file when no Secret Service answers.

#include "sources/Credentials.h"
#include "sources/SecretStore.h"
#include "sources/SourceCredentials.h"
#include "support/KillWhileWriting.h"
#include "support/TempDir.h"
#include "support/Umask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;

TEST(Credentials, AddressesAreSplitIntoAddressAndCredentials)
{
    struct Case {
        std::string typed, address, user, password;
    };
    const Case cases[] = {
        {"rtsp://admin:secret@10.0.0.7/live", "rtsp://10.0.0.7/live", "admin", "secret"},
        {"admin:secret@10.0.0.7:8554", "10.0.0.7:8554", "admin", "secret"},
        {"admin:secret@10.0.0.7/stream", "10.0.0.7/stream", "admin", "secret"},
        // A password holding '@' and ':' is taken whole.
        {"http://op:p@ss:w@127.0.0.1:81/mjpg", "http://127.0.0.1:81/mjpg", "op", "p@ss:w"},
        // Percent escapes are decoded.
        {"rtsp://a%40b:x%2Fy@host/", "rtsp://host/", "a@b", "x/y"},
        {"viewer@10.0.0.9", "10.0.0.9", "viewer", ""},
        // Nothing to take: no '@', or one beyond the host.
        {"10.0.0.7:554", "10.0.0.7:554", "", ""},
        {"rtsp://10.0.0.7/a@b", "rtsp://10.0.0.7/a@b", "", ""},
        {"/clips/me@home.mp4", "/clips/me@home.mp4", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const AddressCredentials split = SplitAddressCredentials(c.typed);
        EXPECT_EQ(c.address, split.address) << c.typed;
        EXPECT_EQ(c.user, split.credentials.user) << c.typed;
        EXPECT_EQ(c.password, split.credentials.password) << c.typed;
    }
}

TEST(Credentials, PercentEncodingRoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string encoded = PercentEncoded(all);
    EXPECT_EQ(std::string::npos, encoded.find_first_of(" \t\r\n"));
    EXPECT_EQ(all, PercentDecoded(encoded));
}

TEST(CredentialsFile, KeepsOneEntryPerSourceInAPrivateFile)
{
    TempDir dir;
    const std::string path = dir.path() + "/config/pxw-manager/credentials";
    Umask open(0);
    std::unique_ptr<SecretStore> store = OpenCredentialsFileStore(path);
    std::string error;
    const Credentials odd{"us er\n", "pa ss\t%@:\n"};
    ASSERT_TRUE(store->Save(3, "rtsp://10.0.0.3/", {"admin", "one"}, error)) << error;
    ASSERT_TRUE(store->Save(63, "10.0.0.63", odd, error)) << error;
    ASSERT_TRUE(store->Save(3, "rtsp://10.0.0.3/", {"admin", "two"}, error)) << error;

    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);

    std::unique_ptr<SecretStore> reopened = OpenCredentialsFileStore(path);
    EXPECT_EQ((Credentials{"admin", "two"}), reopened->Lookup(3).value_or(Credentials()));
    EXPECT_EQ(odd, reopened->Lookup(63).value_or(Credentials()));
    EXPECT_FALSE(reopened->Lookup(4).has_value());

    ASSERT_TRUE(reopened->Remove(3, error)) << error;
    EXPECT_FALSE(store->Lookup(3).has_value());
    EXPECT_TRUE(store->Lookup(63).has_value());

    // The message bus's password has a key of its own, beside the sources'.
    ASSERT_TRUE(store->Save(kBusSecretKey, "broker:8883", {"console", "bus pw"}, error)) << error;
    EXPECT_EQ((Credentials{"console", "bus pw"}),
              OpenCredentialsFileStore(path)->Lookup(kBusSecretKey).value_or(Credentials()));
    EXPECT_TRUE(OpenCredentialsFileStore(path)->Lookup(63).has_value());
    EXPECT_FALSE(OpenCredentialsFileStore(path)->Lookup(64).has_value());
}

TEST(CredentialsFile, AFileMadeReadableByOthersIsMadePrivateAgain)
{
    TempDir dir;
    const std::string path = dir.path() + "/credentials";
    pxwtest::WriteWholeFile(path, "1 a b 10.0.0.1\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    std::string error;
    ASSERT_TRUE(OpenCredentialsFileStore(path)->Save(2, "x", {"u", "p"}, error)) << error;
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_TRUE(OpenCredentialsFileStore(path)->Lookup(1).has_value());
}

// An environment variable set for as long as it lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

size_t LinesHolding(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Runs `step` on a thread of its own. Should it still be waiting after far
// longer than any file operation takes, `release` frees it (opens the other
// end of a FIFO) and the test fails: a hang ends as a failure, not as a
// test that never returns.
bool ReturnsWithoutWaiting(const std::function<void()>& step, const std::function<void()>& release)
{
    std::future<void> done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    release();
    done.wait();
    return false;
}

TEST(CredentialsFile, ANameThatIsNoRegularFileIsNeitherFollowedNorWaitedOn)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& target)> make;
    } cases[] = {
        {"a FIFO",
         [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); }},
        {"a link to a file",
         [](const std::string& path, const std::string& target) {
             ::symlink(target.c_str(), path.c_str());
         }},
        {"a folder",
         [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0700); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ScopedEnv state("XDG_STATE_HOME", dir.path());
        const std::string path = dir.path() + "/credentials";
        const std::string target = dir.path() + "/elsewhere";
        const std::string kept = "1 someone else's 10.0.0.1\n";
        pxwtest::WriteWholeFile(target, kept);
        ASSERT_EQ(0, ::chmod(target.c_str(), 0644));
        c.make(path, target);

        std::unique_ptr<SecretStore> store = OpenCredentialsFileStore(path);
        bool saved = true;
        std::string error;
        std::optional<Credentials> found;
        int reader = -1;
        const auto release = [&] { reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK); };
        EXPECT_TRUE(ReturnsWithoutWaiting(
            [&] {
                saved = store->Save(2, "10.0.0.2", {"admin", "pw"}, error);
            },
            release))
            << c.name << ": saving waited for a writer";
        EXPECT_TRUE(ReturnsWithoutWaiting([&] { found = store->Lookup(1); }, release))
            << c.name << ": reading waited for a writer";
        // A source without credentials still has nothing kept.
        bool removed = false;
        std::string ignored;
        EXPECT_TRUE(ReturnsWithoutWaiting([&] { removed = store->Remove(1, ignored); }, release))
            << c.name << ": removing waited for a writer";
        EXPECT_TRUE(removed) << c.name;
        if (reader >= 0)
            ::close(reader);

        EXPECT_FALSE(saved) << c.name;
        EXPECT_NE(std::string::npos, error.find(path)) << c.name << ": " << error;
        EXPECT_FALSE(found.has_value()) << c.name;
        // What the name pointed to is left as it was.
        struct stat info {};
        ASSERT_EQ(0, ::stat(target.c_str(), &info));
        EXPECT_EQ(0644u, info.st_mode & 0777) << c.name;
        EXPECT_EQ(kept, ReadWholeFile(target)) << c.name;
        ASSERT_EQ(0, ::lstat(path.c_str(), &info));
        EXPECT_FALSE(S_ISREG(info.st_mode)) << c.name << ": replaced by a file";
        // One line in the log says why, however often the store is asked.
        store->Lookup(3);
        EXPECT_EQ(1u, LinesHolding(ReadWholeFile(dir.path() + "/pxw-manager/pxw-manager.log"),
                                   "credentials file " + path))
            << c.name;
    }
}

TEST(CredentialsFile, AFileOpenToOthersIsMadePrivateWithOneLogLine)
{
    TempDir dir;
    ScopedEnv state("XDG_STATE_HOME", dir.path());
    const std::string path = dir.path() + "/credentials";
    pxwtest::WriteWholeFile(path, "1 a b 10.0.0.1\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));

    std::unique_ptr<SecretStore> store = OpenCredentialsFileStore(path);
    EXPECT_EQ((Credentials{"a", "b"}), store->Lookup(1).value_or(Credentials()));
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::string error;
    ASSERT_TRUE(store->Save(2, "x", {"u", "p"}, error)) << error;
    EXPECT_TRUE(OpenCredentialsFileStore(path)->Lookup(2).has_value());

    const std::string log = ReadWholeFile(dir.path() + "/pxw-manager/pxw-manager.log");
    EXPECT_EQ(1u, LinesHolding(log, "\n")) << log;
    EXPECT_NE(std::string::npos, log.find(path)) << log;
    EXPECT_NE(std::string::npos, log.find("0600")) << log;
}

TEST(CredentialsFile, SurvivesAKillWhileItIsWritten)
{
    TempDir dir;
    const std::string path = dir.path() + "/credentials";
    std::string error;
    // Many entries, so that a write takes many system calls.
    const std::string longPassword(4000, 'p');
    ASSERT_TRUE(OpenCredentialsFileStore(path)->Save(0, "a", {"u", longPassword}, error));
    const std::string before = ReadWholeFile(path);
    pxwtest::KillWhileWriting(
        20,
        [&](int i) {
            std::string ignored;
            OpenCredentialsFileStore(path)->Save(1 + i % 60, "b", {"u", longPassword}, ignored);
        },
        [&](int attempt) {
            std::unique_ptr<SecretStore> store = OpenCredentialsFileStore(path);
            EXPECT_EQ((Credentials{"u", longPassword}), store->Lookup(0).value_or(Credentials()))
                << "attempt " << attempt;
            struct stat info {};
            ASSERT_EQ(0, ::stat(path.c_str(), &info));
            EXPECT_EQ(0600u, info.st_mode & 0777);
        });
}

// A store that counts its lookups.
class CountingStore : public SecretStore {
  public:
    explicit CountingStore(int& lookups) : m_lookups(lookups) {}
    std::string Name() const override { return "counting"; }
    std::optional<Credentials> Lookup(int source) override
    {
        ++m_lookups;
        if (source == 1)
            return Credentials{"u", "p"};
        return std::nullopt;
    }
    bool Save(int, const std::string&, const Credentials&, std::string&) override { return true; }
    bool Remove(int, std::string&) override { return true; }

  private:
    int& m_lookups;
};

TEST(SourceCredentials, AsksTheStoreOncePerSource)
{
    int lookups = 0;
    SourceCredentials book([&] { return std::make_unique<CountingStore>(lookups); });
    EXPECT_EQ((Credentials{"u", "p"}), book.For(1));
    EXPECT_EQ((Credentials{"u", "p"}), book.For(1));
    EXPECT_TRUE(book.For(2).Empty());
    EXPECT_TRUE(book.For(2).Empty());
    EXPECT_EQ(2, lookups);
    std::string error;
    ASSERT_TRUE(book.Set(2, "x", {"a", "b"}, error));
    EXPECT_EQ((Credentials{"a", "b"}), book.For(2));
    ASSERT_TRUE(book.Set(1, "x", {}, error));
    EXPECT_TRUE(book.For(1).Empty());
    EXPECT_EQ(2, lookups);
}

// The round trip through a real Secret Service. Runs where a session bus
// with an unlocked keyring is set up for it (the CTest
// unit.SecretServiceRoundTrip starts one); elsewhere it is skipped.
TEST(SecretService, StoresLooksUpAndRemovesOneItemPerSource)
{
    if (!std::getenv("PXW_SECRET_SERVICE_TEST"))
        GTEST_SKIP() << "needs the private keyring that unit.SecretServiceRoundTrip starts";
    std::unique_ptr<SecretStore> store = OpenSecretServiceStore(std::chrono::seconds(10));
    ASSERT_TRUE(store) << "no unlocked Secret Service on the session bus";
    std::string error;
    const Credentials odd{"op\nx", "p@ss:w\nrd"};
    ASSERT_TRUE(store->Save(5, "rtsp://127.0.0.1/a", {"admin", "one"}, error)) << error;
    // A new address replaces the item instead of adding one.
    ASSERT_TRUE(store->Save(5, "rtsp://127.0.0.1/b", {"admin", "two"}, error)) << error;
    ASSERT_TRUE(store->Save(6, "10.0.0.6", odd, error)) << error;

    std::unique_ptr<SecretStore> again = OpenSecretServiceStore(std::chrono::seconds(10));
    ASSERT_TRUE(again);
    EXPECT_EQ((Credentials{"admin", "two"}), again->Lookup(5).value_or(Credentials()));
    EXPECT_EQ(odd, again->Lookup(6).value_or(Credentials()));
    EXPECT_FALSE(again->Lookup(7).has_value());

    ASSERT_TRUE(again->Remove(5, error)) << error;
    EXPECT_FALSE(store->Lookup(5).has_value());
    EXPECT_TRUE(store->Lookup(6).has_value());
    // The message bus's password is an item of its own.
    ASSERT_TRUE(store->Save(kBusSecretKey, "broker:8883", {"console", "bus pw"}, error)) << error;
    EXPECT_EQ((Credentials{"console", "bus pw"}),
              again->Lookup(kBusSecretKey).value_or(Credentials()));
    ASSERT_TRUE(again->Remove(kBusSecretKey, error)) << error;
    // What the desktop finds under the program's schema: nothing in clear
    // text outside the secret.
    EXPECT_EQ("the desktop's Secret Service", store->Name());
}

TEST(SecretService, WithoutASessionBusTheFileIsUsed)
{
    TempDir dir;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = bus ? bus : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string savedState = state ? state : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    std::unique_ptr<SecretStore> store = OpenSecretStore();
    EXPECT_EQ("the file " + dir.path() + "/pxw-manager/credentials", store->Name());
    if (bus)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    if (config)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (state)
        setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    // The log says which store is used.
    EXPECT_NE(std::string::npos, ReadWholeFile(dir.path() + "/pxw-manager/pxw-manager.log")
                                     .find("source credentials are kept in the file"));
}

} // namespace
