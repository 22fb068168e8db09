#include "playback/tile/TileCaption.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/LogText.h"
#include "playback/policy/FaultText.h"
#include "playback/policy/SecretText.h"
#include "sources/CredentialFields.h"
#include "sources/SourceNames.h"
#include "sources/SourceTable.h"

namespace {

using std::chrono::milliseconds;

std::string ClockTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string WholeSeconds(milliseconds span)
{
    // Rounded up, so a wait never reads "0 s" while it lasts.
    return std::to_string((span.count() + 999) / 1000) + " s";
}

} // namespace

std::string PaceText(const TilePace& pace)
{
    // Whole pictures, as the operator counts them; under one reads so.
    const long rate = std::lround(pace.rate);
    const long nominal = std::lround(pace.nominal);
    std::string text = pace.rate < 0.5 ? std::string("under 1 picture a second")
                       : rate == 1     ? std::string("1 picture a second")
                                       : std::to_string(rate) + " pictures a second";
    text += " of " + std::to_string(nominal);
    if (pace.shedding)
        text += " \xC2\xB7 console busy";
    return text;
}

std::string TileLabel(int32_t sourceNumber, int32_t type, const std::string& address,
                      const std::string& name)
{
    std::string typeCaption = SourceTypeCaption(type);
    if (typeCaption.empty())
        typeCaption = type == SourceTypeStreamUrl ? "Stream URL" : "type " + std::to_string(type);
    // A kept name shows as it is; whatever else a caller passes stays one
    // short line.
    std::string label = SourceTitle(sourceNumber, LogField(name)) + " \xC2\xB7 " + typeCaption;
    if (address.empty())
        return label;
    // Read as the row's type reads it (a device address, a URL without its
    // scheme); any URL left in other text is masked as the log masks it.
    const std::string masked = media::MaskUrlCredentials(MaskedSourceAddress(type, address));
    // The address is whatever the sources file held: the label goes to the
    // log and the strip as one short line of text.
    return label + " \xC2\xB7 " + LogField(masked);
}

std::string FormatAge(milliseconds age)
{
    const int64_t total = age.count() < 0 ? 0 : age.count() / 1000;
    const int64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    return text;
}

std::string TileStatusLine(const TileStatus& status, const TileMoment& now)
{
    switch (status.State()) {
    case TileState::Connecting:
        return "Connecting\xE2\x80\xA6";
    case TileState::Stalled:
        return "No picture since " + ClockTime(status.LastPictureWall()) + " \xC2\xB7 " +
               FormatAge(status.PictureAge(now));
    case TileState::Retrying: {
        const char* why =
            status.Reason() ? media::StreamFaultCaption(status.Reason()->fault) : "lost";
        return std::string(why) + " \xC2\xB7 retrying in " + WholeSeconds(status.RetryIn(now));
    }
    case TileState::Slow:
        return PaceText(status.PaceNow());
    case TileState::Failed:
        return std::string(status.Reason() ? media::StreamFaultCaption(status.Reason()->fault)
                                           : "failed") +
               " \xC2\xB7 not retried";
    case TileState::Stopped:
        return "Stopped";
    default:
        return "";
    }
}

std::string TileLogLine(const std::string& tileName, const std::string& label,
                        const TileTransition& change)
{
    std::string line = tileName + " \xC2\xB7 " + label + ": " + TileStateName(change.from) +
                       " -> " + TileStateName(change.to);
    if (change.pace)
        line += " (" + PaceText(*change.pace) + ")";
    if (change.reason || change.retryIn) {
        line += " (";
        if (change.reason)
            line += media::StreamFaultCaption(change.reason->fault);
        if (change.retryIn)
            line += std::string(change.reason ? "; " : "") + "retrying in " +
                    std::to_string(change.retryIn->count()) + " ms";
        line += ")";
    }
    if (change.reason && !change.reason->detail.empty())
        line += ": " + FaultDetailText(change.reason->detail);
    return line;
}

std::string FaultDetailText(const std::string& detail)
{
    return LogField(media::MaskSecrets(detail));
}
