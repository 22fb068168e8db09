#include "gldemo/BoxCulling.h"

bool CanCullHiddenFaces(const float (&m)[16], const BoxExtent& box, float nearPlane)
{
    // Every corner in front of the near plane: nothing of the box is cut off,
    // and the eye, at the origin with the box wholly in front of it, cannot
    // be inside the box.
    for (int corner = 0; corner < 8; ++corner) {
        const float x = box.x + ((corner & 1) ? box.w : 0.0f);
        const float y = box.y + ((corner & 2) ? box.h : 0.0f);
        const float z = box.z + ((corner & 4) ? box.d : 0.0f);
        const float eyeZ = m[2] * x + m[6] * y + m[10] * z + m[14];
        const float eyeW = m[3] * x + m[7] * y + m[11] * z + m[15];
        // The eye looks down -z: a point in front of the near plane has
        // z / w < -near.
        if (!(eyeW > 0.0f) || !(eyeZ < -nearPlane * eyeW))
            return false;
    }
    return true;
}
