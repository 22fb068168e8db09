#include "gldemo/DemoControls.h"

#include <array>

int32_t StepAngle(int32_t angle, int32_t delta)
{
    const int32_t next = angle + delta;
    return (next >= 360 || next <= -360) ? 0 : next;
}

int32_t StepAngle(std::atomic<int32_t>& angle, int32_t delta)
{
    int32_t current = angle.load();
    while (!angle.compare_exchange_weak(current, StepAngle(current, delta))) {
    }
    return StepAngle(current, delta);
}

DemoKeyEffect DemoKeyEffectFor(int keyCode)
{
    struct Row {
        int key;
        DemoKeyEffect effect;
    };
    static constexpr std::array<Row, 12> kTable{{
        {'1', {DemoField::TransX, +2}},
        {'2', {DemoField::TransX, -2}},
        {'3', {DemoField::TransY, +2}},
        {'4', {DemoField::TransY, -2}},
        {'5', {DemoField::TransZ, +4}},
        {'6', {DemoField::TransZ, -4}},
        {kKeyF1 + 0, {DemoField::RotX, +1}},
        {kKeyF1 + 1, {DemoField::RotX, -1}},
        {kKeyF1 + 2, {DemoField::RotY, +1}},
        {kKeyF1 + 3, {DemoField::RotY, -1}},
        {kKeyF1 + 4, {DemoField::RotZ, +1}},
        {kKeyF1 + 5, {DemoField::RotZ, -1}},
    }};
    for (const Row& row : kTable)
        if (row.key == keyCode)
            return row.effect;
    return {};
}
