#pragma once

// The demo's animation worker, without the toolkit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// While `running` is 1: sleep `period`, turn `rotY` by one degree (with the
// wrap) and call `requestRepaint`, which must only post and never wait for
// the user-interface thread. The flag is tested before the first sleep and
// after every tick, so the loop ends within one period of the flag clearing.
// Thread contract: runs on the worker thread; `running` and `rotY` must
// outlive the call (the owner joins the thread before freeing them).
void RunDemoAnimation(const std::atomic<int32_t>& running, std::atomic<int32_t>& rotY,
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
    const std::atomic<int32_t>* running = nullptr;
    std::atomic<int32_t>* rotY = nullptr;
    std::function<void()> requestRepaint; // posts, never waits
};

// The thread routine. Without a flag or an angle it ends at once.
// Thread contract: runs on its own thread; returns 1 like the other workers.
int DemoAnimationWorker(std::unique_ptr<DemoWorkerStart> start);
