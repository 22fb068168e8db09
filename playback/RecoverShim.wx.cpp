#include "app/Globals.wx.h"
bool RecoverLostStreams() { return true; }
