#include "playback/gstreamer/BusWatch.gst.h"

#include "playback/gstreamer/GstRef.gst.h"

namespace gstx {

namespace {

std::mutex g_installMutex;

GQuark WatchQuark()
{
    static const GQuark quark = g_quark_from_static_string("pxw-bus-watch");
    return quark;
}

void DeleteWatchHandle(gpointer handle)
{
    delete static_cast<std::shared_ptr<BusWatch>*>(handle);
}

} // namespace

std::shared_ptr<BusWatch> BusWatch::For(GstElement* pipeline)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (auto* existing = static_cast<std::shared_ptr<BusWatch>*>(
            g_object_get_qdata(G_OBJECT(pipeline), WatchQuark())))
        return *existing;

    auto watch = std::make_shared<BusWatch>();
    BusRef bus = BusRef::Adopt(gst_element_get_bus(pipeline));
    if (!bus)
        return watch;
    // One handle for the pipeline (so later callers find the watch) and one
    // for the bus's sync handler (the bus may outlive the pipeline briefly).
    g_object_set_qdata_full(G_OBJECT(pipeline), WatchQuark(), new std::shared_ptr<BusWatch>(watch),
                            DeleteWatchHandle);
    auto* handlerHandle = new std::shared_ptr<BusWatch>(watch);
    gst_bus_set_sync_handler(
        bus.get(),
        [](GstBus* b, GstMessage* m, gpointer data) {
            return OnMessage(b, m, static_cast<std::shared_ptr<BusWatch>*>(data)->get());
        },
        handlerHandle, DeleteWatchHandle);
    return watch;
}

GstBusSyncReply BusWatch::OnMessage(GstBus*, GstMessage* message, gpointer self)
{
    static_cast<BusWatch*>(self)->Dispatch(message);
    // A sync handler that drops a message owns it: every message holds a
    // reference to the element that posted it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void BusWatch::Dispatch(GstMessage* message)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& entry : m_listeners)
        entry.second(message);
}

int BusWatch::AddListener(Listener listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int id = m_nextId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void BusWatch::RemoveListener(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->first == id) {
            m_listeners.erase(it);
            return;
        }
    }
}

BusListener::BusListener(std::shared_ptr<BusWatch> watch, BusWatch::Listener listener)
    : m_watch(std::move(watch))
{
    m_id = m_watch->AddListener(std::move(listener));
}

BusListener::BusListener(BusListener&& other) noexcept
    : m_watch(std::move(other.m_watch)), m_id(std::exchange(other.m_id, 0))
{
}

BusListener& BusListener::operator=(BusListener&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_watch = std::move(other.m_watch);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void BusListener::Reset()
{
    if (m_watch)
        m_watch->RemoveListener(m_id);
    m_watch.reset();
    m_id = 0;
}

bool IsErrorFrom(GstMessage* message, GstElement* element)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR || !element)
        return false;
    GstObject* source = GST_MESSAGE_SRC(message);
    return source == GST_OBJECT(element) || gst_object_has_as_ancestor(source, GST_OBJECT(element));
}

} // namespace gstx
