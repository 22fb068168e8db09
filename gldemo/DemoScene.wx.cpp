#include "gldemo/DemoScene.wx.h"

#include <GL/gl.h>

void DrawFace(uint32_t texture, const FaceVertex (&vertices)[4])
{
    glEnable(GL_TEXTURE_2D);
    // Name 0 (a texture that failed to load) has no picture: the face stays white.
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (const FaceVertex& v : vertices) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void DrawBox(const uint32_t (&textures)[6], float x, float y, float z, float w, float h, float d)
{
    const float x1 = x + w, y1 = y + h, z1 = z + d;
    // Every face is wound counter-clockwise seen from outside the box, so
    // the faces turned away can be culled. The first and third corners stay
    // where they were: the quad is split along the same diagonal.
    // front, z = z
    DrawFace(textures[0], {{x, y, z, 0, 0}, {x, y1, z, 0, 1}, {x1, y1, z, 1, 1}, {x1, y, z, 1, 0}});
    // left, x = x
    DrawFace(textures[1], {{x, y, z, 0, 0}, {x, y, z1, 1, 0}, {x, y1, z1, 1, 1}, {x, y1, z, 0, 1}});
    // right, x = x1
    DrawFace(textures[2],
             {{x1, y, z, 0, 0}, {x1, y1, z, 0, 1}, {x1, y1, z1, 1, 1}, {x1, y, z1, 1, 0}});
    // back, z = z1
    DrawFace(textures[3],
             {{x, y, z1, 0, 0}, {x1, y, z1, 1, 0}, {x1, y1, z1, 1, 1}, {x, y1, z1, 0, 1}});
    // bottom, y = y
    DrawFace(textures[4], {{x1, y, z, 1, 0}, {x1, y, z1, 0, 0}, {x, y, z1, 0, 1}, {x, y, z, 1, 1}});
    // top, y = y1
    DrawFace(textures[5],
             {{x1, y1, z, 1, 0}, {x, y1, z, 1, 1}, {x, y1, z1, 0, 1}, {x1, y1, z1, 0, 0}});
}

void DrawFloor()
{
    glBegin(GL_QUADS);
    glColor4f(0.8f, 0.8f, 0.8f, 0.6f);
    glVertex3f(1500.0f, 0.0f, -500.0f);
    glColor4f(0.8f, 0.8f, 0.8f, 0.6f);
    glVertex3f(1500.0f, 0.0f, 1500.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glVertex3f(-500.0f, 0.0f, 1500.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glVertex3f(-500.0f, 0.0f, -500.0f);
    glEnd();
}

void TurnAbout(float degrees, float ax, float ay, float az, float px, float py, float pz)
{
    glTranslatef(px, py, pz);
    glRotatef(degrees, ax, ay, az);
    glTranslatef(-px, -py, -pz);
}
