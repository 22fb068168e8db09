#pragma once

// What the console and the host template say to each other. The template is
// a stream host that has loaded everything a stream needs and plays nothing:
// it forks a new host for every request, so that every host shares the
// libraries it loaded and set up (their pages, and the addresses they sit
// at), and tells the console how each of them ended, as their parent.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace host {

// ---- console to template ------------------------------------------------------------

// Fork a host. Comes with two descriptors: the host's end of its socket pair
// (its descriptor 3) and its counters page (its descriptor 4).
struct ForkHost {};

using TemplateRequest = std::variant<ForkHost>;

// ---- template to console ------------------------------------------------------------

// Everything is loaded: the template takes requests from now on.
struct TemplateReady {};
// A host was forked. Comes with one descriptor: the host's pidfd.
struct HostForked {
    int32_t pid = 0;
};
struct ForkRefused {
    std::string why;
};
// A host the template forked has ended, as waitpid said.
struct HostEnded {
    int32_t pid = 0;
    bool signalled = false;
    int32_t code = 0; // the exit status, or the signal
};

using TemplateReport = std::variant<TemplateReady, HostForked, ForkRefused, HostEnded>;

std::vector<uint8_t> Encode(const TemplateRequest& message);
std::vector<uint8_t> Encode(const TemplateReport& message);
// Nothing for bytes that are not exactly one well-formed message.
std::optional<TemplateRequest> DecodeTemplateRequest(const uint8_t* data, size_t size);
std::optional<TemplateReport> DecodeTemplateReport(const uint8_t* data, size_t size);

} // namespace host
