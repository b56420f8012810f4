// The target-count dialog: one number field labelled "Changing to", preset to
// the selected count and clamped on every edit, and one text line showing
// the total. Enter or 'd' closes it; it is placed from the desktop size.
//
// The handlers find their data this way: the panel's user data is the
// services record, whose user-data field holds the CountDialogState, whose
// first field is the number field.
#include "commands/tools/target_dialog.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "text/text.h"

namespace {

const char titlePrefix[] = "Random ";
const char labelPrefix[] = "(Max:";
const char labelSuffix[] = ")";
const uint32_t labelNumberFlags = 9;  // nine columns, blank fill, no terminator

// The number as formatDecimal writes it: a sign and ten digits at most.
const size_t numberTextRoom = 11;
const size_t labelRoom = sizeof(labelPrefix) - 1 + numberTextRoom + sizeof(labelSuffix);
const size_t titleRoom = sizeof(titlePrefix) - 1 + sizeof("Polygon");

// The text line shows its label only: a list of no lines.
const char *const noTextLines[] = {nullptr};

const int32_t panelWidth = 220;
const int32_t panelHeight = 65;
const int32_t centreWidth = 320;  // the centring constants, not the panel's own size
const int32_t centreHeight = 250;

const uint16_t keyEnter = 13;
const uint16_t keyLetterD = 100;
const uint16_t keyTab = 9;

// Point, polygon, and edges for every other mode (volume never gets here).
const char *modeName(int32_t mode)
{
    if (mode == SELECTION_MODE_POINTS) return "Point";
    if (mode == SELECTION_MODE_POLYGONS) return "Polygon";
    return "Edge";
}

void makeTitle(char *title, int32_t mode)
{
    std::strcpy(title, titlePrefix);
    std::strcat(title, modeName(mode));
}

// "(Max:", the total right-aligned in nine columns, ")".
void makeLabel(char *label, int32_t total)
{
    size_t length = sizeof(labelPrefix) - 1;
    std::memcpy(label, labelPrefix, length);
    length += static_cast<size_t>(formatDecimal(total, label + length, labelNumberFlags));
    std::memcpy(label + length, labelSuffix, sizeof(labelSuffix));
}

int32_t controlInteger(PanelControl *control, int32_t code)
{
    ControlValue value = {};
    value.type = CONTROL_VALUE_INTEGER;
    control->getControlAttribute(control, code, &value);
    return value.integer;
}

void setControlInteger(PanelControl *control, int32_t code, int32_t integer)
{
    ControlValue value = {};
    value.type = CONTROL_VALUE_INTEGER;
    value.integer = integer;
    control->setControlAttribute(control, code, &value);
}

void setControlPointer(PanelControl *control, int32_t code, void *pointer)
{
    ControlValue value = {};
    value.type = CONTROL_VALUE_INTEGER;
    value.pointer = pointer;
    control->setControlAttribute(control, code, &value);
}

void setPanelInteger(PanelServices *services, PanelHandle panel, int32_t code, int32_t integer)
{
    services->setPanelAttribute(panel, code, &integer);
}

void placeControl(PanelControl *control, int32_t x, int32_t y)
{
    setControlInteger(control, CONTROL_X, x);
    setControlInteger(control, CONTROL_Y, y);
}

void *handlerPointer(ControlEventHandler handler) { return reinterpret_cast<void *>(handler); }
void *handlerPointer(PanelKeyHandler handler) { return reinterpret_cast<void *>(handler); }
void *handlerPointer(PanelOpenHandler handler) { return reinterpret_cast<void *>(handler); }

CountDialogState *dialogOf(void *panelUserData)
{
    return static_cast<CountDialogState *>(static_cast<PanelServices *>(panelUserData)->userData);
}

// Adds both controls; false when the host could not make one of them.
bool addControls(PanelServices *services, PanelHandle panel, CountDialogState *dialog, const char *label)
{
    ControlDescription number = {CONTROL_DESC_NUMBER, 0, nullptr, {}};
    dialog->numberField = services->addPanelControl(panel, "NumControl", &number, "Changing to");
    ControlDescription text = {CONTROL_DESC_TEXT, 0, noTextLines, {}};
    dialog->textField = services->addPanelControl(panel, "TextControl", &text, label);
    return dialog->numberField != nullptr && dialog->textField != nullptr;
}

// Everything between adding the controls and opening the panel.
void setUpPanel(PanelServices *services, PanelHandle panel, CountDialogState *dialog, int32_t selected)
{
    placeControl(dialog->numberField, 4, 0);
    placeControl(dialog->textField, 135, 1);
    setControlInteger(dialog->numberField, CONTROL_NUMBER, selected);
    setControlPointer(dialog->numberField, CONTROL_USER_DATA, dialog);
    setControlPointer(dialog->numberField, CONTROL_EVENT_HANDLER, handlerPointer(clampTargetCount));
    services->setPanelAttribute(panel, PANEL_USER_DATA, services);
    services->setPanelAttribute(panel, PANEL_KEY_HANDLER, handlerPointer(onPanelKey));
    services->setPanelAttribute(panel, PANEL_OPEN_HANDLER, handlerPointer(onPanelOpen));
    setPanelInteger(services, panel, PANEL_WIDTH, panelWidth);
    setPanelInteger(services, panel, PANEL_HEIGHT, panelHeight);
    setPanelInteger(services, panel, PANEL_Y, dialog->centreY);
}

}  // namespace

int32_t askTargetCount(GlobalLookup globalLookup, CountRequest *request)
{
    PanelServices *services = static_cast<PanelServices *>(globalLookup(GLOBAL_PANEL_SERVICES, 0));
    if (services == nullptr) return 0;

    char title[titleRoom];
    makeTitle(title, request->mode);
    PanelHandle panel = services->createPanel(title, nullptr);
    if (panel == nullptr) return 0;

    CountDialogState dialog = {};
    services->userData = &dialog;
    services->globalLookup = globalLookup;
    dialog.upperBound = request->total > INT32_MIN ? request->total - 1 : INT32_MIN;
    char label[labelRoom];
    makeLabel(label, request->total);
    desktopCentre(&dialog);

    int32_t accepted = 0;
    if (addControls(services, panel, &dialog, label)) {
        setUpPanel(services, panel, &dialog, request->selected);
        accepted = services->openPanel(panel, PANEL_OPEN_MODAL);
        if (accepted != 0) request->target = controlInteger(dialog.numberField, CONTROL_NUMBER);
    }
    services->destroyPanel(panel);
    return accepted;
}

void clampTargetCount(PanelControl *control, void *userData)
{
    const CountDialogState *dialog = static_cast<const CountDialogState *>(userData);
    int32_t value = controlInteger(control, CONTROL_NUMBER);
    if (value < 1) value = 1;
    if (value > dialog->upperBound) value = dialog->upperBound;
    setControlInteger(control, CONTROL_NUMBER, value);
}

void onPanelOpen(PanelHandle panel, void *userData)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    setPanelInteger(services, panel, PANEL_X, dialogOf(userData)->centreX);
}

int32_t onPanelKey(PanelHandle panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    if (key == keyEnter || key == keyLetterD) {
        services->closePanel(panel);
        return 1;
    }
    if (key == keyTab) {
        setControlInteger(dialogOf(userData)->numberField, CONTROL_TAB_STATE, 0);
        return 1;
    }
    return 0;
}

void desktopCentre(CountDialogState *state)
{
    PlatformRect rect = {};
    GetClientRect(GetDesktopWindow(), &rect);
    int32_t width = static_cast<int32_t>(rect.right);
    int32_t height = static_cast<int32_t>(rect.bottom);
    state->centreX = (width - centreWidth) >> 1;
    state->centreY = (height - centreHeight) >> 1;
}
