#include "gldemo/DemoAnimation.h"

#include <thread>

#include "gldemo/DemoControls.h"

void RunDemoAnimation(const std::atomic<int32_t>& running, std::atomic<int32_t>& rotY,
                      std::chrono::milliseconds period, const std::function<void()>& requestRepaint)
{
    while (running.load() == 1) {
        std::this_thread::sleep_for(period);
        StepAngle(rotY, +1);
        if (requestRepaint)
            requestRepaint();
    }
}

int DemoAnimationWorker(std::unique_ptr<DemoWorkerStart> start)
{
    if (start && start->running && start->rotY)
        RunDemoAnimation(*start->running, *start->rotY, std::chrono::milliseconds(start->periodMs),
                         start->requestRepaint);
    return 1;
}
