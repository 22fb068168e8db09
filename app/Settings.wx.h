#pragma once

#include <wx/string.h>

#include "bus/BusSettings.h"

#include <cstdint>
#include <memory>
#include <optional>

class wxFileConfig;

// The operator's six preferences, and the message bus's settings (a "Bus"
// group of their own), in a settings file of the user's
// configuration directory ($XDG_CONFIG_HOME/pxw-manager/pxw-manager.conf).
// A value never stored, or stored as something other than a 32-bit number,
// reads as its first-run default; the wall's three have none of their own
// here (the X server's monitors give them, see ApplyStartupArrangement). Reading and writing never
// show the operator a message: a damaged or unreadable file, or a directory that cannot be created
// or written, leaves a line on stderr and nothing else.
class PxwSettings {
  public:
    PxwSettings();
    ~PxwSettings();

    static wxString FilePath();

    int32_t StartupMode() const;
    int32_t PxwMode() const;
    std::optional<int32_t> Layout() const;
    std::optional<int32_t> Width() const;
    std::optional<int32_t> Height() const;
    int32_t RecoverStreams() const;
    // The "Bus" group; a value never stored reads as empty (the bus off).
    BusSettings Bus() const;

    // Each setter stores one value; nothing reaches the file before Save.
    void SetStartupMode(int32_t value);
    void SetPxwMode(int32_t value);
    void SetLayout(int32_t value);
    void SetWidth(int32_t value);
    void SetHeight(int32_t value);
    void SetRecoverStreams(int32_t value);
    void SetBus(const BusSettings& bus);
    // Writes the file (replaced whole, never left half-written). A file
    // written afresh lists the values in the order they were set; lines of
    // the file that could not be read are written back as they were.
    void Save();

  private:
    std::optional<int32_t> Stored(const char* key) const;
    void Put(const char* key, int32_t value);
    std::string Text(const char* group, const char* key) const;
    void PutText(const char* group, const char* key, const std::string& value);

    std::unique_ptr<wxFileConfig> m_config;
};
