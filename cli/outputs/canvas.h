// What a picture is drawn on: shapes, marks and text, written as PNG
// (raster_canvas.h: the text and the PNG by cairo on Linux, by GDI+ on
// Windows) or as SVG (written here, so that every polygon keeps its index as
// its id and every text stays text).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

struct Style {
    std::optional<Rgb> fill;
    double fillOpacity = 1;
    std::optional<Rgb> stroke;
    double strokeWidth = 1;
    bool dashed = false;
    friend bool operator==(const Style &, const Style &) = default;
};

struct Point2 {
    double x, y;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    // Shapes of a group come together (an SVG <g> with this id).
    virtual void beginGroup(const std::string &id) = 0;
    virtual void endGroup() = 0;
    // A polygon (closed) or a line through the points. id and kind name it
    // in SVG ("polygon-7", "face selected"); either may be empty.
    virtual void shape(const std::vector<Point2> &points, bool closed, const Style &style, const std::string &id,
                       const std::string &kind) = 0;
    virtual void circle(Point2 centre, double radius, const Style &style, const std::string &kind) = 0;
    virtual void text(Point2 baseline, const std::string &text, double size, Rgb color) = 0;
    // Writes the picture whole or not at all; throws files::Error when the
    // file cannot be written, std::runtime_error when the picture cannot be made.
    virtual void save(const std::string &path) = 0;
};

// width x height, white.
std::unique_ptr<Canvas> makePngCanvas(int width, int height);
std::unique_ptr<Canvas> makeSvgCanvas(int width, int height);

// The width of a text as the canvases draw it (sans-serif of that size).
double textWidth(const std::string &text, double size);

// Gives back what measuring and drawing text left in cairo's and
// fontconfig's caches (on Windows: shuts GDI+ down); called once when the
// picture is done.
void releaseTextCaches();

}  // namespace cli
