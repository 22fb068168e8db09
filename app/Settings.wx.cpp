#include "app/Settings.wx.h"

#include "base/AtomicFile.h"
#include "base/RegularFile.h"
#include "app/SettingsDefaults.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

void AssertToStderr(const wxString& file, int line, const wxString&, const wxString& condition,
                    const wxString&)
{
    std::fprintf(stderr, "pxw-manager: settings: %s(%d): \"%s\" does not hold\n",
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(condition.utf8_str()));
}

// While it lives, what the toolkit logs or asserts goes to stderr only. The
// settings file's parser reports a damaged line through the log (and asserts
// on some, a line "=" for one), and the GUI would turn either into a modal
// box at every start (and one more after the main window has gone, keeping
// the process alive until answered).
class LogToStderrOnly {
  public:
    LogToStderrOnly()
        : m_previous(wxLog::SetActiveTarget(&m_stderr)),
          m_previousAssert(wxSetAssertHandler(AssertToStderr))
    {
    }
    ~LogToStderrOnly()
    {
        wxSetAssertHandler(m_previousAssert);
        wxLog::SetActiveTarget(m_previous);
    }
    LogToStderrOnly(const LogToStderrOnly&) = delete;
    LogToStderrOnly& operator=(const LogToStderrOnly&) = delete;

  private:
    wxLogStderr m_stderr;
    wxLog* m_previous;
    wxAssertHandler_t m_previousAssert;
};

void Trace(const std::string& what)
{
    std::fprintf(stderr, "pxw-manager: settings: %s\n", what.c_str());
}

} // namespace

PxwSettings::PxwSettings()
{
    const std::string path(FilePath().fn_str());
    const std::string text = ReadRegularTextFile(path).value_or(std::string());
    wxMemoryInputStream in(text.data(), text.size());
    LogToStderrOnly quiet;
    m_config = std::make_unique<wxFileConfig>(in, wxConvUTF8);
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

std::optional<int32_t> PxwSettings::Stored(const char* key) const
{
    LogToStderrOnly quiet;
    wxString text;
    if (!m_config->Read(key, &text))
        return std::nullopt;
    const std::optional<int32_t> value = settings::ParseStoredInteger(text.utf8_string());
    if (!value)
        Trace(std::string(key) + " is not a number, the default is used");
    return value;
}

int32_t PxwSettings::StartupMode() const
{
    return Stored(settings::kStartupMode).value_or(0);
}
int32_t PxwSettings::PxwMode() const
{
    return Stored(settings::kPxwMode).value_or(0);
}
std::optional<int32_t> PxwSettings::Layout() const
{
    return Stored(settings::kLayout);
}
std::optional<int32_t> PxwSettings::Width() const
{
    return Stored(settings::kWidth);
}
std::optional<int32_t> PxwSettings::Height() const
{
    return Stored(settings::kHeight);
}

int32_t PxwSettings::RecoverStreams() const
{
    return Stored(settings::kRecoverStreams).value_or(settings::kRecoverStreamsDefault);
}

void PxwSettings::Put(const char* key, int32_t value)
{
    // wxFileConfig reports trouble with lines it could not read through the
    // toolkit's log, which would show a message box.
    LogToStderrOnly quiet;
    m_config->Write(key, long(value));
}

void PxwSettings::SetStartupMode(int32_t value)
{
    Put(settings::kStartupMode, value);
}
void PxwSettings::SetPxwMode(int32_t value)
{
    Put(settings::kPxwMode, value);
}
void PxwSettings::SetLayout(int32_t value)
{
    Put(settings::kLayout, value);
}
void PxwSettings::SetWidth(int32_t value)
{
    Put(settings::kWidth, value);
}
void PxwSettings::SetHeight(int32_t value)
{
    Put(settings::kHeight, value);
}

void PxwSettings::SetRecoverStreams(int32_t value)
{
    Put(settings::kRecoverStreams, value);
}

std::string PxwSettings::Text(const char* group, const char* key) const
{
    LogToStderrOnly quiet;
    wxString text;
    if (!m_config->Read(wxString(group) + "/" + key, &text))
        return {};
    return text.utf8_string();
}

void PxwSettings::PutText(const char* group, const char* key, const std::string& value)
{
    LogToStderrOnly quiet;
    m_config->Write(wxString(group) + "/" + key, wxString::FromUTF8(value));
}

BusSettings PxwSettings::Bus() const
{
    BusSettings bus;
    bus.broker = Text(settings::kBusGroup, settings::kBusBroker);
    bus.wall = Text(settings::kBusGroup, settings::kBusWall);
    bus.node = Text(settings::kBusGroup, settings::kBusNode);
    bus.user = Text(settings::kBusGroup, settings::kBusUser);
    bus.tls =
        settings::ParseStoredInteger(Text(settings::kBusGroup, settings::kBusTls)).value_or(0) != 0;
    bus.caFile = Text(settings::kBusGroup, settings::kBusCaFile);
    bus.role = StoredWallRole(Text(settings::kBusGroup, settings::kBusRole));
    return bus;
}

void PxwSettings::SetBus(const BusSettings& bus)
{
    PutText(settings::kBusGroup, settings::kBusBroker, bus.broker);
    PutText(settings::kBusGroup, settings::kBusWall, bus.wall);
    PutText(settings::kBusGroup, settings::kBusNode, bus.node);
    PutText(settings::kBusGroup, settings::kBusUser, bus.user);
    PutText(settings::kBusGroup, settings::kBusTls, bus.tls ? "1" : "0");
    PutText(settings::kBusGroup, settings::kBusCaFile, bus.caFile);
    PutText(settings::kBusGroup, settings::kBusRole, WallRoleWord(bus.role));
}

void PxwSettings::Save()
{
    wxMemoryOutputStream out;
    {
        LogToStderrOnly quiet;
        if (!m_config->Save(out, wxConvUTF8)) {
            Trace("cannot format the settings");
            return;
        }
    }
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());

    const std::string path(FilePath().fn_str());
    std::error_code error;
    std::filesystem::create_directories(DirectoryOfPath(path), error);
    const std::string failure = ReplaceFileAtomically(path, text);
    if (!failure.empty())
        Trace("not saved: " + failure);
}
