// When the demo canvas draws: only when its picture changes or an expose
// asks, never faster than the frame gap.

#include <gtest/gtest.h>

#include "gldemo/FramePacer.h"

namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, DrawsOnlyWhenThePictureChangesOrAnExposeAsks)
{
    const Clock::time_point t0{};
    DemoView view;
    view.width = 960;
    view.height = 600;

    FramePacer pacer;
    EXPECT_TRUE(pacer.Due(t0, view)) << "the first frame";
    pacer.Drawn(t0, view);

    struct Step {
        const char* what;
        std::chrono::milliseconds at;
        void (*change)(DemoView&, FramePacer&, Clock::time_point);
        bool due;
    };
    const Step steps[] = {
        {"nothing changed", 40ms, [](DemoView&, FramePacer&, Clock::time_point) {}, false},
        {"the angle moved", 50ms, [](DemoView& v, FramePacer&, Clock::time_point) { v.rotY = 2; },
         true},
        {"a key moved the box, too soon", 55ms,
         [](DemoView& v, FramePacer&, Clock::time_point) { v.transZ -= 10; }, false},
        {"and is drawn then", 62ms, [](DemoView&, FramePacer&, Clock::time_point) {}, true},
        {"resized", 100ms, [](DemoView& v, FramePacer&, Clock::time_point) { v.width = 480; },
         true},
        {"textures arrived", 120ms,
         [](DemoView& v, FramePacer&, Clock::time_point) { v.texturesLoaded = 1; }, true},
        {"a repaint request right after the frame it asked for", 130ms,
         [](DemoView&, FramePacer& p, Clock::time_point t) { p.Exposed(t); }, false},
        {"exposed", 200ms, [](DemoView&, FramePacer& p, Clock::time_point t) { p.Exposed(t); },
         true},
        {"still", 260ms, [](DemoView&, FramePacer&, Clock::time_point) {}, false},
    };
    for (const Step& s : steps) {
        const Clock::time_point now = t0 + s.at;
        s.change(view, pacer, now);
        EXPECT_EQ(pacer.Due(now, view), s.due) << s.what;
        if (pacer.Due(now, view)) {
            pacer.Drawn(now, view);
        }
    }
}

TEST(FramePacer, AChangeThatComesTooSoonWaitsForTheRestOfTheGapAndStillnessForNothing)
{
    const Clock::time_point t0{};
    DemoView view;
    FramePacer pacer;
    pacer.Drawn(t0, view);

    EXPECT_EQ(pacer.Wait(t0 + 5ms, view), std::nullopt) << "nothing changed: no wake-up";
    EXPECT_EQ(pacer.Wait(t0 + 500ms, view), std::nullopt) << "still nothing, much later";

    DemoView turned = view;
    turned.rotY = 1;
    ASSERT_FALSE(pacer.Due(t0 + 5ms, turned));
    EXPECT_EQ(pacer.Wait(t0 + 5ms, turned), FramePacer::kMinimumGap - 5ms);
    EXPECT_EQ(pacer.Wait(t0 + FramePacer::kMinimumGap, turned), std::nullopt) << "due now";
    EXPECT_TRUE(pacer.Due(t0 + FramePacer::kMinimumGap, turned));

    pacer.Exposed(t0 + 50ms);
    EXPECT_EQ(pacer.Wait(t0 + 50ms, view), std::nullopt) << "exposed long after: due now";
}

} // namespace
