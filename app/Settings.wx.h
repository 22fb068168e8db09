#pragma once

#include <wx/string.h>

#include <cstdint>
#include <memory>

class wxFileConfig;

// The operator's five preferences in a settings file of the user's
// configuration directory ($XDG_CONFIG_HOME/pxw-manager/pxw-manager.conf).
// A value never stored reads as its first-run default.
class PxwSettings {
public:
    PxwSettings();
    ~PxwSettings();

    static wxString FilePath();

    int32_t StartupMode() const;
    int32_t PxwMode() const;
    int32_t Layout() const;
    int32_t Width() const;
    int32_t Height() const;

    // Stores the five values in the order the close sequence writes them and
    // flushes the file (replaced whole, never left half-written).
    void Write(int32_t startupMode, int32_t layout, int32_t width, int32_t height,
               int32_t pxwMode);

private:
    int32_t Read(const char* key, int32_t fallback) const;

    std::unique_ptr<wxFileConfig> m_config;
};
