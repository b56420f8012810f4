#include "cli/outputs/dialog_picture.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "cli/outputs/canvas.h"
#include "cli/outputs/display_text.h"
#include "cli/outputs/picture.h"

namespace cli {
namespace {

// The panel's units are the host's pixels; the picture shows them at twice
// their size, so that its texts read as they do on the screen.
constexpr double zoom = 2, border = 12, titleBar = 26, buttonRow = 34, fontSize = 12;
constexpr Rgb frame{90, 90, 100}, titleBlue{52, 78, 120}, panelGrey{222, 222, 226}, white{255, 255, 255},
    ink{25, 25, 25}, fieldLine{130, 130, 140};

struct Control {
    std::string type, label;
    double x = 0, y = 0;
};

// "control 0 x 4": the places the module set, by the recorded events.
std::vector<Control> controlsOf(const sim::DialogRecord &dialog)
{
    std::vector<Control> controls(dialog.controlTypes.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i].type = dialog.controlTypes[i];
        if (i < dialog.controlLabels.size()) controls[i].label = decodeHostText(dialog.controlLabels[i]);
    }
    for (const std::string &event : dialog.events) {
        std::istringstream words(event);
        std::string control, axis;
        size_t index = 0;
        double value = 0;
        if (!(words >> control >> index >> axis >> value) || control != "control" || index >= controls.size()) continue;
        if (axis == "x") controls[index].x = value;
        if (axis == "y") controls[index].y = value;
    }
    return controls;
}

Style filled(Rgb fill, std::optional<Rgb> stroke = std::nullopt)
{
    Style style;
    style.fill = fill;
    style.stroke = stroke;
    return style;
}

std::vector<Point2> box(double x, double y, double w, double h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

}  // namespace

void drawDialogPicture(const sim::DialogRecord &dialog, const std::string &path)
{
    struct Release {
        ~Release() { releaseTextCaches(); }
    } release;
    const double panelWidth = std::max(dialog.width, 120) * zoom, panelHeight = std::max(dialog.height, 40) * zoom;
    const double width = panelWidth + 2 * border, height = titleBar + panelHeight + buttonRow + 2 * border;
    std::unique_ptr<Canvas> canvas = pictureFormatOfPath(path) == PictureFormat::Svg
                                         ? makeSvgCanvas(int(width), int(height))
                                         : makePngCanvas(int(width), int(height));
    canvas->beginGroup("window");
    canvas->shape(box(border, border, panelWidth, titleBar + panelHeight + buttonRow), true, filled(panelGrey, frame),
                  "", "window");
    canvas->shape(box(border, border, panelWidth, titleBar), true, filled(titleBlue), "", "title-bar");
    canvas->text({border + 10, border + 18}, decodeHostText(dialog.title), fontSize + 1, white);
    canvas->endGroup();

    const double left = border, top = border + titleBar;
    canvas->beginGroup("controls");
    for (const Control &control : controlsOf(dialog)) {
        double x = left + control.x * zoom + 8, baseline = top + control.y * zoom + 24;
        canvas->text({x, baseline}, control.label, fontSize, ink);
        if (control.type != "NumControl") continue;
        // The number field follows its label, showing the value it opened with.
        double fieldX = x + textWidth(control.label, fontSize) + 8;
        canvas->shape(box(fieldX, baseline - 16, 80, 22), true, filled(white, fieldLine), "", "number-field");
        canvas->text({fieldX + 6, baseline}, std::to_string(dialog.initial), fontSize, ink);
    }
    canvas->endGroup();

    canvas->beginGroup("buttons");
    double buttonTop = top + panelHeight + 4, right = border + panelWidth - 10;
    for (const char *button : {"Cancel", "OK"}) {
        double w = std::max(70.0, textWidth(button, fontSize) + 24);
        right -= w;
        canvas->shape(box(right, buttonTop, w, 24), true, filled(Rgb{240, 240, 242}, frame), "", "button");
        canvas->text({right + (w - textWidth(button, fontSize)) / 2, buttonTop + 17}, button, fontSize, ink);
        right -= 10;
    }
    canvas->endGroup();
    canvas->save(path);
}

}  // namespace cli
