/*
 * Runs the stream graph worker against a scripted media factory and checks what it leaves behind
 * when a step fails. Each table row changes the script or the source number, runs a fresh harness,
 * and compares the exit code and the remaining fields. The worker goes from graph to source
 * filter, renderer, pins and media control; objects made before the failing step stay in the
 * fields. A last test shows which missing interfaces do not stop playback.
 */
#include <gtest/gtest.h>

#include <functional>

#include "StreamGraphWorkerFixture.h"

namespace {

using media::Result;
using pxwtest::Entry;
using pxwtest::MediaScript;
using pxwtest::ScriptedFilterLabel;
using pxwtest::WorkerHarness;

// What remains in the panel's fields after the worker ended.
struct Remains {
    bool graph;
    const char* sourceFilter; // label of the filter, "" for none
    bool renderer;
    bool windowless;
};

struct FailureCase {
    const char* what;
    SourceEntry entry;
    int32_t sourceIndex;
    // Edits a default script just before the run, so a case states only what differs from the
    // defaults.
    std::function<void(MediaScript&)> script;
    // 0 is expected only for a source number out of range. 1 does not by itself mean failure,
    // since the playing run in the last test returns it too.
    int exitCode;
    Remains remains;
};

// For cases where the source number alone stops the worker.
const auto kNoChange = [](MediaScript&) {};

TEST(StreamGraphWorkerFailures, WhatRemainsPerFailedStep)
{
    // Source numbers 64 and -1 lie just outside the valid range, while 63 in a later case is the
    // last one accepted. Entry type 16 leads to the file source, 18 to the URL source and 2 to the
    // device source.
    const FailureCase cases[] = {
        {"source number 64", Entry(16, "/x.mp4"), 64, kNoChange, 0, {false, "", false, false}},
        {"source number -1", Entry(16, "/x.mp4"), -1, kNoChange, 0, {false, "", false, false}},
        {"graph not created",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) { s.createGraph = false; },
         1,
         {false, "", false, false}},
        {"file source fails and returns a filter",
         Entry(16, "/x.mp4"),
         63,
         [](MediaScript& s) { s.addSourceFilter = Result::Failed; },
         1,
         {true, "source", false, false}},
        {"file source fails without a filter",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) {
             s.addSourceFilter = Result::Failed;
             // A failed call can still hand back a filter, as in the case above, where it stays in
             // the field. Here there is none, so the label is empty.
             s.addSourceFilterGivesFilter = false;
         },
         1,
         {true, "", false, false}},
        {"file source partial success is not success",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) { s.addSourceFilter = Result::Partial; },
         1,
         {true, "source", false, false}},
        {"url source fails",
         Entry(18, "10.1.2.3"),
         0,
         [](MediaScript& s) { s.addSourceFilter = Result::Failed; },
         1,
         {true, "source", false, false}},
        {"device source not created",
         Entry(2, "10.1.2.3"),
         0,
         [](MediaScript& s) { s.createDeviceSource = false; },
         1,
         {true, "", false, false}},
        {"device source without control",
         Entry(2, "10.1.2.3"),
         0,
         [](MediaScript& s) { s.deviceControl = false; },
         1,
         {true, "device", false, false}},
        {"SetMode refused",
         Entry(2, "10.1.2.3"),
         0,
         [](MediaScript& s) { s.setModeResult = 1; },
         1,
         {true, "device", false, false}},
        {"Connect refused",
         Entry(2, "10.1.2.3"),
         0,
         [](MediaScript& s) { s.connectResult = 3; },
         1,
         {true, "device", false, false}},
        {"renderer not created",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) { s.createRenderer = false; },
         1,
         {true, "source", false, false}},
        {"no pin rendered completely",
         Entry(2, "10.1.2.3"),
         0,
         [](MediaScript& s) {
             // The only pin renders partially, which does not count as rendered, so the worker
             // stops although the renderer is already in place.
             s.pins = {{"v", Result::Partial}};
         },
         1,
         {true, "device", true, true}},
        {"pins cannot be enumerated",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) { s.enumPinsSucceeds = false; },
         1,
         {true, "source", true, true}},
        {"graph has no media control",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) { s.mediaControl = false; },
         1,
         {true, "source", true, true}},
        {"renderer without windowless control",
         Entry(16, "/x.mp4"),
         0,
         [](MediaScript& s) {
             // Missing windowless control and configuration do not stop the worker, so media
             // control is removed as well to make it fail. That leaves a renderer without a
             // windowless interface.
             s.windowlessControl = false;
             s.rendererConfig = false;
             s.mediaControl = false;
         },
         1,
         {true, "source", true, false}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        MediaScript script;
        c.script(script);
        WorkerHarness h;
        h.factory.SetScript(script);
        EXPECT_EQ(h.Run(c.entry, c.sourceIndex), c.exitCode);
        EXPECT_EQ(static_cast<bool>(h.graph), c.remains.graph);
        EXPECT_EQ(ScriptedFilterLabel(h.sourceFilter), c.remains.sourceFilter);
        EXPECT_EQ(static_cast<bool>(h.renderer), c.remains.renderer);
        EXPECT_EQ(static_cast<bool>(h.windowless), c.remains.windowless);
        // The graph must not have started, nor the panel been told of playback. Disconnect is not
        // expected even where the device source got past Connect, as in "no pin rendered
        // completely".
        EXPECT_FALSE(h.Called("Run"));
        EXPECT_FALSE(h.Called("PostPlayingColour"));
        EXPECT_FALSE(h.Called("PostRefresh"));
        EXPECT_FALSE(h.Called("Disconnect"));
        if (c.exitCode == 0) {
            // A bad source number has to be rejected before the worker makes its first recorded
            // call.
            EXPECT_TRUE(h.Calls().empty());
        }
    }
}

// The renderer's configuration and windowless control are optional: without
// them the renderer is still added and the graph still runs.
TEST(StreamGraphWorkerFailures, RendererWithoutOptionalInterfacesStillPlays)
{
    MediaScript script;
    script.rendererConfig = false;
    script.windowlessControl = false;
    WorkerHarness h;
    h.factory.SetScript(script);
    EXPECT_EQ(h.Run(Entry(16, "/x.mp4")), 1);
    EXPECT_TRUE(h.Called("AddFilter(renderer,Render)"));
    // The exit code matches that of the failed cases, so this call is what proves that playback
    // started.
    EXPECT_TRUE(h.Called("Run"));
    EXPECT_FALSE(h.windowless);
}

} // namespace
