#pragma once

// Names of the controls in the window resource file
// (resources/PXWDemo_wdr.xrc). Code finds controls and binds their events
// through these constants only, so that a misspelt name fails to compile
// instead of silently finding nothing; ControlNamesTest checks each against
// the resource file.
namespace control {

constexpr const char kSetupTab[] = "ID_SETUP_TAB";
constexpr const char kPresetTab[] = "ID_PRESET_TAB";
constexpr const char kAboutTab[] = "ID_ABOUT_TAB";
constexpr const char kHelpTab[] = "ID_HELP_TAB";
constexpr const char kSetupMode[] = "ID_SETUP_MODE";
constexpr const char kSetupMonitors[] = "ID_SETUP_MONITORS";
constexpr const char kSetupLayout[] = "ID_SETUP_LAYOUT";
constexpr const char kSetupClearWorkspace[] = "ID_SETUP_CLEARWORKSPACE";
constexpr const char kSetupMonitor[] = "ID_SETUP_MONITOR";
constexpr const char kSetupAdd[] = "ID_SETUP_ADD";
constexpr const char kSetupClear[] = "ID_SETUP_CLEAR";
constexpr const char kInputList[] = "ID_INPUTLIST";
constexpr const char kSetupType[] = "ID_SETUP_TYPE";
constexpr const char kSetupIp[] = "ID_SETUP_IP";
constexpr const char kSetupName[] = "ID_SETUP_NAME";
constexpr const char kSetupChannel[] = "ID_SETUP_CHANNEL";
constexpr const char kSetupUser[] = "ID_SETUP_USER";
constexpr const char kSetupPassword[] = "ID_SETUP_PASSWORD";
constexpr const char kSetupFile[] = "ID_SETUP_FILE";
constexpr const char kSetupApply[] = "ID_SETUP_APPLY";
constexpr const char kSetupRemove[] = "ID_SETUP_REMOVE";
constexpr const char kFrameRate[] = "ID_FRAMERATE";
constexpr const char kRecover[] = "ID_RECOVER";
constexpr const char kSetupStart[] = "ID_SETUP_START";
constexpr const char kPresetStart[] = "ID_PRESET_START";
constexpr const char kPresetList[] = "ID_PRESET_LIST";
constexpr const char kRestorePreset[] = "ID_RESTOREPRESET";
constexpr const char kDeletePreset[] = "ID_DELETEPRESET";
constexpr const char kPresetAll[] = "ID_PRESET_ALL";
constexpr const char kPresetCamera[] = "ID_PRESET_CAMERA";
constexpr const char kPresetWindow[] = "ID_PRESET_WINDOW";
constexpr const char kPresetName[] = "ID_PRESET_NAME";
constexpr const char kAddPreset[] = "ID_ADDPRESET";
constexpr const char kHelp[] = "ID_HELP";
constexpr const char kLicense[] = "ID_LICENSE";
constexpr const char kMonitorList[] = "ID_MONITOR_LIST";
constexpr const char kMonitorPreview[] = "ID_MONITOR_PREVIEW";
constexpr const char kMonitorWidth[] = "ID_MONITOR_WIDTH";
constexpr const char kMonitorHeight[] = "ID_MONITOR_HEIGHT";
constexpr const char kMonitorApply[] = "ID_MONITOR_APPLY";
constexpr const char kMonitorDone[] = "ID_MONITOR_DONE";
constexpr const char kEula[] = "ID_EULA";
// The sequences page (sequences and tours) and the preset page's tours.
constexpr const char kSequenceTab[] = "ID_SEQUENCE_TAB";
constexpr const char kSequenceKindCameras[] = "ID_SEQUENCE_CAMERAS";
constexpr const char kSequenceKindTours[] = "ID_SEQUENCE_TOURS";
constexpr const char kSequenceList[] = "ID_SEQUENCE_LIST";
constexpr const char kSequenceName[] = "ID_SEQUENCE_NAME";
constexpr const char kSequenceSteps[] = "ID_SEQUENCE_STEPS";
constexpr const char kSequenceItem[] = "ID_SEQUENCE_ITEM";
constexpr const char kSequenceDwell[] = "ID_SEQUENCE_DWELL";
constexpr const char kSequenceAddStep[] = "ID_SEQUENCE_ADDSTEP";
constexpr const char kSequenceRemoveStep[] = "ID_SEQUENCE_REMOVESTEP";
constexpr const char kSequenceSetStep[] = "ID_SEQUENCE_SETSTEP";
constexpr const char kSequenceStepUp[] = "ID_SEQUENCE_UP";
constexpr const char kSequenceStepDown[] = "ID_SEQUENCE_DOWN";
constexpr const char kSequenceSave[] = "ID_SEQUENCE_SAVE";
constexpr const char kSequenceDelete[] = "ID_SEQUENCE_DELETE";
constexpr const char kTourList[] = "ID_TOUR_LIST";
constexpr const char kTourStart[] = "ID_TOUR_START";
constexpr const char kTourStop[] = "ID_TOUR_STOP";
constexpr const char kTourState[] = "ID_TOUR_STATE";
constexpr const char kBusState[] = "ID_BUS_STATE";
constexpr const char kMonitorBus[] = "ID_MONITOR_BUS";
constexpr const char kMonitorWall[] = "ID_MONITOR_WALL";
constexpr const char kBusBroker[] = "ID_BUS_BROKER";
constexpr const char kBusWall[] = "ID_BUS_WALL";
constexpr const char kBusNode[] = "ID_BUS_NODE";
constexpr const char kBusUser[] = "ID_BUS_USER";
constexpr const char kBusPassword[] = "ID_BUS_PASSWORD";
constexpr const char kBusTls[] = "ID_BUS_TLS";
constexpr const char kBusCa[] = "ID_BUS_CA";
constexpr const char kBusCaBrowse[] = "ID_BUS_CA_BROWSE";
constexpr const char kBusApply[] = "ID_BUS_APPLY";
constexpr const char kBusDone[] = "ID_BUS_DONE";
constexpr const char kBusMessage[] = "ID_BUS_MESSAGE";
constexpr const char kBusRole[] = "ID_BUS_ROLE";

// Every name above, for the check against the resource file.
constexpr const char* kAll[] = {
    kSetupTab,       kPresetTab,     kAboutTab,      kHelpTab,
    kSetupMode,      kSetupMonitors, kSetupLayout,   kSetupClearWorkspace,
    kSetupMonitor,   kSetupAdd,      kSetupClear,    kInputList,
    kSetupType,      kSetupIp,       kSetupChannel,  kSetupFile,
    kSetupApply,     kSetupRemove,   kFrameRate,     kSetupStart,
    kPresetStart,    kPresetList,    kRestorePreset, kDeletePreset,
    kPresetAll,      kPresetCamera,  kPresetWindow,  kPresetName,
    kAddPreset,      kHelp,          kLicense,       kMonitorList,
    kMonitorPreview, kMonitorWidth,  kMonitorHeight, kMonitorApply,
    kMonitorDone,    kEula,          kRecover,       kSetupUser,
    kSetupPassword,  kSetupName,     kBusState,      kMonitorBus,
    kBusBroker,      kBusWall,       kBusNode,       kBusUser,
    kBusPassword,    kBusTls,        kBusCa,         kBusCaBrowse,
    kBusApply,       kBusDone,       kBusMessage,    kBusRole,
    kMonitorWall,
};

// The names of the sequences page and of the preset page's tours, for the
// same check.
constexpr const char* kSequenceControls[] = {
    kSequenceTab,        kSequenceKindCameras, kSequenceKindTours,
    kSequenceList,       kSequenceName,        kSequenceSteps,
    kSequenceItem,       kSequenceDwell,       kSequenceAddStep,
    kSequenceRemoveStep, kSequenceSetStep,     kSequenceStepUp,
    kSequenceStepDown,   kSequenceSave,        kSequenceDelete,
    kTourList,           kTourStart,           kTourStop,
    kTourState,
};

} // namespace control
