#pragma once

// Runs the real application object in-process under Xvfb for one test: a
// fresh temporary working directory laid out from resources/, settings in a
// temporary config directory, modal dialogs answered through a hook, toolkit
// log messages recorded instead of shown.

#include <gtest/gtest.h>

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace pxwtest {

struct ShownDialog {
    wxString title;
    wxString message; // for message boxes
    long style = 0;   // for message boxes
};

// Answers modal dialogs without showing them. Each answer is used once, in
// order; a dialog with no answer left fails the test and is cancelled.
class DialogAnswers : public wxModalDialogHook {
  public:
    // The next dialog returns `id` (wxID_OK, wxID_YES, wxID_NO, ...).
    void Answer(int id);
    // The next dialog is a file dialog confirmed with `directory` and `file`.
    void AnswerFile(const wxString& directory, const wxString& file);
    // The next dialog is handed to `handler`, whose result ShowModal returns.
    void AnswerWith(std::function<int(wxDialog*)> handler);

    std::vector<ShownDialog> shown;
    size_t Pending() const { return m_answers.size(); }

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

  private:
    std::deque<std::function<int(wxDialog*)>> m_answers;
};

// Keeps what the toolkit logs, and echoes it to stderr.
class RecordingLog : public wxLog {
  public:
    std::vector<wxString> messages;

  protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;
};

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs before the application starts, inside the working directory:
    // override to write a sources file, settings or presets first.
    virtual void PrepareWorkingDir() {}

    std::string WorkDir() const { return m_workDir; }
    std::string WorkFile(const std::string& name) const { return m_workDir + "/" + name; }
    std::string ConfigFile() const;
    // Writes the settings file the application reads at start-up.
    void WriteSettings(const std::string& content) const;
    // Copies the generated test clips (scripts/make-clips) into WorkDir()/clips.
    void ProvideClips() const;

    // Handles pending events, posted calls and idle processing.
    void Pump();
    // Starts the spare stream host again, so the hosts from now on see the
    // environment and the standard error the test has now (a GST_DEBUG
    // level, a capture of stderr).
    static void RestartStreamHosts();
    // Pumps until `done` holds or `timeoutMs` passed; returns `done()`.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

    // Events as the toolkit sends them when the operator uses a control.
    void Click(const char* id);
    void SelectChoice(const char* id, int index);
    void SetRadio(const char* id);
    void SetCheckBox(const char* id, bool ticked);
    void SelectListItem(const char* id, long item);
    void SetText(const char* id, const wxString& text);
    wxString Text(const char* id);
    template <class T> T* Control(const char* id) { return dynamic_cast<T*>(FindById(id)); }
    wxWindow* FindById(const char* id);

    // Runs the main window's close sequence as a close box would.
    void CloseMainWindow();
    // Closes the main window and every other one and starts the application
    // object again in the same working directory, as the operator quitting
    // and starting the program does.
    void RestartApplication();
    // Destroys every top-level window still there.
    void CloseOtherWindows();
    bool MainWindowAlive() const;

    DialogAnswers dialogs;
    RecordingLog* log = nullptr;

  private:
    TempDir m_temp;
    std::string m_workDir;
    std::string m_previousDir;
    wxEventLoopBase* m_loop = nullptr;
};

} // namespace pxwtest
