#include "sources/SourceTable.h"

SourceTable* g_sourceTable = nullptr;

bool IsUsedSource(const SourceTable* table, int64_t n)
{
    return table && IsSourceNumber(n) && (*table)[static_cast<int>(n)].used != 0;
}

const char* SourceTypeCaption(int32_t type)
{
    static const char* const captions[kSourceTypeChoiceCount] = {
        "N/A",
        "Ateme VSIP2 (encoder)",
        "Axis (camera)",
        "Bosch (camera)",
        "Canon VB series (camera)",
        "Dallmeier DIS series (encoder)",
        "D-Link DCS-900 (camera)",
        "Ostrel Tarvik (encoder)",
        "Mavix (encoder)",
        "Microsoft MMS (encoder)",
        "Mobotix (camera)",
        "MPEG2 TS (encoder)",
        "Teracue ENC-100 (encoder)",
        "Truen (camera)",
        "VBrick VB6000 (encoder)",
        "Vivotek 3000 series (camera)",
        "Local video (file)",
        "Ostrel OpenGL demo",
    };
    if (type < 0 || type >= kSourceTypeChoiceCount)
        return "";
    return captions[type];
}
