// A picture of the mesh that shows what the commands changed, as PNG or
// SVG: an orthographic view of the layers drawn (the foreground), polygons
// filled back to front, those selected after the run in a strong highlight
// on top, those selected before outlined (veiled when too small to
// outline), selected points and edges marked before and after, a cross on
// the repeated vertex of every irregular polygon; a caption above, and a
// legend below of the marks the picture uses.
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

// Writes PNG or SVG by the extension of path (.png, .svg), whole or not at
// all. Throws files::Error when the file cannot be written, and
// std::runtime_error when the picture cannot be drawn.
void drawPicture(const PictureInput &input, const std::string &path);

enum class PictureFormat { Png, Svg };

// The picture format a file name asks for, by its extension in any case
// (.png, .svg); nullopt for a name drawPicture cannot write.
std::optional<PictureFormat> pictureFormatOfPath(const std::string &path);

}  // namespace cli
