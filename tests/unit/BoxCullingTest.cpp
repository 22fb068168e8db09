// The demo leaves out the faces of its box turned away from the eye only
// while the box is wholly in front of the near plane.

#include <gtest/gtest.h>

#include <cmath>

#include "gldemo/BoxCulling.h"

namespace {

// OpenGL's layout: column by column.
struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Matrix& Translate(float x, float y, float z)
    {
        for (int r = 0; r < 4; ++r)
            m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
        return *this;
    }
    // About the y axis.
    Matrix& TurnY(float degrees)
    {
        const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
        for (int r = 0; r < 4; ++r) {
            const float x = m[r], z = m[8 + r];
            m[r] = c * x - s * z;
            m[8 + r] = s * x + c * z;
        }
        return *this;
    }
};

constexpr BoxExtent kBox{0, 0, 50, 300, 300, 300};
constexpr float kNear = 5.0f;

} // namespace

TEST(BoxCulling, OnlyABoxWhollyBeforeTheNearPlane)
{
    const struct {
        const char* what;
        Matrix view;
        bool cull;
    } cases[] = {
        {"the start view, far in front", Matrix().Translate(-161, -122, -1690), true},
        {"turned, still far", Matrix().Translate(-161, -122, -1690).TurnY(140), true},
        {"the near face just in front of the near plane",
         Matrix().Translate(0, 0, -350 - kNear - 1), true},
        {"the near plane cuts the box", Matrix().Translate(0, 0, -352), false},
        {"the eye inside the box", Matrix().Translate(-150, -150, -200), false},
        {"the box behind the eye", Matrix().Translate(0, 0, 100), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanCullHiddenFaces(c.view.m, kBox, kNear), c.cull) << c.what;
}
