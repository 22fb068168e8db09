#include "gldemo/GlxBinding.wx.h"

#include <GL/glx.h>

#include <cstring>

namespace {

bool HasGlxExtension(Display* display, const char* name)
{
    const char* all = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!all)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == all || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

CurrentGlxBinding::CurrentGlxBinding()
    : m_display(glXGetCurrentDisplay()), m_draw(glXGetCurrentDrawable()),
      m_read(glXGetCurrentReadDrawable()), m_context(glXGetCurrentContext())
{
}

void CurrentGlxBinding::Restore() const
{
    if (m_display && m_context)
        glXMakeContextCurrent(static_cast<Display*>(m_display), m_draw, m_read,
                              static_cast<GLXContext>(m_context));
}

bool SetSwapInterval(int interval)
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable)
        return false;
    if (HasGlxExtension(display, "GLX_EXT_swap_control")) {
        using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
        if (auto fn = reinterpret_cast<SwapIntervalExt>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
            fn(display, drawable, interval);
            return true;
        }
    }
    if (HasGlxExtension(display, "GLX_MESA_swap_control")) {
        using SwapIntervalMesa = int (*)(unsigned int);
        if (auto fn = reinterpret_cast<SwapIntervalMesa>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            return fn(static_cast<unsigned int>(interval)) == 0;
    }
    return false;
}
