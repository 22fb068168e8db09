#pragma once

// The demo scene's controls without the toolkit: the angle wrap and the key
// table of the demo canvas.

#include <atomic>
#include <cstdint>

// Angles are whole degrees kept within -359..359: a step that reaches 360 or
// -360 lands on 0.
int32_t StepAngle(int32_t angle, int32_t delta);

// The same step applied to an angle that another thread changes too, as one
// atomic update (the increment and the wrap are never seen apart).
// Thread contract: may be called from any thread.
int32_t StepAngle(std::atomic<int32_t>& angle, int32_t delta);

// What a key changes in the scene.
enum class DemoField { None, TransX, TransY, TransZ, RotX, RotY, RotZ };

struct DemoKeyEffect {
    DemoField field = DemoField::None;
    int32_t delta = 0;
};

// Key codes as the toolkit reports them: the main keyboard's digits are
// their characters; function keys and keypad digits have codes of their own
// (the window half checks these against the toolkit's constants).
constexpr int kKeyF1 = 340;
constexpr int kKeyNumpad0 = 324;

// The key table: "1".."6" move the scene, F1..F6 turn it; every other key,
// keypad digits included, does nothing.
DemoKeyEffect DemoKeyEffectFor(int keyCode);
