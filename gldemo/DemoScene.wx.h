#pragma once

// The demo scene's geometry in OpenGL 1.1 immediate mode: the textured box
// and the translucent floor. Thread contract: user-interface thread, with a
// canvas's context current.

#include <cstdint>

// One textured face: texturing on, `texture` bound, an opaque white quad, texturing off.
struct FaceVertex {
    float x, y, z, s, t;
};
void DrawFace(uint32_t texture, const FaceVertex (&vertices)[4]);

// The box with corner (x, y, z) and extents (w, h, d): front Z, left X,
// right X, back Z, bottom Y and top Y faces, with textures[0..5] in turn.
void DrawBox(const uint32_t (&textures)[6], float x, float y, float z, float w, float h, float d);

// The floor in the plane y = 0, grey and half transparent on one side,
// black and opaque on the other; blending is the caller's.
void DrawFloor();

// Turns the current matrix by `degrees` about the axis (ax, ay, az) through
// the point (px, py, pz).
void TurnAbout(float degrees, float ax, float ay, float az, float px, float py, float pz);
