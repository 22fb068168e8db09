#pragma once

// The demo box's six textures.

#include <wx/string.h>

#include <cstdint>

constexpr int kTextureCount = 6;

// The texture names of the canvas that loaded last; slot i holds the texture
// read from texture(i+1).bmp. A failed load leaves its slot as it was.
extern uint32_t g_textures[kTextureCount];

// Reads `fileName` and creates a mipmapped texture from it in the GL context
// current when called, naming it in g_textures[slot]. A failure to read is
// shown to the operator (see LoadBitmapRGBReporting) and returns false,
// leaving the slot unchanged.
// Thread contract: user-interface thread, with the canvas's context current.
bool LoadTexture(const wxString& fileName, int slot);
