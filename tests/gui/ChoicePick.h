#pragma once

#include <wx/choice.h>

// Picks entry `index` of `choice` as the operator does: the selection
// changes and the choice's handler runs.
inline void PickChoiceEntry(wxChoice& choice, int index)
{
    choice.SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(index);
    event.SetString(choice.GetString(index));
    choice.GetEventHandler()->ProcessEvent(event);
}
