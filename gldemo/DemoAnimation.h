#pragma once

// The demo's animation worker, without the toolkit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The demo worker's running flag: 1 while the worker is to keep turning the
// box. Clearing it also wakes a worker in the middle of its period, so Stop
// and close join it at once instead of up to one period later.
// Thread contract: any thread may call any member.
class DemoRunFlag {
  public:
    void Set();
    void Clear();
    int32_t load() const { return m_value.load(); }
    // Waits `period` or until the flag is cleared, whichever comes first;
    // true while the flag is still set.
    bool WaitWhileSet(std::chrono::milliseconds period) const;

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cleared;
    std::atomic<int32_t> m_value{0};
};

// While `running` is set: wait `period`, turn `rotY` by one degree (with the
// wrap) and call `requestRepaint`, which must only post and never wait for
// the user-interface thread. The flag is tested before the first wait and
// after every tick, and clearing it ends the wait without a further tick.
// Thread contract: runs on the worker thread; `running` and `rotY` must
// outlive the call (the owner joins the thread before freeing them).
void RunDemoAnimation(const DemoRunFlag& running, std::atomic<int32_t>& rotY,
                      std::chrono::milliseconds period,
                      const std::function<void()>& requestRepaint);

// The start record of the demo worker, made by the starter on the
// user-interface thread and freed by the worker when it ends.
//
// The worker is handed what it touches (the panel's running flag, the
// canvas's angle, a way to post a repaint) instead of finding its panel by
// window id: looking windows up from another thread races with the
// user-interface thread creating and destroying them. The panel joins the
// worker before the canvas or the panel go away, which keeps both pointers
// valid for the worker's whole life.
struct DemoWorkerStart {
    int32_t panelId = 0;  // the panel's window id, for diagnostics
    int32_t periodMs = 0; // 33 from Play, 100 from a drop
    const DemoRunFlag* running = nullptr;
    std::atomic<int32_t>* rotY = nullptr;
    std::function<void()> requestRepaint; // posts, never waits
};

// The thread routine. Without a flag or an angle it ends at once.
// Thread contract: runs on its own thread; returns 1 like the other workers.
int DemoAnimationWorker(std::unique_ptr<DemoWorkerStart> start);
