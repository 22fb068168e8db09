#include "playback/gstreamer/GstGraph.gst.h"

#include "playback/gstreamer/AxrtpuScheme.gst.h"
#include "playback/gstreamer/DecodeRender.gst.h"
#include "playback/gstreamer/GstFilterBase.gst.h"
#include "playback/gstreamer/GstPin.gst.h"
#include "playback/gstreamer/PadValve.gst.h"
#include "playback/gstreamer/StopElement.gst.h"
#include "playback/gstreamer/UriSource.gst.h"
#include "playback/gstreamer/VideoRenderer.gst.h"

#include <algorithm>

namespace gstx {

namespace {

void OnBusMessage(const std::weak_ptr<GraphState>& weak, GstMessage* message)
{
    if (HandleWindowRequest(message) || GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    auto state = weak.lock();
    if (!state)
        return;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->errorCount++;
    }
    // A stream that fails after the graph runs just stops: its window keeps
    // the last picture. Only waiters care.
    state->Notify();
}

GstFilterBase* AsGstFilter(const media::FilterPtr& filter)
{
    return dynamic_cast<GstFilterBase*>(filter.get());
}

} // namespace

std::shared_ptr<GstGraph> GstGraph::Create(const media::CancellationPtr& cancel)
{
    RegisterAxrtpuScheme();
    ElementRef pipeline = ElementRef::Sink(gst_pipeline_new(nullptr));
    if (!pipeline)
        return nullptr;
    auto state = std::make_shared<GraphState>(pipeline);
    AttachGraphState(pipeline.get(), state);
    return std::shared_ptr<GstGraph>(new GstGraph(state, cancel));
}

GstGraph::GstGraph(std::shared_ptr<GraphState> state, const media::CancellationPtr& cancel)
    : m_state(std::move(state))
{
    std::weak_ptr<GraphState> weak = m_state;
    m_busListener = BusListener(BusWatch::For(m_state->pipeline.get()),
                                [weak](GstMessage* message) { OnBusMessage(weak, message); });
    // The hook co-owns the state: it may run on another thread while this
    // graph is being released.
    std::shared_ptr<GraphState> shared = m_state;
    m_cancel = CancelSubscription(cancel, [shared] { shared->Cancel(); });
}

GstGraph::~GstGraph()
{
    m_state->StopPipeline();
    m_busListener.Reset();
}

media::Result GstGraph::AddSourceFilter(const std::string& pathOrUrl, const std::string& name,
                                        media::FilterPtr& filter)
{
    filter.reset();
    if (m_state->IsCancelled())
        return media::Result::Failed;
    std::shared_ptr<UriSource> source = UriSource::Create(pathOrUrl, name, m_state);
    if (!source)
        return media::Result::Failed;
    if (!gst_bin_add(GST_BIN(Pipeline()), source->Element()))
        return media::Result::Failed;
    filter = source;
    return media::Result::Ok;
}

media::Result GstGraph::AddFilter(const media::FilterPtr& filter, const std::string& name)
{
    GstFilterBase* gstFilter = AsGstFilter(filter);
    if (!gstFilter || !gstFilter->Element())
        return media::Result::Failed;
    GstElement* element = gstFilter->Element();
    // Naming fails when the element is in a graph already.
    if (!gst_object_set_name(GST_OBJECT(element), name.c_str()) ||
        !gst_bin_add(GST_BIN(Pipeline()), element))
        return media::Result::Failed;
    if (gstFilter->IsVideoRenderer()) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->renderers.push_back(ElementRef::AddRef(element));
    }
    // A graph that streams already (a connected camera) takes the new
    // filter along.
    gst_element_sync_state_with_parent(element);
    return media::Result::Ok;
}

media::Result GstGraph::RemoveFilter(const media::FilterPtr& filter)
{
    GstFilterBase* gstFilter = AsGstFilter(filter);
    GstElement* element = gstFilter ? gstFilter->Element() : nullptr;
    if (!element || GST_OBJECT_PARENT(element) != GST_OBJECT(Pipeline()))
        return media::Result::Failed;
    DropValvesWithin(element);
    StopForGood(element);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto& list = m_state->renderers;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [element](const ElementRef& r) { return r.get() == element; }),
                   list.end());
    }
    bool removed = gst_bin_remove(GST_BIN(Pipeline()), element);
    // Out of the graph it may join another one and follow that one's state.
    gst_element_set_locked_state(element, FALSE);
    return removed ? media::Result::Ok : media::Result::Failed;
}

media::Result GstGraph::Render(const media::PinPtr& pin)
{
    auto* gstPin = dynamic_cast<GstPin*>(pin.get());
    if (!gstPin)
        return media::Result::Failed;
    return RenderPad(m_state, gstPin->Pad());
}

std::shared_ptr<media::MediaControl> GstGraph::QueryMediaControl()
{
    return std::shared_ptr<media::MediaControl>(shared_from_this(), this);
}

media::Result GstGraph::Run()
{
    if (m_state->SetState(GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return media::Result::Failed;
    m_state->OpenGates();
    return media::Result::Ok;
}

media::Result GstGraph::Stop()
{
    m_state->StopPipeline();
    return media::Result::Ok;
}

} // namespace gstx
