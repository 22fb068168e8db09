#include "GuiHarness.h"
#include "playback/host/HostPool.h"
#include "playback/panel/PanelMediaFactory.wx.h"
#include "ChoicePick.h"

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "app/OstrelApp.wx.h"

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace pxwtest {
namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string SourceDir()
{
    return EnvOr("PXW_SOURCE_DIR", PXW_TEST_SOURCE_DIR);
}

// Tests run two at a time; each takes a display of its own from the pool the
// test script started (PXW_DISPLAYS), so that screenshots and pointer
// positions never meet another test's windows. The lock is held until the
// process ends.
void TakeDisplayFromPool()
{
    // Several tests in one process keep the display the first one took: a
    // second lock on it would wait for this very process.
    static bool taken = false;
    if (taken)
        return;
    const char* pool = std::getenv("PXW_DISPLAYS");
    if (!pool || !*pool)
        return;
    std::vector<std::string> displays;
    std::istringstream words(pool);
    for (std::string display; words >> display;)
        displays.push_back(display);
    for (int attempt = 0; attempt < 1200; ++attempt) {
        for (const std::string& display : displays) {
            const std::string lock =
                "/tmp/pxw-display-" + display.substr(display.find(':') + 1) + ".lock";
            const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                setenv("DISPLAY", display.c_str(), 1);
                taken = true;
                return; // fd stays open: the lock lasts as long as the process
            }
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void RunOrFail(const std::string& command)
{
    int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << command;
}

} // namespace

void DialogAnswers::Answer(int id)
{
    m_answers.push_back([id](wxDialog*) { return id; });
}

void DialogAnswers::AnswerFile(const wxString& directory, const wxString& file)
{
    m_answers.push_back([directory, file](wxDialog* dialog) {
        auto* fileDialog = dynamic_cast<wxFileDialog*>(dialog);
        EXPECT_NE(fileDialog, nullptr) << "expected a file dialog";
        if (!fileDialog)
            return int(wxID_CANCEL);
        fileDialog->SetDirectory(directory);
        fileDialog->SetFilename(file);
        fileDialog->SetPath(directory + "/" + file);
        return int(wxID_OK);
    });
}

void DialogAnswers::AnswerWith(std::function<int(wxDialog*)> handler)
{
    m_answers.push_back(std::move(handler));
}

int DialogAnswers::Enter(wxDialog* dialog)
{
    ShownDialog seen;
    seen.title = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        seen.message = box->GetMessage();
        seen.style = box->GetMessageDialogStyle();
    }
    shown.push_back(seen);
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected dialog \"" << seen.title << "\": " << seen.message;
        return wxID_CANCEL;
    }
    auto answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer(dialog);
}

void RecordingLog::DoLogTextAtLevel(wxLogLevel, const wxString& msg)
{
    messages.push_back(msg);
    fprintf(stderr, "[wxlog] %s\n", static_cast<const char*>(msg.utf8_str()));
}

void GuiTest::SetUp()
{
    char cwd[4096];
    m_previousDir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    m_workDir = m_temp.path() + "/work";
    const std::string config = m_temp.path() + "/config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_temp.path() + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (m_temp.path() + "/state").c_str(), 1);
    RunOrFail("bash '" + SourceDir() + "/scripts/prepare-workdir' '" + SourceDir() +
              "/resources' '" + m_workDir + "'");
    ASSERT_EQ(chdir(m_workDir.c_str()), 0);
    // The stream hosts of the build the tests belong to.
    host::SetStreamHostProgram(EnvOr("PXW_BINARY_DIR", PXW_TEST_BINARY_DIR) + "/pxw-stream-host");

    PrepareWorkingDir();
    if (HasFatalFailure())
        return;

    TakeDisplayFromPool();
    static int argc = 1;
    static char name[] = "pxw-manager";
    static char* argvStorage[] = {name, nullptr};
    char** argv = argvStorage;
    PrepareProcess(&argc, &argv);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display? run under xvfb-run";
    log = new RecordingLog;
    delete wxLog::SetActiveTarget(log);
    m_loop = wxTheApp->GetTraits()->CreateEventLoop();
    wxEventLoopBase::SetActive(m_loop);
    dialogs.Register();
    ASSERT_TRUE(wxTheApp->CallOnInit());
    Pump();
}

void GuiTest::TearDown()
{
    SetStreamsInProcess(false);
    if (wxTheApp) {
        if (MainWindowAlive())
            CloseMainWindow();
        // Whatever top-level windows remain (a test's own) go too.
        CloseOtherWindows();
        dialogs.Unregister();
        wxEventLoopBase::SetActive(nullptr);
        delete m_loop;
        m_loop = nullptr;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    if (chdir(m_previousDir.c_str()) != 0) {
        // Nothing to restore to; the process ends with the test anyway.
    }
}

void GuiTest::RestartApplication()
{
    // Within the same toolkit session: the toolkit numbers the resource
    // file's controls once a session, and the event tables keep the numbers
    // of the first.
    if (!wxTheApp)
        return;
    CloseMainWindow();
    CloseOtherWindows();
    wxTheApp->OnExit();
    ASSERT_TRUE(wxTheApp->CallOnInit());
    Pump();
}

void GuiTest::CloseOtherWindows()
{
    while (!wxTopLevelWindows.empty()) {
        wxWindow* w = wxTopLevelWindows.GetFirst()->GetData();
        w->Destroy();
        wxTheApp->ProcessIdle(); // also deletes windows pending destruction
        if (!wxTopLevelWindows.empty() && wxTopLevelWindows.GetFirst()->GetData() == w)
            delete w;
    }
}

std::string GuiTest::ConfigFile() const
{
    return m_temp.path() + "/config/pxw-manager/pxw-manager.conf";
}

void GuiTest::WriteSettings(const std::string& content) const
{
    std::filesystem::create_directories(m_temp.path() + "/config/pxw-manager");
    WriteWholeFile(ConfigFile(), content);
}

void GuiTest::ProvideClips() const
{
    const std::string cache = EnvOr("PXW_BINARY_DIR", PXW_TEST_BINARY_DIR) + "/test-clips";
    std::filesystem::create_directories(cache);
    RunOrFail("flock '" + cache + "/.lock' bash '" + SourceDir() + "/scripts/make-clips' '" +
              cache + "' >/dev/null");
    std::filesystem::create_directories(m_workDir + "/clips");
    for (const auto& entry : std::filesystem::directory_iterator(cache)) {
        if (entry.path().extension() == ".mp4" || entry.path().extension() == ".ts")
            std::filesystem::copy(entry.path(),
                                  m_workDir + "/clips/" + entry.path().filename().string(),
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

void GuiTest::RestartStreamHosts()
{
    host::ProgramHostPool().Drain();
    host::ProgramHostPool().Refill();
}

void GuiTest::Pump()
{
    for (int round = 0; round < 3; ++round) {
        if (m_loop)
            m_loop->YieldFor(wxEVT_CATEGORY_ALL);
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle(); // also deletes windows pending destruction
        }
    }
}

bool GuiTest::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

wxWindow* GuiTest::FindById(const char* id)
{
    return FindMainWindowControl(id);
}

void GuiTest::Click(const char* id)
{
    wxWindow* control = FindById(id);
    ASSERT_NE(control, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

void GuiTest::SelectChoice(const char* id, int index)
{
    auto* choice = Control<wxChoice>(id);
    ASSERT_NE(choice, nullptr) << id;
    PickChoiceEntry(*choice, index);
}

void GuiTest::SetRadio(const char* id)
{
    auto* radio = Control<wxRadioButton>(id);
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

void GuiTest::SetCheckBox(const char* id, bool ticked)
{
    auto* box = Control<wxCheckBox>(id);
    ASSERT_NE(box, nullptr) << id;
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(ticked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

void GuiTest::SelectListItem(const char* id, long item)
{
    auto* list = Control<wxListCtrl>(id);
    ASSERT_NE(list, nullptr) << id;
    // The list control sends its own selection event when the state changes.
    list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    Pump();
}

void GuiTest::SetText(const char* id, const wxString& text)
{
    auto* field = Control<wxTextCtrl>(id);
    ASSERT_NE(field, nullptr) << id;
    field->ChangeValue(text);
}

wxString GuiTest::Text(const char* id)
{
    auto* field = Control<wxTextCtrl>(id);
    return field ? field->GetValue() : wxString("<missing>");
}

void GuiTest::CloseMainWindow()
{
    if (!MainWindowAlive())
        return;
    g_appFrame->Close(false);
    Pump();
}

bool GuiTest::MainWindowAlive() const
{
    return g_appFrame != nullptr;
}

} // namespace pxwtest
