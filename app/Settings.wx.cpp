#include "app/Settings.wx.h"

#include "app/SettingsDefaults.h"

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <vector>

namespace {

settings::WallDefaults ConnectedWall()
{
    std::vector<settings::DisplayRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxRect r = wxDisplay(i).GetGeometry();
        settings::DisplayRect rect{r.x, r.y, r.width, r.height};
        if (wxDisplay(i).IsPrimary())
            displays.insert(displays.begin(), rect);
        else
            displays.push_back(rect);
    }
    return settings::FirstRunWall(displays);
}

} // namespace

PxwSettings::PxwSettings()
{
    wxString path = FilePath();
    m_config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE);
    m_config->SetPath(settings::kGroup);
}

PxwSettings::~PxwSettings() = default;

wxString PxwSettings::FilePath()
{
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty())
        base = wxGetHomeDir() + "/.config";
    return base + "/pxw-manager/pxw-manager.conf";
}

int32_t PxwSettings::Read(const char* key, int32_t fallback) const
{
    long value = 0;
    if (!m_config->Read(key, &value))
        return fallback;
    return static_cast<int32_t>(value);
}

int32_t PxwSettings::StartupMode() const { return Read(settings::kStartupMode, 0); }
int32_t PxwSettings::PxwMode() const { return Read(settings::kPxwMode, 0); }
int32_t PxwSettings::Layout() const
{
    return m_config->HasEntry(settings::kLayout) ? Read(settings::kLayout, 0)
                                                 : ConnectedWall().arrangement;
}
int32_t PxwSettings::Width() const
{
    return m_config->HasEntry(settings::kWidth) ? Read(settings::kWidth, 0) : ConnectedWall().width;
}
int32_t PxwSettings::Height() const
{
    return m_config->HasEntry(settings::kHeight) ? Read(settings::kHeight, 0)
                                                 : ConnectedWall().height;
}

void PxwSettings::SetStartupMode(int32_t value)
{
    m_config->Write(settings::kStartupMode, long(value));
}
void PxwSettings::SetPxwMode(int32_t value)
{
    m_config->Write(settings::kPxwMode, long(value));
}
void PxwSettings::SetLayout(int32_t value)
{
    m_config->Write(settings::kLayout, long(value));
}
void PxwSettings::SetWidth(int32_t value)
{
    m_config->Write(settings::kWidth, long(value));
}
void PxwSettings::SetHeight(int32_t value)
{
    m_config->Write(settings::kHeight, long(value));
}

void PxwSettings::Save()
{
    wxFileName::Mkdir(wxFileName(FilePath()).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    m_config->Flush();
}
