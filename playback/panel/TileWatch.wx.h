#pragma once

// One timer for all video panels: a few times a second it tells every panel
// whether anybody can see it (from the screen's monitors and windows), and
// lets it read what its playback reported (pictures shown, faults) and bring
// its state, its marker and its recovery up to date. Nothing happens per
// picture, and a panel never needs a timer of its own.
//
// User-interface thread only.

class IPPanel;
struct TileView;

// Panels register while they exist; the timer runs while any does.
void WatchTile(IPPanel* panel);
void UnwatchTile(IPPanel* panel);

// What covers a tile besides the main window: windows shown over their whole
// monitor or over the workspace, which the workspace knows of. It adds what
// it knows to `view` (TileView's aboveMainWindow and coveredBy). Set once
// at start-up; until then only the main window covers anything.
using TileCoverFinder = void (*)(const IPPanel& panel, TileView& view);
void SetTileCoverFinder(TileCoverFinder finder);

// How often the panels are read.
constexpr int kTileWatchPeriodMs = 250;
