// "LWPanelServices": panels with number fields and text lines, shown to a
// scripted user or a live one. openPanel plays the next queued DialogScript,
// or else the steps the live user gives: the open handler first, then each
// step, calling the module's handlers as a real panel would, and records
// what the dialog showed and how it ended.
#include <cstring>
#include <optional>

#include "sim/host_impl.h"

namespace sim {

namespace {

// The panel behind a handle, or null after recording why it is unusable.
PanelRecord *panelFor(Host::Impl *host, PanelHandle handle, const char *operation)
{
    for (const auto &panel : host->panels) {
        if (reinterpret_cast<PanelHandle>(panel.get()) != handle) continue;
        if (panel->destroyed) {
            host->breach(Rule::PanelLife, std::string(operation) + ": panel used after destroyPanel");
            return nullptr;
        }
        return panel.get();
    }
    host->breach(Rule::PanelLife, std::string(operation) + ": not a panel of this activation");
    return nullptr;
}

ControlRecord *controlFor(Host::Impl *host, PanelControl *control, const char *operation)
{
    for (const auto &panel : host->panels) {
        for (const auto &record : panel->controls) {
            if (&record->record != control) continue;
            if (panel->destroyed) {
                host->breach(Rule::PanelLife, std::string(operation) + ": control used after destroyPanel");
                return nullptr;
            }
            return record.get();
        }
    }
    host->breach(Rule::PanelLife, std::string(operation) + ": not a control of this activation");
    return nullptr;
}

DialogRecord *dialogOf(Host::Impl *host, const PanelRecord &panel)
{
    return panel.dialog < host->dialogs.size() ? &host->dialogs[panel.dialog] : nullptr;
}

void note(Host::Impl *host, const PanelRecord &panel, std::string event)
{
    if (DialogRecord *dialog = dialogOf(host, panel)) dialog->events.push_back(std::move(event));
}

// The number field a user types into: the panel's first "NumControl".
ControlRecord *numberField(PanelRecord &panel)
{
    for (const auto &control : panel.controls)
        if (control->type == "NumControl") return control.get();
    return nullptr;
}

PanelHandle createPanel(const char *title, void *reserved) noexcept
{
    return guarded<PanelHandle>("createPanel", nullptr, [&]() -> PanelHandle {
        Host::Impl *host = servingHost("createPanel");
        if (host == nullptr) return nullptr;
        host->trace.push_back("createPanel");
        if (title == nullptr) host->breach(Rule::Argument, "createPanel: null title");
        if (reserved != nullptr) host->breach(Rule::ExpectedCall, "createPanel: reserved argument not null");
        auto panel = std::make_unique<PanelRecord>();
        panel->host = host;
        panel->dialog = host->dialogs.size();
        DialogRecord dialog;
        dialog.title = title != nullptr ? title : "";
        host->dialogs.push_back(std::move(dialog));
        auto handle = reinterpret_cast<PanelHandle>(panel.get());
        host->panels.push_back(std::move(panel));
        return handle;
    });
}

void destroyPanel(PanelHandle handle) noexcept
{
    guarded<int>("destroyPanel", 0, [&] {
        Host::Impl *host = servingHost("destroyPanel");
        if (host == nullptr) return 0;
        host->trace.push_back("destroyPanel");
        PanelRecord *panel = panelFor(host, handle, "destroyPanel");
        if (panel == nullptr) return 0;
        if (panel->open) host->breach(Rule::PanelLife, "destroyPanel: panel is open");
        panel->destroyed = true;
        return 0;
    });
}

void closePanel(PanelHandle handle) noexcept
{
    guarded<int>("closePanel", 0, [&] {
        Host::Impl *host = servingHost("closePanel");
        if (host == nullptr) return 0;
        host->trace.push_back("closePanel");
        PanelRecord *panel = panelFor(host, handle, "closePanel");
        if (panel == nullptr) return 0;
        note(host, *panel, "closePanel");
        if (!panel->open) {
            host->breach(Rule::PanelLife, "closePanel: panel is not open");
            return 0;
        }
        panel->closeRequested = true;
        return 0;
    });
}

// Plays the steps of a script on the open panel, calling the module's
// handlers as a real panel would; the result openPanel gives when a step
// ended the dialog (OK, Cancel, or the module closing the panel), else nullopt.
std::optional<int32_t> playSteps(Host::Impl *host, PanelRecord &panel, PanelHandle handle, const DialogScript &script)
{
    ControlRecord *field = numberField(panel);
    for (const DialogStep &step : script) {
        switch (step.action) {
        case DialogStep::Action::Type:
        case DialogStep::Action::TypeSilently: {
            bool silent = step.action == DialogStep::Action::TypeSilently;
            note(host, panel, std::string(silent ? "type silently " : "type ") + std::to_string(step.value));
            if (field == nullptr) {
                host->breach(Rule::ExpectedCall, "openPanel: the script types into a panel without a number field");
                break;
            }
            field->value = step.value;
            if (!silent && field->eventHandler != nullptr) {
                note(host, panel, "call eventHandler " + std::to_string(field->index));
                field->eventHandler(&field->record, field->userData);
            }
            break;
        }
        case DialogStep::Action::Key: {
            note(host, panel, "key " + std::to_string(step.value));
            if (panel.keyHandler != nullptr) {
                int32_t handled = panel.keyHandler(handle, panel.userData, static_cast<uint16_t>(step.value));
                note(host, panel, "call keyHandler " + std::to_string(step.value) + " = " + std::to_string(handled));
            }
            break;
        }
        case DialogStep::Action::Accept: note(host, panel, "accept"); return 1;
        case DialogStep::Action::Cancel: note(host, panel, "cancel"); return 0;
        }
        if (panel.closeRequested) return 1;
    }
    return std::nullopt;
}

// What the live user sees of the open panel.
OpenDialog openDialogOf(Host::Impl *host, PanelRecord &panel)
{
    static const DialogRecord none;
    const DialogRecord *shown = dialogOf(host, panel);
    ControlRecord *field = numberField(panel);
    return OpenDialog{shown != nullptr ? *shown : none,
                      field != nullptr ? std::optional<int32_t>(field->value) : std::nullopt};
}

int32_t openPanel(PanelHandle handle, int32_t flags) noexcept
{
    return guarded<int32_t>("openPanel", 0, [&]() -> int32_t {
        Host::Impl *host = servingHost("openPanel");
        if (host == nullptr) return 0;
        host->trace.push_back("openPanel");
        PanelRecord *panel = panelFor(host, handle, "openPanel");
        if (panel == nullptr) return 0;
        if (host->openSession != nullptr) host->breach(Rule::PanelInSession, "openPanel: an edit session is open");
        if (flags != PANEL_OPEN_MODAL) host->breach(Rule::ExpectedCall, "openPanel: flags " + std::to_string(flags));
        if (panel->open) {
            host->breach(Rule::PanelLife, "openPanel: panel is already open");
            return 0;
        }
        std::optional<DialogScript> queued;
        if (!host->scripts.empty()) {
            queued = std::move(host->scripts.front());
            host->scripts.pop_front();
        }
        ControlRecord *field = numberField(*panel);
        if (DialogRecord *dialog = dialogOf(host, *panel)) dialog->initial = field ? field->value : 0;
        panel->open = true;
        panel->closeRequested = false;
        note(host, *panel, "open");

        std::optional<int32_t> result;
        if (panel->openHandler != nullptr) {
            note(host, *panel, "call openHandler");
            panel->openHandler(handle, panel->userData);
        }
        if (panel->closeRequested) result = 1;
        if (!result && queued) {
            result = playSteps(host, *panel, handle, *queued);
        } else if (!result && host->answerer) {
            // The live user answers until a step ends the dialog, or gives no step.
            while (!result) {
                DialogScript steps = host->answerer(openDialogOf(host, *panel));
                if (steps.empty()) break;
                result = playSteps(host, *panel, handle, steps);
            }
        }
        if (!result) {
            note(host, *panel, "script ended: cancel");
            result = 0;
        }
        if (DialogRecord *dialog = dialogOf(host, *panel)) {
            dialog->answered = field ? field->value : 0;
            dialog->accepted = *result != 0;
        }
        panel->open = false;
        return *result;
    });
}

void setPanelAttribute(PanelHandle handle, int32_t code, void *value) noexcept
{
    guarded<int>("setPanelAttribute", 0, [&] {
        Host::Impl *host = servingHost("setPanelAttribute");
        if (host == nullptr) return 0;
        host->count(ElementCall::SetPanelAttribute);
        PanelRecord *panel = panelFor(host, handle, "setPanelAttribute");
        if (panel == nullptr) return 0;
        DialogRecord *dialog = dialogOf(host, *panel);
        static const char *const placeNames[] = {"x", "y", "width", "height"};
        switch (code) {
        case PANEL_X:
        case PANEL_Y:
        case PANEL_WIDTH:
        case PANEL_HEIGHT: {
            if (value == nullptr) {
                host->breach(Rule::Argument, "setPanelAttribute: null address for attribute " + std::to_string(code));
                return 0;
            }
            int32_t number;
            std::memcpy(&number, value, sizeof number);
            note(host, *panel, std::string("panel ") + placeNames[code] + " " + std::to_string(number));
            if (dialog != nullptr) {
                int32_t *fields[] = {&dialog->x, &dialog->y, &dialog->width, &dialog->height};
                *fields[code] = number;
            }
            return 0;
        }
        case PANEL_OPEN_HANDLER:
            panel->openHandler = reinterpret_cast<PanelOpenHandler>(value);
            note(host, *panel, "panel openHandler");
            return 0;
        case PANEL_USER_DATA:
            panel->userData = value;
            note(host, *panel, "panel userData");
            return 0;
        case PANEL_KEY_HANDLER:
            panel->keyHandler = reinterpret_cast<PanelKeyHandler>(value);
            note(host, *panel, "panel keyHandler");
            return 0;
        default: note(host, *panel, "panel attribute " + std::to_string(code)); return 0;
        }
    });
}

void getControlAttribute(PanelControl *control, int32_t code, ControlValue *value) noexcept
{
    guarded<int>("getControlAttribute", 0, [&] {
        Host::Impl *host = servingHost("getControlAttribute");
        if (host == nullptr) return 0;
        host->count(ElementCall::GetControlAttribute);
        ControlRecord *record = controlFor(host, control, "getControlAttribute");
        if (record == nullptr) return 0;
        if (value == nullptr) {
            host->breach(Rule::Argument, "getControlAttribute: null value record");
            return 0;
        }
        if (value->type != CONTROL_VALUE_INTEGER)
            host->breach(Rule::ExpectedCall, "getControlAttribute: value type " + std::to_string(value->type));
        value->type = CONTROL_VALUE_INTEGER;
        switch (code) {
        case CONTROL_X: value->integer = record->x; break;
        case CONTROL_Y: value->integer = record->y; break;
        case CONTROL_NUMBER: value->integer = record->value; break;
        case CONTROL_EVENT_HANDLER: value->pointer = reinterpret_cast<void *>(record->eventHandler); break;
        case CONTROL_USER_DATA: value->pointer = record->userData; break;
        case CONTROL_TAB_STATE: value->integer = record->tabState; break;
        default: value->integer = 0; break;
        }
        return 0;
    });
}

void setControlAttribute(PanelControl *control, int32_t code, ControlValue *value) noexcept
{
    guarded<int>("setControlAttribute", 0, [&] {
        Host::Impl *host = servingHost("setControlAttribute");
        if (host == nullptr) return 0;
        host->count(ElementCall::SetControlAttribute);
        ControlRecord *record = controlFor(host, control, "setControlAttribute");
        if (record == nullptr) return 0;
        if (value == nullptr) {
            host->breach(Rule::Argument, "setControlAttribute: null value record");
            return 0;
        }
        if (value->type != CONTROL_VALUE_INTEGER)
            host->breach(Rule::ExpectedCall, "setControlAttribute: value type " + std::to_string(value->type));
        std::string prefix = "control " + std::to_string(record->index) + " ";
        PanelRecord &panel = *record->panel;
        switch (code) {
        case CONTROL_X:
            record->x = value->integer;
            note(host, panel, prefix + "x " + std::to_string(value->integer));
            break;
        case CONTROL_Y:
            record->y = value->integer;
            note(host, panel, prefix + "y " + std::to_string(value->integer));
            break;
        case CONTROL_NUMBER:
            record->value = value->integer;
            note(host, panel, prefix + "value " + std::to_string(value->integer));
            break;
        case CONTROL_EVENT_HANDLER:
            record->eventHandler = reinterpret_cast<ControlEventHandler>(value->pointer);
            note(host, panel, prefix + "eventHandler");
            break;
        case CONTROL_USER_DATA:
            record->userData = value->pointer;
            note(host, panel, prefix + "userData");
            break;
        case CONTROL_TAB_STATE:
            record->tabState = value->integer;
            note(host, panel, prefix + "tab " + std::to_string(value->integer));
            break;
        default: note(host, panel, prefix + "attribute " + std::to_string(code)); break;
        }
        return 0;
    });
}

PanelControl *addPanelControl(PanelHandle handle, const char *typeName, ControlDescription *description,
                              const char *label) noexcept
{
    return guarded<PanelControl *>("addPanelControl", nullptr, [&]() -> PanelControl * {
        Host::Impl *host = servingHost("addPanelControl");
        if (host == nullptr) return nullptr;
        host->trace.push_back("addPanelControl " + std::string(typeName != nullptr ? typeName : "(null)"));
        PanelRecord *panel = panelFor(host, handle, "addPanelControl");
        if (panel == nullptr) return nullptr;
        if (typeName == nullptr) {
            host->breach(Rule::Argument, "addPanelControl: null control type");
            return nullptr;
        }
        std::string type = typeName;
        // Control types this host draws no differently from a blank control
        // are the host's to have; only the module's own two are checked.
        const bool others = host->checks == Checks::HostRules;
        int32_t wanted = type == "NumControl" ? CONTROL_DESC_NUMBER : type == "TextControl" ? CONTROL_DESC_TEXT : -1;
        if (wanted < 0) {
            host->breach(Rule::ExpectedCall, "addPanelControl: unknown control type \"" + type + "\"");
            if (!others) return nullptr;
        } else if (description == nullptr || description->type != wanted) {
            host->breach(Rule::ExpectedCall,
                         "addPanelControl: " + type + " needs a description of type " + std::to_string(wanted));
            if (!others) return nullptr;
            wanted = -1;
        }
        std::vector<std::string> lines;
        if (wanted == CONTROL_DESC_TEXT) {
            if (description->textLines == nullptr) {
                host->breach(Rule::Argument, "addPanelControl: TextControl without a text-line list");
                return nullptr;
            }
            for (const char *const *line = description->textLines; *line != nullptr; ++line) lines.emplace_back(*line);
        }
        auto control = std::make_unique<ControlRecord>();
        fillNotServed(control->record);
        control->record.hostData = control.get();
        control->record.getControlAttribute = getControlAttribute;
        control->record.setControlAttribute = setControlAttribute;
        control->panel = panel;
        control->index = panel->controls.size();
        control->type = type;
        if (DialogRecord *dialog = dialogOf(host, *panel)) {
            dialog->controlTypes.push_back(type);
            dialog->controlLabels.push_back(label != nullptr ? label : "");
            if (wanted == CONTROL_DESC_TEXT) dialog->textLines.push_back(std::move(lines));
        }
        PanelControl *result = &control->record;
        panel->controls.push_back(std::move(control));
        return result;
    });
}

}  // namespace

void installPanelServices(PanelServices &services)
{
    fillNotServed(services);
    services.createPanel = createPanel;
    services.destroyPanel = destroyPanel;
    services.openPanel = openPanel;
    services.closePanel = closePanel;
    services.setPanelAttribute = setPanelAttribute;
    services.addPanelControl = addPanelControl;
    services.drawFunctions = nullptr;  // the host's drawing table; this host draws nothing
    services.userData = nullptr;
    services.globalLookup = nullptr;
}

}  // namespace sim
