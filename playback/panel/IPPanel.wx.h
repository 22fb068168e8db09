#pragma once

#include <wx/timer.h>
#include <wx/wx.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gldemo/DemoAnimation.h"
#include "playback/panel/StreamChoice.h"
#include "playback/panel/StreamWatch.wx.h"
#include "playback/worker/StreamHost.h"
#include "playback/worker/StreamPlayback.h"
#include "playback/tile/SequenceClock.h"
#include "playback/tile/TileStatus.h"
#include "playback/media/Media.h"
#include "sources/SourceTable.h"

class wxGLCanvasSubClass;
class PanelLink;
class TileMarker;
class IPPanel;
class StagingVideoWindow;

// What a mouse event on a panel means to the rest of the program: the drop
// of a dragged source and the context menu. The workspace, which sits above
// playback, sets it once at start-up; until then a panel ignores the mouse.
using PanelMouseHandler = void (*)(IPPanel& panel, wxMouseEvent& event);
void SetPanelMouseHandler(PanelMouseHandler handler);

// Sent by a panel, as a command event that travels up to its parents, when
// the source it shows changes: a source starts, or a stop leaves it none.
wxDECLARE_EVENT(EVT_PANEL_SOURCE, wxCommandEvent);

// A video panel: the rectangle in which one source plays, either through a
// stream graph that a worker thread builds, or as the OpenGL demo canvas.
// Every cell of the workspace and every layout window holds one.
//
// All member functions run on the user-interface thread.
class IPPanel : public wxPanel {
  public:
    IPPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~IPPanel() override;

    // Stops the current playback and starts source `sourceIndex`; returns at
    // once. A number outside 0..63 or a free row changes nothing.
    void Play(int32_t sourceIndex);
    // Ends the current playback; `disconnect` also ends the device session.
    void Stop(bool disconnect);
    // Starts the worker for m_sourceIndex (the tail of Play): the demo ticks
    // with `demoPeriodMs`, 33 from Play and 100 from a drop.
    void StartPlayback(int demoPeriodMs);
    // Starts the OpenGL demo here whatever the source: its canvas covers the
    // panel and its worker ticks every `periodMs`. Ends a playback first.
    void StartDemo(int32_t periodMs);
    // True once the current stream worker has ended by itself, successful or
    // not; the graph fields may be read from then on.
    bool StreamWorkerEnded() const { return m_stream && m_stream->WorkerEnded(); }
    // True while the current stream worker still builds its graph.
    bool StreamWorkerRunning() const { return m_stream && m_stream->WorkerRunning(); }
    // The stream graph of the current video source as its worker left it
    // (null while nothing plays, and once Stop or close handed it over).
    // The current stream, wherever it plays (null while none plays): its
    // identity, and its health once its worker ended.
    StreamHost* CurrentStream() const { return m_stream.get(); }
    std::shared_ptr<media::StreamHealth> CurrentHealth() const
    {
        return m_stream ? m_stream->Health() : nullptr;
    }
    // In the console's own process only (tests that look at the graph): a
    // stream in a host process keeps its graph there.
    media::GraphPtr Graph() const { return InProcess() ? InProcess()->graph : nullptr; }
    media::FilterPtr SourceFilter() const
    {
        return InProcess() ? InProcess()->sourceFilter : nullptr;
    }
    media::FilterPtr Renderer() const { return InProcess() ? InProcess()->renderer : nullptr; }
    std::shared_ptr<media::WindowlessControl> Windowless() const
    {
        return InProcess() ? InProcess()->windowless : nullptr;
    }
    // The demo canvas while the demo plays, else null.
    wxGLCanvasSubClass* DemoCanvas() const { return m_canvas; }
    // True while the demo worker is to keep running.
    bool DemoRunning() const { return m_demoRunning.load() == 1; }
    // True from the start of the demo worker until Stop or close joined it.
    bool DemoWorkerStarted() const { return m_worker.joinable(); }

    // Reads what the current playback reported and brings the tile's state,
    // its strip and its recovery up to date; `recover`: lost streams are
    // tried again. Called a few times a second.
    void UpdateTile(const TileMoment& now, bool pointed, bool recover);
    const TileStatus& Tile() const { return m_tile; }
    // Since when the tile is in its state (or plays the demo), wall clock.
    std::chrono::system_clock::time_point TileSince() const { return m_tileSince; }
    // A word shown on the tile's strip above everything else, the strip
    // shown whatever the state and in the fault colour ("Alarm"); empty for
    // none.
    void SetTileBadge(const std::string& badge);
    const std::string& TileBadge() const { return m_tileBadge; }
    // Whether anybody can see the panel (TileVisibility.h decides, from the
    // screen, a few times a second). While nobody can, its stream neither
    // decodes nor draws, and the tile counts the pictures that came instead
    // of those shown.
    void SetHidden(bool hidden);
    // Where the panel is on the screen, from the places the toolkit keeps:
    // asking the display would cost a round trip a panel, several times a
    // second for a wall.
    wxRect KnownScreenRect() const;
    bool Hidden() const { return m_hidden; }
    // The strip over the picture, once the tile has shown one; else null.
    TileMarker* Marker() const { return m_marker; }

    // The device stream the panel plays, or switches to while a switch is
    // under way; the main stream for every source without a sub-stream.
    media::StreamKind ChosenStream() const { return m_chooser.Current(); }
    // True while the stream switched to is being built and the old one
    // still shows.
    bool Switching() const { return m_incoming != nullptr; }
    // The next size the panel takes comes in one step that no drag goes on
    // with (full screen and back): the stream for it is chosen as soon as
    // the size is there, not once it has held still. `back`: the stream the
    // panel played at that size before (StreamChooser::Jumped). Call before
    // the size changes; forgotten if none comes within a few seconds.
    void TakeNextSizeAtOnce(std::optional<media::StreamKind> back = std::nullopt);

    // The source's name changed: the strip and the log lines from now on
    // name it so.
    void RelabelTile();

    // Plays `sequence` from step `first` (from the next step whose row is
    // used, when that one's is free), each step's source for its dwell,
    // round and round; `paused` holds it on that step. While a step shows,
    // the next one is connected beside it and takes the tile over with its
    // first picture, so a step change shows no black; a step that fails is
    // passed over with its strip shown for a moment. m_sourceIndex is the
    // source that shows. Returns false, changing nothing, when no step names
    // a used source. Anything else played here (Play, a drop, Stop) ends
    // the sequence. (IPPanelSequence.wx.cpp)
    bool PlaySequence(TileSequence sequence, size_t first = 0, bool paused = false);
    // The sequence the panel plays, or null.
    const TileSequence* Sequence() const { return m_sequence ? &*m_sequence : nullptr; }
    // The step that shows, counted from 0, and whether it is held there.
    size_t SequenceStep() const { return m_sequenceClock.Current(); }
    bool SequencePaused() const { return m_sequence && m_sequenceClock.Paused(); }
    void PauseSequence();
    void ResumeSequence();
    // The next step takes over as soon as it has its picture.
    void NextSequenceStep();
    // Source `n` was taken out of the table: a tile that shows it stops, or
    // moves on to its sequence's next step while another can play.
    void SourceRemoved(int32_t n);

    // The assigned source number 0..63, -1 for none.
    int32_t m_sourceIndex = -1;

  private:
    friend class PanelStreamRequests;

    void OnClose(wxCloseEvent& event);
    // Hands the event to the handler the workspace set.
    void OnMouse(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    // `retry`: a further attempt for the same source after a loss.
    void StartStreamWorker(const SourceEntry& row, bool retry = false);
    // Ends the demo worker and its canvas.
    void EndDemo();
    // Ends the current stream playback without waiting for it: takes the
    // window back from its renderer, so nothing of it draws here any more,
    // and hands the rest (ending the worker, stopping and dismantling the
    // graph, `disconnect` ending the device session) to the teardown queue.
    // `again`: the source is tried again here next (a retry).
    void HandOverStream(bool disconnect, bool again = false);
    // What the worker of `stream` needs to play `kind` of `row` here.
    StreamGraphStart MakeStreamStart(const std::shared_ptr<StreamHost>& stream, int32_t sourceIndex,
                                     const SourceEntry& row, media::StreamKind kind,
                                     bool rtpOverUdpFirst);
    // Starts the worker of `stream`, its requests posted through the link
    // returned; null when no thread could be made.
    std::shared_ptr<PanelLink> StartWorker(const std::shared_ptr<StreamHost>& stream,
                                           StreamGraphStart start);
    // Cuts `link`, takes the window back from `stream` (which plays
    // `source`) and hands the rest to the teardown queue.
    void RetireStream(std::shared_ptr<StreamHost> stream, std::shared_ptr<PanelLink> link,
                      bool disconnect, int32_t source, bool again = false);

    // Requests of the stream worker of `stream`, run here after being
    // posted; ignored once that playback is no longer this panel's.
    void ShowPlayingColour(const std::weak_ptr<StreamHost>& stream);
    void RefreshForVideo(const std::weak_ptr<StreamHost>& stream);
    // The device refused RTP over TCP: the next attempts ask for UDP at once.
    void LearnRtpOverUdp(const std::weak_ptr<StreamHost>& stream);
    bool IsCurrentStream(const std::weak_ptr<StreamHost>& stream) const;
    // The in-process playback of the current stream, or null.
    StreamPlayback* InProcess() const { return m_stream ? m_stream->InProcess() : nullptr; }
    void RepaintVideo();
    // Whether the sink has put a picture of the current stream into the
    // window.
    bool PicturesShown() const;

    // The tile (IPPanelTile.wx.cpp).
    void BeginTile(const SourceEntry& row, bool retry, bool recover);
    // The tile's source stops playing here; `present`: update the strip.
    void EndTile(bool present = true);
    void ReportTile(const std::optional<TileTransition>& change);
    // Tells the observer, if any, that the tile changed; that it goes (once).
    void NotifyTile();
    void TileGoing();
    void RetryStream();
    // The tile's lost stream goes (before its next attempt); the panel keeps
    // its source.
    void LetLostStreamGo();
    void PresentTile(const TileMoment& now, bool pointed);
    // Sends EVT_PANEL_SOURCE.
    void TellSourceChanged();
    // Tells the current graph, once it runs, whether it is hidden.
    void ApplyHidden();
    // "workspace panel 3", "wall window at 0,0 480x300", for the log.
    std::string TileName() const;
    // The tile's label for the source it shows: its sequence's part first
    // while it plays one.
    std::string SourceLabel(const SourceEntry& row) const;

    // Switching between a device's streams (IPPanelSwitch.wx.cpp). The new
    // stream is built beside the old one, drawing into an unmapped window of
    // the panel's size, and takes the panel's window over once it has a
    // picture; the old one then goes to the teardown queue.
    void OnSize(wxSizeEvent& event);
    // Asks the chooser about the panel's size now and starts or drops a
    // switch; only while the tile is live.
    void ConsiderSwitch();
    void BeginSwitch(media::StreamKind kind);
    // Starts building `kind` of `source` into the staging window as the
    // stream to switch to; false when no worker could be started.
    bool BeginIncoming(int32_t source, const SourceEntry& row, media::StreamKind kind,
                       bool rtpOverUdpFirst);
    // Polled while a switch is under way.
    void OnSwitchTimer(wxTimerEvent& event);
    void CompleteSwitch();
    // `why`: for the log; empty when the switch is simply dropped.
    void AbandonSwitch(const std::string& why);
    // The sub-stream failed in a way the main stream would not: later
    // attempts play the main stream until the panel plays a source anew.
    void FallBackFromSubStream(const media::StreamFaultReport& fault);
    // Ends a switch under way without waiting for it.
    void HandOverIncoming();
    TileSize CurrentTileSize() const;
    // The pictures of the playbacks this attempt has shown, for the tile.
    uint64_t TilePictures(uint64_t current) const { return m_picturesBefore + current; }

    // 1 while the demo worker is to keep running; shared with that worker.
    DemoRunFlag m_demoRunning;
    // The demo canvas while the demo plays; a child window of this panel.
    wxGLCanvasSubClass* m_canvas = nullptr;
    // The demo worker; joined by Stop and close (it ends within one tick).
    // One worker per panel: a playback starts only once the last one ended.
    std::thread m_worker;

    // The current stream playback, shared with its worker and, once handed
    // over, with the teardown queue.
    std::shared_ptr<StreamHost> m_stream;
    // Serves m_stream from the event loop when it has something to say.
    StreamWatch m_streamWatch;
    // Where the current worker's requests are posted; cut when the playback
    // is handed over, so a worker never reaches a panel that is gone.
    std::shared_ptr<PanelLink> m_link;
    // The graph runs and the picture goes to this window (from the worker's
    // colour request until Stop).
    bool m_videoShown = false;

    StreamChooser m_chooser;
    // The stream m_stream plays.
    media::StreamKind m_streamKind = media::StreamKind::Main;
    // The playback being switched to, its link and its kind; the reason for
    // the log ("the tile grew to 1920x1200").
    std::shared_ptr<StreamHost> m_incoming;
    StreamWatch m_incomingWatch;
    std::shared_ptr<PanelLink> m_incomingLink;
    media::StreamKind m_incomingKind = media::StreamKind::Main;
    std::string m_switchReason;
    std::chrono::steady_clock::time_point m_switchStarted{};
    std::unique_ptr<StagingVideoWindow> m_staging;
    wxTimer m_switchTimer;
    // A size announced by TakeNextSizeAtOnce: the size it leaves, the
    // stream to go back to, and until when it is awaited.
    struct SizeJump {
        wxSize from;
        std::optional<media::StreamKind> back;
        std::chrono::steady_clock::time_point until;
    };
    std::optional<SizeJump> m_sizeJump;
    // Pictures shown by the playbacks of this attempt that were switched
    // away from, so the tile's count never goes back at a switch.
    uint64_t m_picturesBefore = 0;
    uint64_t m_picturesNow = 0;
    // The same for the data their sources delivered.
    uint64_t m_arrivalsBefore = 0;
    uint64_t m_arrivalsNow = 0;
    // The sequence the panel plays (IPPanelSequence.wx.cpp): m_incoming is
    // its next step while m_incomingStep is set, else the other stream of
    // the source that shows.
    void EndSequence();
    // Connects the next step when that is due; called a few times a second.
    void AdvanceSequence(std::chrono::steady_clock::time_point now);
    // Whether the step that shows still plays: a failed one is left at once.
    bool CurrentStepPlays() const;
    void BeginStep(size_t step);
    void ShowDemoStep(std::chrono::steady_clock::time_point now);
    // The step connected beside the old one took the tile over.
    void AdoptStep(size_t step, int32_t source, media::StreamKind kind, bool rtpOverUdpFirst);
    // `step` of source `source` cannot play: said in the log and for a
    // moment on the tile, and the step after it is tried.
    void StepFailed(size_t step, int32_t source, const std::string& why);
    // Makes the label of the step that shows again (a pause changes it).
    void RelabelStep();
    std::string StepLabel(size_t step, int32_t source, const SourceEntry& row) const;
    std::optional<TileSequence> m_sequence;
    SequenceClock m_sequenceClock;
    std::optional<size_t> m_incomingStep;
    int32_t m_incomingSource = -1;
    // The device of the step being connected refused RTP over TCP.
    bool m_incomingRtpOverUdp = false;
    // The strip of a step that could not play, shown for a moment over the
    // picture of the one that shows.
    struct StepNotice {
        std::string status;
        std::string label;
        std::chrono::steady_clock::time_point until;
    };
    std::optional<StepNotice> m_stepNotice;
    // Steps of free rows said once in the log, until they play again.
    std::vector<bool> m_freeStepLogged;

    // Nobody can see the panel; and what the current graph was last told.
    bool m_hidden = false;
    bool m_graphHidden = false;

    TileStatus m_tile;
    // "Source 7 · Gate north · Axis (camera) · 10.0.0.7", made when the
    // source started from its row then, and again with a new name.
    std::string m_tileLabel;
    int32_t m_tileType = 0;
    std::string m_tileAddress;
    std::chrono::system_clock::time_point m_tileSince = std::chrono::system_clock::now();
    std::string m_tileBadge;
    // Set once the panel closes: the observer has heard it is gone.
    bool m_tileGone = false;
    // The source's stream comes over the network: it can be tried again.
    bool m_tileNetwork = false;
    // The process that played the source's stream died or stopped answering
    // since the source was played: whatever the source, that is no fault of
    // its own, and it is tried again.
    bool m_hostLost = false;
    bool Retryable() const { return m_tileNetwork || m_hostLost; }
    // The source's device refused RTP over TCP: it is asked for UDP at once
    // until the source is played anew (Play, a drop, a preset).
    bool m_rtpOverUdpFirst = false;
    // A child window, made on first use and owned by this panel.
    TileMarker* m_marker = nullptr;

    wxDECLARE_EVENT_TABLE();
};
