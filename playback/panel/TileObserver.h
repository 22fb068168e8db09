#pragma once

// Who hears of every change of a tile: the message bus, which lies above
// playback, sets itself here while it runs. Playback only calls out; it
// knows nothing of who listens.
//
// User-interface thread only.

class IPPanel;

class TileObserver {
  public:
    virtual ~TileObserver() = default;
    // The tile of `panel` changed: its state, its source, or its demo
    // started or ended.
    virtual void TileChanged(IPPanel& panel) = 0;
    // `panel` is closing or being destroyed; it is not to be read after.
    virtual void TileGone(IPPanel& panel) = 0;
};

// Null: nobody listens (the default).
void SetTileObserver(TileObserver* observer);
