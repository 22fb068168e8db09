/*
 * Runs posted jobs one after another away from the caller, so a job that hangs delays the next
 * ones for a bounded time only. Post files a job under a new id and wakes a dispatcher thread,
 * which hands the job to a runner thread and waits for its id to disappear from the unfinished
 * map. The queue object, the dispatcher and the runners share one reference-counted state, whose
 * mutex guards the bookkeeping and whose single condition variable announces posts, returns and
 * shutdown alike.
 */
#include "playback/TeardownQueue.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

struct TeardownQueue::Shared {
    Shared(std::chrono::milliseconds wait, Report lines) : patience(wait), report(std::move(lines))
    {
    }

    struct Entry {
        uint64_t id;
        Job job;
    };

    // Both are const, so threads read them without the mutex.
    const std::chrono::milliseconds patience;
    const Report report;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex.
    std::deque<Entry> queued;
    // Every job posted and not returned yet: queued, running or left behind.
    std::map<uint64_t, std::string> unfinished;
    // Ids only rise, so walking the map by key gives the jobs in the order they were posted.
    uint64_t nextId = 1;
    bool stopping = false;

    // Post and the destructor call this with the mutex held, runners without it. A report must
    // therefore never call back into the queue, and may be entered from several threads at once.
    void Say(const std::string& line)
    {
        if (report)
            report(line);
    }

    // Runs `job` and marks it returned. On the job's own thread.
    static void Run(const std::shared_ptr<Shared>& shared, uint64_t id, Job& job)
    {
        try {
            job();
        } catch (const std::exception& e) {
            shared->Say(std::string("a teardown failed: ") + e.what());
        } catch (...) {
            shared->Say("a teardown failed");
        }
        // What the job holds goes before anyone is told it returned.
        job = nullptr;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Erased even after an exception, and by a job left behind earlier, so a late return
            // still counts for WaitUntilDone.
            shared->unfinished.erase(id);
        }
        shared->changed.notify_all();
    }

    // The queue's thread: one job at a time, each given `patience`.
    static void Dispatch(const std::shared_ptr<Shared>& shared)
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            // The predicate is tested before sleeping, so a post made before this thread got here
            // is not missed. Stopping wins over queued jobs, which are then not started.
            shared->changed.wait(lock, [&] { return shared->stopping || !shared->queued.empty(); });
            if (shared->stopping)
                return;
            Entry entry = std::move(shared->queued.front());
            shared->queued.pop_front();
            const uint64_t id = entry.id;
            // Copied now, because Run erases the map's entry when the job returns.
            const std::string what = shared->unfinished[id];
            lock.unlock();

            std::thread runner;
            try {
                runner = std::thread(
                    [shared, id, job = std::move(entry.job)]() mutable { Run(shared, id, job); });
            } catch (const std::system_error&) {
                // No thread to spare: run it here and hope it returns.
                shared->Say("no thread for the teardown of " + what + "; running it in line");
                Run(shared, id, entry.job);
            }

            lock.lock();
            // The wait releases the mutex, which Run needs to erase the id. With a patience of
            // 5000 ms, three wedged jobs in a row hold up the fourth by about 15 seconds.
            const bool returned = shared->changed.wait_for(
                lock, shared->patience, [&] { return shared->unfinished.count(id) == 0; });
            if (!runner.joinable())
                continue;
            if (returned) {
                lock.unlock();
                runner.join();
                lock.lock();
            } else {
                runner.detach();
                lock.unlock();
                shared->Say("the teardown of " + what + " has not returned after " +
                            std::to_string(shared->patience.count()) +
                            " ms; it is left behind and the next one goes ahead");
                lock.lock();
            }
        }
    }
};

TeardownQueue::TeardownQueue(std::chrono::milliseconds patience, Report report)
    : m_shared(std::make_shared<Shared>(patience, std::move(report)))
{
}

TeardownQueue::~TeardownQueue()
{
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopping = true;
        // A job left behind counts as unfinished too, so the dispatcher is then detached even if
        // it is only waiting for work.
        idle = m_shared->unfinished.empty();
        for (const auto& [id, what] : m_shared->unfinished)
            m_shared->Say("the teardown of " + what + " is abandoned unfinished");
    }
    m_shared->changed.notify_all();
    if (!m_dispatcher.joinable())
        return;
    // An idle dispatcher ends at once; a busy one may be waiting for a
    // wedged job and is left to end by itself.
    if (idle)
        m_dispatcher.join();
    else
        m_dispatcher.detach();
}

void TeardownQueue::Post(std::string what, Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        const uint64_t id = m_shared->nextId++;
        m_shared->unfinished.emplace(id, std::move(what));
        m_shared->queued.push_back(Shared::Entry{id, std::move(job)});
        // After a failed start the handle stays unjoinable, so the next Post tries again and the
        // jobs already queued run first.
        if (!m_dispatcher.joinable()) {
            try {
                std::shared_ptr<Shared> shared = m_shared;
                // Captures the shared state, not the queue object, so a detached dispatcher can
                // outlive the queue.
                m_dispatcher = std::thread([shared] { Shared::Dispatch(shared); });
            } catch (const std::system_error&) {
                m_shared->Say("no thread for the teardown queue; the job waits for the next post");
            }
        }
    }
    m_shared->changed.notify_all();
}

std::vector<std::string> TeardownQueue::WaitUntilDone(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // Jobs posted during the wait extend it, since the whole map must be empty.
    m_shared->changed.wait_for(lock, limit, [&] { return m_shared->unfinished.empty(); });
    std::vector<std::string> left;
    for (const auto& [id, what] : m_shared->unfinished)
        left.push_back(what);
    return left;
}

TeardownQueue& PlaybackTeardown()
{
    static TeardownQueue queue(std::chrono::seconds(5), [](const std::string& line) {
        std::fprintf(stderr, "pxw-manager: %s\n", line.c_str());
    });
    return queue;
}
