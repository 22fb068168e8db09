// The teardown queue: jobs run in order on a thread of their own, posting
// never waits, and a job that never returns is left behind without holding
// up the jobs after it or whoever waits at exit.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/TeardownQueue.h"
#include "support/ScriptedMedia.h"

namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// What the jobs did and what the queue said, in order.
struct Record {
    std::mutex mutex;
    Names ran;
    Names lines;
    std::vector<std::thread::id> threads;

    void Ran(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(name);
        threads.push_back(std::this_thread::get_id());
    }
    TeardownQueue::Report Lines()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
    }
    Names Ran()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ran;
    }
};

TEST(TeardownQueue, RunsJobsInOrderAwayFromThePoster)
{
    Record record;
    TeardownQueue queue(5s, record.Lines());
    for (const char* name : {"a", "b", "c", "d"})
        queue.Post(name, [&record, name] { record.Ran(name); });
    EXPECT_TRUE(queue.WaitUntilDone(10s).empty());
    EXPECT_EQ(record.Ran(), (Names{"a", "b", "c", "d"}));
    for (std::thread::id id : record.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(record.lines.empty());
}

TEST(TeardownQueue, PostNeverWaitsForAJobThatDoesNotReturn)
{
    Record record;
    auto gate = std::make_shared<pxwtest::Gate>();
    {
        TeardownQueue queue(10s, record.Lines());
        queue.Post("wedged", [gate] { gate->Wait(); });
        // Were Post to wait, this test would never get past it.
        queue.Post("after", [&record] { record.Ran("after"); });
        EXPECT_EQ(queue.WaitUntilDone(50ms), (Names{"wedged", "after"}));
        // Nor does the queue's end wait for it.
    }
    EXPECT_TRUE(record.Ran().empty());
    gate->Open();
}

TEST(TeardownQueue, AWedgedJobIsLeftBehindAndTheNextOnesRun)
{
    Record record;
    auto gate = std::make_shared<pxwtest::Gate>();
    TeardownQueue queue(100ms, record.Lines());
    queue.Post("stream of source 3", [gate, &record] {
        gate->Wait();
        record.Ran("stream of source 3");
    });
    queue.Post("stream of source 4", [&record] { record.Ran("stream of source 4"); });
    queue.Post("stream of source 5", [&record] { record.Ran("stream of source 5"); });

    // The wedged one is reported as not returned; the others ran.
    EXPECT_EQ(queue.WaitUntilDone(1s), (Names{"stream of source 3"}));
    EXPECT_EQ(record.Ran(), (Names{"stream of source 4", "stream of source 5"}));
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        ASSERT_EQ(record.lines.size(), 1u);
        EXPECT_NE(record.lines[0].find("stream of source 3"), std::string::npos);
        EXPECT_NE(record.lines[0].find("left behind"), std::string::npos);
    }

    // Once it comes loose it finishes on its own thread, and waiting sees it.
    gate->Open();
    EXPECT_TRUE(queue.WaitUntilDone(10s).empty());
    EXPECT_EQ(record.Ran().back(), "stream of source 3");
}

TEST(TeardownQueue, AJobThatThrowsIsReportedAndTheQueueGoesOn)
{
    Record record;
    TeardownQueue queue(5s, record.Lines());
    queue.Post("throws", [] { throw std::runtime_error("pipeline gone"); });
    queue.Post("next", [&record] { record.Ran("next"); });
    EXPECT_TRUE(queue.WaitUntilDone(10s).empty());
    EXPECT_EQ(record.Ran(), (Names{"next"}));
    ASSERT_EQ(record.lines.size(), 1u);
    EXPECT_NE(record.lines[0].find("pipeline gone"), std::string::npos);
}

TEST(TeardownQueue, WhatAJobHoldsIsReleasedBeforeItCountsAsDone)
{
    TeardownQueue queue(5s);
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    queue.Post("holder", [held = std::move(held)] {});
    EXPECT_TRUE(queue.WaitUntilDone(10s).empty());
    EXPECT_TRUE(watch.expired());
}

} // namespace
