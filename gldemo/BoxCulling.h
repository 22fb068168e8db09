#pragma once

// Whether the box's faces turned away from the eye may be left out. They are
// hidden behind the box's other faces only while the eye is outside the box
// and the near clipping plane cuts none of it: zoomed in close, the operator
// looks through the cut into the box and sees its inner faces.

struct BoxExtent {
    float x, y, z; // corner
    float w, h, d; // extents
};

// `modelview`: the current model-view matrix as OpenGL hands it out (column
// by column); `nearPlane`: the near clipping plane's distance from the eye.
bool CanCullHiddenFaces(const float (&modelview)[16], const BoxExtent& box, float nearPlane);
