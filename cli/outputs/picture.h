// A picture of the mesh that shows what the commands changed, as PNG or
// SVG: an orthographic view of the layers drawn (the foreground), by default
// from where the polygons found show most, polygons filled back to front,
// those selected after the run in a strong highlight on top (ringed where
// the view sees them edge-on), those selected before outlined (veiled when
// too small to outline), selected points and edges marked before and after,
// a cross on the repeated vertex of every irregular polygon and, on a few
// large polygons that name a vertex twice, their vertex lists; a caption
// above, and a legend below of the marks the picture uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "meshio/mesh.h"

namespace cli {

// front: x right, y up, seen from -z. top: x right, z up, seen from +y.
// side: z right, y up, seen from +x.
enum class View : uint8_t { Front, Top, Side };

struct PictureColors {
    // 8-bit RGB, so that a reader of the PNG can look for them exactly.
    static constexpr uint8_t highlight[3] = {255, 140, 0};  // polygons selected after
    static constexpr uint8_t before[3] = {20, 90, 240};     // outline of polygons selected before
    static constexpr uint8_t marks[3] = {200, 0, 150};      // selected points and edges
    static constexpr uint8_t outline[3] = {77, 77, 87};     // the outline of every polygon
};

// One mark of the pictures' legend: its name for programs, what the legend
// says of it, and its colour (8-bit RGB).
struct LegendMark {
    const char *name;
    const char *text;
    std::array<uint8_t, 3> color;
};
// Every mark a picture may show, in the legend's order.
std::span<const LegendMark> legendMarks();

struct PictureInput {
    const meshio::Mesh *mesh = nullptr;
    std::vector<uint32_t> layers{0};  // indices into mesh->layers: the layers drawn
    const meshio::Selection *before = nullptr;
    const meshio::Selection *after = nullptr;
    View view = View::Front;
    std::string caption;  // text at the top, wrapped to the picture's width
};

// The view that shows what the commands found: the one in which the
// polygons selected after the run, of the layers drawn, cover the largest
// area (front, then top, then side where two are alike); front when none
// is selected.
View viewShowing(const meshio::Mesh &mesh, const std::vector<uint32_t> &layers, const meshio::Selection &after);

// Writes PNG or SVG by the extension of path (.png, .svg), whole or not at
// all. Throws files::Error when the file cannot be written, and
// std::runtime_error when the picture cannot be drawn.
void drawPicture(const PictureInput &input, const std::string &path);

enum class PictureFormat { Png, Svg };

// The picture format a file name asks for, by its extension in any case
// (.png, .svg); nullopt for a name drawPicture cannot write.
std::optional<PictureFormat> pictureFormatOfPath(const std::string &path);

}  // namespace cli
