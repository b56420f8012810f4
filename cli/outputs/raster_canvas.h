// The PNG canvases' common part: shapes, lines and marks are covered by
// Coverage and blended here into pixels of 32 bits, 0x00RRGGBB (the layout
// of cairo's RGB24 and of GDI+'s 32bppRGB alike); a back end of the system's
// draws the text and writes the PNG. Whatever comes one after another in the
// same colour is covered together, so that a mesh of a million tiny polygons
// draws in a moment; a change of colour blends what came before, which keeps
// the order of drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/outputs/canvas.h"
#include "cli/outputs/coverage.h"

namespace cli {

class RasterCanvas : public Canvas {
public:
    RasterCanvas(int width, int height);

    void beginGroup(const std::string &) override {}
    void endGroup() override { blend(); }
    void shape(const std::vector<Point2> &points, bool closed, const Style &style, const std::string &id,
               const std::string &kind) override;
    void circle(Point2 centre, double radius, const Style &style, const std::string &kind) override;
    void text(Point2 baseline, const std::string &text, double size, Rgb color) override;
    void save(const std::string &path) override;

protected:
    // The pixels, row after row, stride bytes apart (null when there are none).
    virtual uint32_t *pixels() = 0;
    virtual int stride() const = 0;
    // Before and after the pixels are the canvas's own, between two texts.
    virtual void takePixels() {}
    virtual void givePixels() {}
    virtual void drawText(Point2 baseline, const std::string &text, double size, Rgb color) = 0;
    // The PNG of the pixels; throws std::runtime_error naming path when it cannot be made.
    virtual std::string encodePng(const std::string &path) = 0;

private:
    struct Paint {
        Rgb color;
        double opacity;
        friend bool operator==(const Paint &, const Paint &) = default;
    };

    Coverage coverage_;
    std::optional<Paint> pending_;  // the paint of what is covered and not yet blended

    void use(Paint paint);
    void blend();
};

}  // namespace cli
