#include "gldemo/Textures.wx.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "gldemo/BitmapMessages.wx.h"
#include "gldemo/GlxBinding.wx.h"

uint32_t g_textures[kTextureCount] = {0, 0, 0, 0, 0, 0};

bool LoadTexture(const wxString& fileName, int slot)
{
    if (fileName.empty() || slot < 0 || slot >= kTextureCount)
        return false;
    // The reader may show a modal message box; other canvases draw while it
    // is open, so the context current now is made current again afterwards.
    const CurrentGlxBinding binding;
    const std::optional<BitmapRGB> bitmap = LoadBitmapRGBReporting(fileName);
    binding.Restore();
    if (!bitmap)
        return false;

    GLuint name = 0;
    glGenTextures(1, &name);
    g_textures[slot] = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // Our rows are packed end to end (a 100-pixel row is 300 bytes).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, bitmap->width, bitmap->height, GL_RGB, GL_UNSIGNED_BYTE,
                      bitmap->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}
