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
        void (*change)(DemoView&, FramePacer&);
        bool due;
    };
    const Step steps[] = {
        {"nothing changed", 40ms, [](DemoView&, FramePacer&) {}, false},
        {"the angle moved", 50ms, [](DemoView& v, FramePacer&) { v.rotY = 2; }, true},
        {"a key moved the box, too soon", 55ms, [](DemoView& v, FramePacer&) { v.transZ -= 10; },
         false},
        {"and is drawn then", 62ms, [](DemoView&, FramePacer&) {}, true},
        {"resized", 100ms, [](DemoView& v, FramePacer&) { v.width = 480; }, true},
        {"textures arrived", 120ms, [](DemoView& v, FramePacer&) { v.texturesLoaded = 1; }, true},
        {"exposed", 140ms, [](DemoView&, FramePacer& p) { p.Exposed(); }, true},
        {"exposed right after a frame waits for the gap", 145ms,
         [](DemoView&, FramePacer& p) { p.Exposed(); }, false},
        {"and is drawn then", 152ms, [](DemoView&, FramePacer&) {}, true},
        {"still", 200ms, [](DemoView&, FramePacer&) {}, false},
    };
    for (const Step& s : steps) {
        s.change(view, pacer);
        const Clock::time_point now = t0 + s.at;
        EXPECT_EQ(pacer.Due(now, view), s.due) << s.what;
        if (pacer.Due(now, view)) {
            pacer.Drawn(now, view);
        }
    }
}

} // namespace
