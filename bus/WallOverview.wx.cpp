/*
 * Draws the followed control's wall as scaled boxes and turns clicks and drops on them into
 * changes of a node's desired wall. No layout is kept: painting and hit testing both ask Current,
 * which lays the wall out anew from the area's present size, so they agree on where a box is. Two
 * pointers tie the parts together, g_overview while the frame is open and g_followed while there
 * is a bus; either may be set first, and Follow then joins them. Menu and drop both end in
 * OverviewAct, which edits the desired window through ChangeWindow.
 */
#include "bus/WallOverview.wx.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <map>

#include "app/ApplicationFrame.wx.h"
#include "app/Globals.wx.h"
#include "bus/RemoteWallControl.wx.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"
#include "workspace/DragDrop.wx.h"

namespace {

constexpr int kMargin = 6;
constexpr int kLabelHeight = 18;
constexpr int kRowMinHeight = 60;
constexpr int kMonitorGap = 6;
// The narrowest box that shows its name.
constexpr int kTextWidthMin = 40;

// As the tile strips colour them: amber for a stalled picture, red for a
// tile that failed or waits to try again; live is green here, so that a
// wall of boxes reads at a glance.
wxColour StateColour(const RemoteBox& box)
{
    // Tested before the state, so a box that is offline but still says "live" is grey, not green.
    if (!box.online)
        return wxColour(96, 96, 96);
    if (box.state == "live")
        return wxColour(34, 110, 52);
    if (box.state == "stalled")
        return wxColour(176, 104, 0);
    if (box.state == "retrying" || box.state == "failed")
        return wxColour(150, 28, 28);
    // Any other state gets a darker grey than the offline one, so the two can be told apart.
    return wxColour(48, 48, 48);
}

struct NodePlace {
    std::string node;
    wxRect label;
    bool online = false;
    std::vector<wxRect> monitors;
};

// Where everything goes in an area of `size`: one row per node, its
// monitors side by side as they stand on its desktop, scaled to the row.
struct OverviewLayout {
    std::vector<NodePlace> nodes;
    // One flat list over the nodes in drawing order; BoxAt walks it backwards to find the topmost.
    std::vector<OverviewBox> boxes;
};

OverviewLayout LayOut(const RemoteWall& wall, const wxSize& size, int32_t layout)
{
    OverviewLayout placed;
    std::vector<const std::pair<const std::string, RemoteNode>*> nodes;
    for (const auto& entry : wall.Nodes())
        if (entry.second.IsNode())
            nodes.push_back(&entry);
    // Also keeps the division by the node count below from dividing by zero.
    if (nodes.empty())
        return placed;
    // Three nodes in a height of 606 get (606 - 6) / 3 = 200 pixels each; twelve would get 50 and
    // are held at 60.
    const int rowHeight =
        std::max(kRowMinHeight, (size.y - kMargin) / static_cast<int>(nodes.size()));
    // Grouped by node, so that each row finds its own. A multimap keeps equal keys in the order of
    // insertion, so the stacking order within a node stays as Boxes gave it. A box whose node has
    // no row is not drawn.
    std::multimap<std::string, RemoteBox> boxes;
    for (RemoteBox& box : wall.Boxes(layout))
        boxes.emplace(box.node, std::move(box));
    int top = kMargin;
    for (const auto* entry : nodes) {
        const RemoteNode& node = entry->second;
        NodePlace place;
        place.node = entry->first;
        place.online = node.online;
        place.label = wxRect(kMargin, top, size.x - 2 * kMargin, kLabelHeight);
        // The rectangle around the node's monitors, in its desktop's coordinates, which may be
        // negative: monitors of 1920 at x -1920 and x 0 give left -1920, right 1920 and a span of
        // 3840.
        int left = INT32_MAX, upper = INT32_MAX, right = INT32_MIN, lower = INT32_MIN;
        for (const WallRect& m : node.announcement->monitors) {
            left = std::min(left, m.x);
            upper = std::min(upper, m.y);
            right = std::max(right, m.x + m.width);
            lower = std::max(lower, m.y + m.height);
        }
        const int areaWidth = std::max(1, size.x - 2 * kMargin);
        const int areaHeight = std::max(1, rowHeight - kLabelHeight - kMonitorGap);
        // The smaller ratio, so that both directions fit without distortion. An area of 888 by 176
        // for a desktop of 3840 by 1080 gives 0.231 and 0.163; 0.163 is taken and the desktop is
        // about 625 pixels wide.
        const double scale = std::min(double(areaWidth) / std::max(1, right - left),
                                      double(areaHeight) / std::max(1, lower - upper));
        const wxPoint origin(kMargin, top + kLabelHeight);
        // Monitors and windows go through the same mapping, so a window lands on its monitor's
        // outline. Sizes are held at one pixel or more, since scaling can round a small one down
        // to nothing.
        auto toArea = [&](const WallRect& r) {
            return wxRect(origin.x + int((r.x - left) * scale),
                          origin.y + int((r.y - upper) * scale), std::max(1, int(r.width * scale)),
                          std::max(1, int(r.height * scale)));
        };
        for (const WallRect& m : node.announcement->monitors)
            place.monitors.push_back(toArea(m));
        const auto [first, last] = boxes.equal_range(entry->first);
        // Shrunk by a pixel on each side, so that neighbours and the monitor's outline stay
        // distinct.
        for (auto box = first; box != last; ++box)
            placed.boxes.push_back({toArea(box->second.rect).Deflate(1), box->second, false});
        placed.nodes.push_back(std::move(place));
        top += rowHeight;
    }
    return placed;
}

class OverviewArea;
class OverviewFrame;
OverviewFrame* g_overview = nullptr;
// Not owned, and read on every paint: the control must stay alive until WallOverviewFollows is
// given another one or null.
RemoteWallControl* g_followed = nullptr;

class OverviewArea : public wxWindow {
  public:
    explicit OverviewArea(wxWindow* parent)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                   "walloverview")
    {
        // wxAutoBufferedPaintDC requires this style; it also stops the system erasing the
        // background first, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &OverviewArea::OnPaint, this);
        // A new size changes the scale, so the whole area is redrawn and not just the part
        // uncovered.
        Bind(wxEVT_SIZE, [this](wxSizeEvent&) { Refresh(); });
        Bind(wxEVT_LEFT_DOWN, &OverviewArea::OnClick, this);
        Bind(wxEVT_RIGHT_DOWN, &OverviewArea::OnClick, this);
    }

    OverviewLayout Current() const
    {
        if (!g_followed)
            return {};
        OverviewLayout layout = LayOut(g_followed->Wall(), GetClientSize(), g_layoutType);
        // The selection is kept as node and window, not as an index, so it stays with its window
        // when the wall changes between two layouts.
        for (OverviewBox& box : layout.boxes)
            box.selected = box.box.node == m_selectedNode && box.box.window == m_selectedWindow;
        return layout;
    }

    // The box at `point` of the area, if any.
    std::optional<RemoteBox> BoxAt(const wxPoint& point) const
    {
        // This layout is gone on return, so the caller gets a copy of the box, which stays valid
        // while a menu is open.
        const OverviewLayout layout = Current();
        // The last drawn is on top.
        for (auto box = layout.boxes.rbegin(); box != layout.boxes.rend(); ++box)
            if (box->place.Contains(point))
                return box->box;
        return std::nullopt;
    }

    void Select(const RemoteBox& box)
    {
        m_selectedNode = box.node;
        m_selectedWindow = box.window;
        Refresh();
    }

  private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxColour(16, 18, 22)));
        dc.Clear();
        const OverviewLayout layout = Current();
        if (layout.nodes.empty()) {
            dc.SetTextForeground(wxColour(200, 200, 200));
            dc.DrawText(g_followed ? "No wall node announces itself on the bus"
                                   : "The message bus is off",
                        kMargin, kMargin);
            return;
        }
        wxFont small = GetFont();
        small.SetPointSize(std::max(6, small.GetPointSize() - 2));
        // Labels and outlines come first, so that the boxes are painted over them.
        for (const NodePlace& node : layout.nodes) {
            dc.SetFont(GetFont());
            dc.SetTextForeground(node.online ? wxColour(232, 236, 240) : wxColour(140, 140, 140));
            dc.DrawText(wxString::FromUTF8(node.node + (node.online ? "" : " \xC2\xB7 offline")),
                        node.label.GetTopLeft());
            dc.SetPen(wxPen(wxColour(91, 101, 115)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            for (const wxRect& monitor : node.monitors)
                dc.DrawRectangle(monitor);
        }
        dc.SetFont(small);
        // Measured with the small font already set, as the limits below depend on it: at a line of
        // 13 a box needs a height of 15 for its name and 28 for its state as well.
        const int line = dc.GetCharHeight();
        const wxPen edge(wxColour(16, 18, 22));
        const wxPen selected(*wxWHITE, 2);
        // One brush per colour: a wall of a thousand boxes has a handful.
        std::map<uint32_t, wxBrush> brushes;
        for (const OverviewBox& box : layout.boxes) {
            const wxColour colour = StateColour(box.box);
            auto brush = brushes.find(colour.GetRGB());
            if (brush == brushes.end())
                brush = brushes.emplace(colour.GetRGB(), wxBrush(colour)).first;
            dc.SetBrush(brush->second);
            dc.SetPen(box.selected ? selected : edge);
            dc.DrawRectangle(box.place);
            // Words only where they can be read: text is what a paint of
            // many boxes spends its time on.
            if (box.place.width < kTextWidthMin || box.place.height < line + 2)
                continue;
            dc.SetTextForeground(box.box.online ? *wxWHITE : wxColour(190, 190, 190));
            // Keeps a long name inside its box. It must be lifted again before the next box,
            // because wxDC intersects a new clipping region with the one in force.
            dc.SetClippingRegion(box.place);
            dc.DrawText(wxString::FromUTF8(box.box.name), box.place.x + 2, box.place.y + 1);
            if (box.place.height >= 2 * line + 2)
                dc.DrawText(wxString::FromUTF8(box.box.online ? box.box.state : "offline"),
                            box.place.x + 2, box.place.y + 1 + line);
            dc.DestroyClippingRegion();
        }
    }

    void OnClick(wxMouseEvent& event)
    {
        const std::optional<RemoteBox> box = BoxAt(event.GetPosition());
        if (!box)
            return;
        // Selected before the menu opens, so that the highlight can show while it is up.
        Select(*box);
        ShowMenu(*box, event.GetPosition());
    }

    void ShowMenu(const RemoteBox& box, const wxPoint& at)
    {
        // Past wxWidgets' own ids. FirstSource must stay last: source n has the id FirstSource +
        // n, so the ids after it are taken up to the source count.
        enum { FloatDock = wxID_HIGHEST + 1, Stop, FullScreen, FirstSource };
        wxMenu menu;
        menu.Append(FloatDock, box.floating ? "Dock" : "Float");
        menu.Append(Stop, "Stop");
        menu.AppendCheckItem(FullScreen, "Full screen")->Check(box.fullScreen);
        menu.AppendSeparator();
        auto* sources = new wxMenu;
        for (int n = 0; n < kSourceCount; ++n)
            if (IsUsedSource(g_sourceTable, n))
                sources->Append(FirstSource + n, wxString::FromUTF8(SourceListLabel(n)));
        // The menu takes ownership of the submenu, so it is not deleted here.
        menu.AppendSubMenu(sources, "Sources");
        const std::string node = box.node;
        const size_t window = box.window;
        // Blocks until the menu closes. A dismissed menu returns wxID_NONE, which matches no
        // branch below.
        const int chosen = GetPopupMenuSelectionFromUser(menu, at);
        if (chosen == FloatDock)
            OverviewAct(node, window, OverviewAction::FloatOrDock);
        else if (chosen == Stop)
            OverviewAct(node, window, OverviewAction::Stop);
        else if (chosen == FullScreen)
            OverviewAct(node, window, OverviewAction::FullScreen);
        else if (chosen >= FirstSource && chosen < FirstSource + kSourceCount)
            OverviewAct(node, window, OverviewAction::Source, chosen - FirstSource);
    }

    std::string m_selectedNode;
    size_t m_selectedWindow = 0;
};

class OverviewFrame : public wxFrame {
  public:
    OverviewFrame()
        : wxFrame(g_appFrame, wxID_ANY, "Wall overview", wxDefaultPosition, wxSize(900, 620),
                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT)
    {
        m_area = new OverviewArea(this);
        // Destroy may delete the frame only later, so the pointer and the drop handler, which
        // captures this frame, are cleared first; neither can then reach a dying window.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            g_overview = nullptr;
            SetDropElsewhere({});
            Destroy();
        });
        // Asks which window is really at the point, so a drop on something covering the area is
        // refused. True only when a box was hit and the change was made.
        SetDropElsewhere([this](const wxPoint& screen, int source) {
            if (wxFindWindowAtPoint(screen) != m_area)
                return false;
            const std::optional<RemoteBox> box = m_area->BoxAt(m_area->ScreenToClient(screen));
            if (!box)
                return false;
            m_area->Select(*box);
            return OverviewAct(box->node, box->window, OverviewAction::Source, source);
        });
    }

    OverviewArea* Area() const { return m_area; }

  private:
    OverviewArea* m_area;
};

// The listener looks g_overview up when it is called instead of capturing the frame, so it may
// stay registered after the overview closes. Both entry points call this, whichever comes first.
void Follow()
{
    if (g_followed)
        g_followed->SetListener([] {
            if (g_overview)
                g_overview->Area()->Refresh();
        });
    if (g_overview)
        g_overview->Area()->Refresh();
}

} // namespace

void ShowWallOverview()
{
    if (!g_overview) {
        g_overview = new OverviewFrame;
        g_overview->Show();
    }
    g_overview->Raise();
    Follow();
}

void WallOverviewFollows(RemoteWallControl* control)
{
    g_followed = control;
    Follow();
}

std::vector<OverviewBox> WallOverviewBoxes()
{
    return g_overview ? g_overview->Area()->Current().boxes : std::vector<OverviewBox>{};
}

wxWindow* WallOverviewArea()
{
    return g_overview ? g_overview->Area() : nullptr;
}

bool OverviewAct(const std::string& node, size_t window, OverviewAction action, int source)
{
    if (!g_followed)
        return false;
    OperatorActedOnNode("the wall overview");
    if (action == OverviewAction::Source) {
        const std::optional<DesiredSource> row = DesiredSourceOf(source);
        if (!row)
            return false;
        // The row is captured by reference, so the callback has to run before ChangeWindow
        // returns. The sequence and steps are cleared so that the new source stands alone.
        return g_followed->ChangeWindow(node, window, [&](DesiredWindow& changed) {
            changed.source = row;
            changed.sequence.clear();
            changed.steps.clear();
        });
    }
    // Float and full screen flip the value in the desired window itself, not the one the box was
    // drawn with. Stop also ends full screen but leaves floating as it is.
    return g_followed->ChangeWindow(node, window, [action](DesiredWindow& changed) {
        switch (action) {
        case OverviewAction::FloatOrDock:
            changed.floating = !changed.floating;
            break;
        case OverviewAction::Stop:
            changed.source.reset();
            changed.sequence.clear();
            changed.steps.clear();
            changed.fullScreen = false;
            break;
        case OverviewAction::FullScreen:
            changed.fullScreen = !changed.fullScreen;
            break;
        default:
            break;
        }
    });
}

void ApplicationFrame::OnMonitorWall(wxCommandEvent&)
{
    ShowWallOverview();
}
