#pragma once

// Runs the slow ends of playbacks away from the user-interface thread:
// cancelling a stream worker, joining it, stopping its graph and taking the
// graph apart. GStreamer does not promise that a state change returns soon
// (a camera that died mid-stream can leave rtspsrc's threads holding the
// lock a stop needs), so nothing that waits for one may run on the thread
// that draws the console.
//
// Jobs run one at a time, in the order they were posted, each on a short
// thread of its own that the queue's thread waits for. A job that has not
// returned after `patience` is left behind: its thread keeps running on its
// own (it holds whatever the job holds, so nothing it touches goes away), a
// line says so, and the queue goes on with the next job. A wedged teardown
// therefore costs one leaked pipeline and a thread, never the rest.
//
// Thread contract: every member function may be called from any thread; Post
// never waits.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TeardownQueue {
  public:
    using Job = std::function<void()>;
    // Receives one line for every job that was left behind or abandoned.
    using Report = std::function<void(const std::string&)>;

    explicit TeardownQueue(std::chrono::milliseconds patience = std::chrono::seconds(5),
                           Report report = {});
    // Does not wait for jobs that are still running or queued: they keep
    // running on their own threads (call WaitUntilDone first for a bounded
    // wait).
    ~TeardownQueue();
    TeardownQueue(const TeardownQueue&) = delete;
    TeardownQueue& operator=(const TeardownQueue&) = delete;

    // Queues `job`; `what` names it in the lines about it.
    void Post(std::string what, Job job);
    // Waits until every job posted so far has returned (those left behind
    // included) or `limit` has passed. Returns the names of the jobs that
    // have not returned, oldest first; empty when all have.
    std::vector<std::string> WaitUntilDone(std::chrono::milliseconds limit);

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    // Outside the shared state: a left-behind job may hold the last
    // reference to that state, and a thread must never own its own handle.
    // Started by the first Post, under the shared mutex.
    std::thread m_dispatcher;
};

// The queue that ends the panels' playbacks; lines go to stderr.
TeardownQueue& PlaybackTeardown();
