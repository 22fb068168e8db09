#pragma once

// Refills ID_PRESET_LIST from the working directory's "Presets" folder.
void FillPresetList();
