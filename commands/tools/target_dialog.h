// The target-count dialog: a small modal panel asking how many elements of
// the current selection mode are to be selected.
#pragma once

#include "host/panels.h"

// What the caller hands the dialog, and the answer it gets back.
struct CountRequest {
    int32_t total;     // elements of the mode (read)
    int32_t selected;  // selected elements of the mode (read); the field starts with it
    int32_t target;    // the chosen count; written only when the user accepts
    int32_t mode;      // the selection mode (read); names the panel
};

// The dialog's own record, alive while the panel exists. The handlers reach
// it through the services record's user-data field.
struct CountDialogState {
    PanelControl *numberField;  // the "Changing to" field
    PanelControl *textField;    // the line that shows the total
    int32_t upperBound;         // largest value an edit keeps: total - 1
    int32_t centreX;            // panel position from the desktop size
    int32_t centreY;
};

// Shows the dialog. Non-zero when the user accepted, and only then has it
// written the field's value into request->target. 0 also when the host has
// no panel services or no panel (or control) could be made.
int32_t askTargetCount(GlobalLookup globalLookup, CountRequest *request);

// Event handler of the number field: keeps an edited value within 1 to the
// upper bound, the upper bound winning when it is below 1.
void clampTargetCount(PanelControl *control, void *userData);

// Open handler: places the panel at centre x.
void onPanelOpen(PanelHandle panel, void *userData);

// Key handler: Enter and 'd' close the panel, Tab sets the number field's
// tab state to 0; 1 for those keys, 0 for any other.
int32_t onPanelKey(PanelHandle panel, void *userData, uint16_t key);

// Fills centre x and centre y from the size of the desktop's client area.
void desktopCentre(CountDialogState *state);
