#pragma once

// What every video sink of the process shows, watched from outside the
// program: a hook on every bin sees each element as it goes into one, puts a
// probe on every video sink and on every video decoder, and records per sink
//   - which source its graph plays (the source element's location),
//   - the decoded size of each picture (the decoder's caps, so a tile is
//     known to show a main or a sub-stream whatever it scales to),
//   - the pictures the sink really rendered (a picture counts once the
//     sink's last sample is that picture; late pictures the sink drops and
//     pictures the program keeps from the sink do not),
//   - how far behind real time the tile is.
//
// Lag: a picture's capture time is its running-time stamp on the pipeline
// clock; for RTSP that is its arrival at the client (the camera is on
// loopback and sends in real time, and the jitter buffer keeps the stamps
// on the sender's clock). A rendered picture is shown at the later of its
// arrival at the sink and its capture time plus the sink's latency (when the
// sink renders it). While a picture is on the screen the tile is behind real
// time by (now - its capture time); the tile's lag over a window is the
// largest such value, that is, just before each newly shown picture and at
// the end of the window. A tile that stops showing pictures has a lag that
// grows with the stall. So a tile showing key frames only, a picture a
// second, lags by more than a second however fresh each picture is; the
// delay of a picture (its capture to its showing, the largest in the
// window) tells that apart.
//
// Nothing of the program is changed, nor what it costs: the hook is an
// emission hook of GstBin's "element-added", called as graphs are built. A
// GStreamer tracer would see elements as they are made, but registering one
// turns on tracing for the whole process: every pad push and every reference
// taken or dropped then reads the clock and looks up hooks in a table, which
// is a few percent of a wall of sixteen cameras that the program does not
// pay outside the benchmark.

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

// The graph a sink belongs to: its decoded picture size and source.
struct GraphInfo {
    std::mutex mutex;
    int width = 0, height = 0;
    bool located = false;
    std::string location;
};

struct SinkRecord {
    struct Picture {
        GstClockTime pts = GST_CLOCK_TIME_NONE;
        GstClockTime capture = GST_CLOCK_TIME_NONE; // on the system clock
        GstClockTime show = GST_CLOCK_TIME_NONE;
        int width = 0, height = 0;
    };
    struct Switch {
        GstClockTime show;
        int width, height;
    };

    std::mutex mutex;
    bool alive = true; // the sink exists
    GstSegment segment{};
    std::shared_ptr<GraphInfo> graph;
    std::string location;
    bool pending = false;
    Picture waiting; // reached the sink, not yet known to be rendered
    bool shownAny = false;
    Picture shown; // on the screen
    uint64_t rendered = 0;
    std::vector<Switch> switches; // first picture and every change of size
    // The measuring window.
    GstClockTime windowStart = GST_CLOCK_TIME_NONE;
    uint64_t windowRendered = 0;
    GstClockTime windowMaxLag = 0;
    GstClockTime windowMaxDelay = 0;
};

class WallTrace {
  public:
    // After gst_init, before the program makes its first graph.
    static WallTrace& Install();

    static GstClockTime Now() { return gst_clock_get_time(Clock()); }

    struct TileFigures {
        std::string location;
        uint64_t rendered = 0;     // in the window
        double maxLagMs = 0;       // in the window
        double maxDelayMs = 0;     // in the window: of the pictures shown in it
        int width = 0, height = 0; // decoded size of the last picture
    };
    // Starts a window on every sink; EndWindow returns the sinks that
    // rendered pictures in it, or show one.
    void BeginWindow()
    {
        const GstClockTime now = Now();
        m_windowStart = now;
        for (auto& record : Records()) {
            std::lock_guard<std::mutex> lock(record->mutex);
            SettleShown(*record, now); // before the window
            record->windowStart = now;
            record->windowRendered = 0;
            record->windowMaxDelay = 0;
            record->windowMaxLag =
                record->shownAny && now > record->shown.capture ? now - record->shown.capture : 0;
        }
    }
    // Every sink that exists; a tile that never showed a picture has a lag
    // of -1.
    std::vector<TileFigures> EndWindow()
    {
        const GstClockTime now = Now();
        m_windowStart = GST_CLOCK_TIME_NONE;
        std::vector<TileFigures> figures;
        for (auto& record : Records()) {
            std::lock_guard<std::mutex> lock(record->mutex);
            if (!record->alive || record->windowStart == GST_CLOCK_TIME_NONE)
                continue;
            SettleShown(*record, now);
            TileFigures tile{record->location, record->windowRendered, -1, -1, 0, 0};
            if (record->shownAny) {
                const GstClockTime lag =
                    std::max(record->windowMaxLag, now - record->shown.capture);
                tile.maxLagMs = double(lag) / 1e6;
                if (record->windowRendered > 0)
                    tile.maxDelayMs = double(record->windowMaxDelay) / 1e6;
                tile.width = record->shown.width;
                tile.height = record->shown.height;
            }
            figures.push_back(tile);
            record->windowStart = GST_CLOCK_TIME_NONE;
        }
        return figures;
    }

    // Video sinks that exist now.
    size_t AliveSinks()
    {
        size_t alive = 0;
        for (auto& record : Records()) {
            std::lock_guard<std::mutex> lock(record->mutex);
            alive += record->alive ? 1 : 0;
        }
        return alive;
    }

    // The first picture rendered at or after `since` by a graph whose source
    // location contains `location` and whose decoded width is at least
    // `minWidth`, as a time on the system clock; NONE when there is none.
    // `before`: the decoded width such a graph showed last before `since`.
    GstClockTime FirstPictureSince(GstClockTime since, const std::string& location, int minWidth,
                                   int* before = nullptr)
    {
        GstClockTime first = GST_CLOCK_TIME_NONE, lastBefore = 0;
        for (auto& record : Records()) {
            std::lock_guard<std::mutex> lock(record->mutex);
            if (record->location.find(location) == std::string::npos)
                continue;
            for (const auto& change : record->switches) {
                if (change.show < since) {
                    if (before && change.show >= lastBefore) {
                        lastBefore = change.show;
                        *before = change.width;
                    }
                    continue;
                }
                if (change.width >= minWidth &&
                    (first == GST_CLOCK_TIME_NONE || change.show < first))
                    first = change.show;
            }
        }
        return first;
    }

  private:
    static GstClock* Clock()
    {
        static GstClock* clock = gst_system_clock_obtain();
        return clock;
    }
    std::vector<std::shared_ptr<SinkRecord>> Records()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    void Add(const std::shared_ptr<SinkRecord>& record)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(record);
    }

    static GstObject* TopOf(GstObject* object)
    {
        GstObject* top = GST_OBJECT(gst_object_ref(object));
        while (GstObject* parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        return top;
    }
    static std::shared_ptr<GraphInfo> GraphOf(GstObject* element)
    {
        static std::mutex mutex;
        static const GQuark quark = g_quark_from_static_string("bench-wall-trace-graph");
        GstObject* top = TopOf(element);
        std::lock_guard<std::mutex> lock(mutex);
        auto* held =
            static_cast<std::shared_ptr<GraphInfo>*>(g_object_get_qdata(G_OBJECT(top), quark));
        if (!held) {
            held = new std::shared_ptr<GraphInfo>(std::make_shared<GraphInfo>());
            g_object_set_qdata_full(G_OBJECT(top), quark, held, [](gpointer data) {
                delete static_cast<std::shared_ptr<GraphInfo>*>(data);
            });
        }
        std::shared_ptr<GraphInfo> info = *held;
        gst_object_unref(top);
        return info;
    }
    // The location of the graph's source element (rtspsrc, filesrc, ...).
    static std::string SourceLocation(GstObject* element)
    {
        GstObject* top = TopOf(element);
        std::string location;
        if (GST_IS_BIN(top)) {
            GstIterator* it = gst_bin_iterate_recurse(GST_BIN(top));
            GValue item = G_VALUE_INIT;
            bool done = false;
            while (!done) {
                switch (gst_iterator_next(it, &item)) {
                case GST_ITERATOR_OK: {
                    auto* child = GST_ELEMENT(g_value_get_object(&item));
                    for (const char* name : {"location", "uri"}) {
                        GParamSpec* spec =
                            g_object_class_find_property(G_OBJECT_GET_CLASS(child), name);
                        if (location.empty() && spec && spec->value_type == G_TYPE_STRING &&
                            GST_OBJECT_FLAG_IS_SET(child, GST_ELEMENT_FLAG_SOURCE)) {
                            gchar* text = nullptr;
                            g_object_get(child, name, &text, nullptr);
                            if (text)
                                location = text;
                            g_free(text);
                        }
                    }
                    g_value_reset(&item);
                    break;
                }
                case GST_ITERATOR_RESYNC:
                    gst_iterator_resync(it);
                    break;
                default:
                    done = true;
                }
            }
            g_value_unset(&item);
            gst_iterator_free(it);
        }
        gst_object_unref(top);
        return location;
    }

    static GstPadProbeReturn OnDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer)
    {
        GstEvent* event = gst_pad_probe_info_get_event(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int width = 0, height = 0;
        if (s && gst_structure_get_int(s, "width", &width) &&
            gst_structure_get_int(s, "height", &height)) {
            auto graph = GraphOf(GST_OBJECT(pad));
            std::lock_guard<std::mutex> lock(graph->mutex);
            graph->width = width;
            graph->height = height;
        }
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn OnSinkPad(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        auto& record = *static_cast<std::shared_ptr<SinkRecord>*>(data);
        GstElement* sink = GST_PAD_PARENT(pad);
        if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent* event = gst_pad_probe_info_get_event(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                const GstSegment* segment = nullptr;
                gst_event_parse_segment(event, &segment);
                std::lock_guard<std::mutex> lock(record->mutex);
                gst_segment_copy_into(segment, &record->segment);
            }
            return GST_PAD_PROBE_OK;
        }
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || !sink)
            return GST_PAD_PROBE_OK;
        const GstClockTime now = Now();
        // Settles the picture before: the sink has handled it by now.
        GstSample* last = gst_base_sink_get_last_sample(GST_BASE_SINK(sink));
        GstClockTime lastPts = GST_CLOCK_TIME_NONE;
        if (last) {
            if (GstBuffer* lastBuffer = gst_sample_get_buffer(last))
                lastPts = GST_BUFFER_PTS(lastBuffer);
            gst_sample_unref(last);
        }
        const GstClockTime base = gst_element_get_base_time(sink);
        const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(sink));
        GstClock* clock = gst_element_get_clock(sink);
        const bool systemClock = clock == Clock();
        if (clock)
            gst_object_unref(clock);

        std::shared_ptr<GraphInfo> graph;
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            graph = record->graph;
        }
        if (!graph) {
            graph = GraphOf(GST_OBJECT(sink));
            std::lock_guard<std::mutex> lock(record->mutex);
            record->graph = graph;
        }
        int width, height;
        {
            std::lock_guard<std::mutex> lock(graph->mutex);
            if (!graph->located) {
                graph->location = SourceLocation(GST_OBJECT(sink));
                graph->located = !graph->location.empty();
            }
            width = graph->width;
            height = graph->height;
        }

        std::lock_guard<std::mutex> lock(record->mutex);
        if (record->location.empty())
            record->location = graph->location;
        if (record->pending && lastPts == record->waiting.pts)
            Rendered(*record);
        record->pending = false;
        if (!systemClock || record->segment.format != GST_FORMAT_TIME ||
            !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        const GstClockTime running =
            gst_segment_to_running_time(&record->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (running == GST_CLOCK_TIME_NONE)
            return GST_PAD_PROBE_OK;
        SinkRecord::Picture& picture = record->waiting;
        picture.pts = GST_BUFFER_PTS(buffer);
        picture.capture = base + running;
        picture.show = std::max(now, picture.capture + latency);
        picture.width = width;
        picture.height = height;
        record->pending = true;
        return GST_PAD_PROBE_OK;
    }

    // A picture is settled as rendered when the next one reaches the sink.
    // At the edges of a window the one waiting is on the screen once its
    // time to be shown has passed: a stream at a picture a second would
    // otherwise count its last picture a second late, and the one before
    // as still on the screen.
    static void SettleShown(SinkRecord& record, GstClockTime now)
    {
        constexpr GstClockTime kDrawing = 50 * GST_MSECOND;
        if (record.pending && record.waiting.show + kDrawing <= now) {
            Rendered(record);
            record.pending = false;
        }
    }

    static void Rendered(SinkRecord& record)
    {
        const SinkRecord::Picture& picture = record.waiting;
        const bool inWindow = record.windowStart != GST_CLOCK_TIME_NONE;
        if (record.shownAny && inWindow && picture.show > record.shown.capture)
            record.windowMaxLag =
                std::max(record.windowMaxLag, picture.show - record.shown.capture);
        if (inWindow && picture.show > picture.capture)
            record.windowMaxDelay = std::max(record.windowMaxDelay, picture.show - picture.capture);
        if (!record.shownAny || picture.width != record.shown.width)
            record.switches.push_back({picture.show, picture.width, picture.height});
        record.shown = picture;
        record.shownAny = true;
        ++record.rendered;
        if (inWindow)
            ++record.windowRendered;
    }

    static gboolean OnElementAdded(GSignalInvocationHint*, guint count, const GValue* values,
                                   gpointer data)
    {
        if (count >= 2)
            if (GObject* added = static_cast<GObject*>(g_value_get_object(&values[1])))
                if (GST_IS_ELEMENT(added))
                    static_cast<WallTrace*>(data)->Watch(GST_ELEMENT(added));
        return TRUE; // stays installed
    }

    void Watch(GstElement* element)
    {
        // Once, should an element ever move from one bin to another.
        static const GQuark watched = g_quark_from_static_string("bench-wall-trace-watched");
        if (g_object_get_qdata(G_OBJECT(element), watched))
            return;
        g_object_set_qdata(G_OBJECT(element), watched, GINT_TO_POINTER(1));
        GstElementFactory* factory = gst_element_get_factory(element);
        const char* klass =
            factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)
                    : nullptr;
        if (GST_IS_BASE_SINK(element) && GST_IS_VIDEO_OVERLAY(element)) {
            auto record = std::make_shared<SinkRecord>();
            gst_segment_init(&record->segment, GST_FORMAT_UNDEFINED);
            record->windowStart = m_windowStart.load();
            Add(record);
            g_object_weak_ref(
                G_OBJECT(element),
                [](gpointer data, GObject*) {
                    auto* held = static_cast<std::shared_ptr<SinkRecord>*>(data);
                    {
                        std::lock_guard<std::mutex> lock((*held)->mutex);
                        (*held)->alive = false;
                    }
                    delete held;
                },
                new std::shared_ptr<SinkRecord>(record));
            GstPad* pad = gst_element_get_static_pad(element, "sink");
            if (!pad)
                return;
            gst_pad_add_probe(
                pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                OnSinkPad, new std::shared_ptr<SinkRecord>(record),
                [](gpointer data) { delete static_cast<std::shared_ptr<SinkRecord>*>(data); });
            gst_object_unref(pad);
        } else if (klass && std::strstr(klass, "Decoder") && std::strstr(klass, "Video")) {
            GstPad* pad = gst_element_get_static_pad(element, "src");
            if (!pad)
                return;
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDecoded, nullptr,
                              nullptr);
            gst_object_unref(pad);
        }
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<SinkRecord>> m_records;
    // The open window's start; a sink made during it is measured from its
    // start too.
    std::atomic<GstClockTime> m_windowStart{GST_CLOCK_TIME_NONE};
};

inline WallTrace& WallTrace::Install()
{
    // Never destroyed: graphs the program leaves behind at exit may still
    // make elements and push pictures while static objects go.
    static WallTrace& trace = *new WallTrace;
    static const gulong hook = [] {
        // The class first: its signals exist from then on.
        gpointer binClass = g_type_class_ref(GST_TYPE_BIN);
        const guint added = g_signal_lookup("element-added", GST_TYPE_BIN);
        const gulong id = g_signal_add_emission_hook(added, 0, OnElementAdded, &trace, nullptr);
        g_type_class_unref(binClass);
        return id;
    }();
    (void)hook;
    return trace;
}

} // namespace bench
