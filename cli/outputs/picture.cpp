#include "cli/outputs/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "cli/outputs/canvas.h"
#include "files/paths.h"

namespace cli {
namespace {

constexpr double canvasWidth = 800, minimumDrawing = 160, maximumDrawing = 720;
constexpr double margin = 30, textSize = 14, lineHeight = 18, legendRow = 22;
constexpr size_t captionLines = 4;

constexpr Rgb faceGrey{214, 214, 214}, patchBlue{194, 204, 219}, textGrey{38, 38, 38};
constexpr Rgb outlineGrey{PictureColors::outline[0], PictureColors::outline[1], PictureColors::outline[2]};
constexpr Rgb highlight{PictureColors::highlight[0], PictureColors::highlight[1], PictureColors::highlight[2]};
constexpr Rgb beforeBlue{PictureColors::before[0], PictureColors::before[1], PictureColors::before[2]};
constexpr Rgb marks{PictureColors::marks[0], PictureColors::marks[1], PictureColors::marks[2]};
constexpr Rgb repeatRed{170, 0, 0};

// A point as seen: u to the right, v up, depth growing away from the eye.
struct Seen {
    double u, v, depth;
};

// Twice the polygon's area as vector (Newell's normal): its length is twice
// the area, its component along an axis twice the area seen along it.
std::array<double, 3> doubleAreaVector(const meshio::Mesh &mesh, const meshio::Polygon &polygon)
{
    std::array<double, 3> n{};
    std::span<const uint32_t> vertices = mesh.verticesOf(polygon);
    for (size_t k = 0; k < vertices.size(); ++k) {
        const auto &a = mesh.points[vertices[k]], &b = mesh.points[vertices[(k + 1) % vertices.size()]];
        n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    return n;
}

// The axis a view looks along: front z, top y, side x.
size_t viewAxis(View view) { return view == View::Front ? 2 : view == View::Top ? 1 : 0; }

Seen project(const std::array<float, 3> &p, View view)
{
    switch (view) {
    case View::Front: return {p[0], p[1], p[2]};
    case View::Top: return {p[0], p[2], -double(p[1])};
    case View::Side: return {p[2], p[1], -double(p[0])};
    }
    return {p[0], p[1], p[2]};
}

// The caption's words in at most captionLines lines no wider than width; a
// word wider than a line (a long file name) is cut where it must be, and a
// caption that needs more lines ends in an ellipsis.
std::vector<std::string> wrapText(const std::string &text, double width)
{
    // No character is narrower than a few pixels nor longer than four bytes:
    // a longer text cannot fit, and need not be measured.
    const size_t mostBytes = static_cast<size_t>(width) * 4 / 3;
    auto fits = [&](const std::string &candidate) {
        return candidate.size() <= mostBytes && textWidth(candidate, textSize) <= width;
    };
    std::vector<std::string> lines;
    std::string line;
    // Ends the line; false when the lines are all used.
    auto endLine = [&] {
        lines.push_back(line);
        line.clear();
        return lines.size() < captionLines;
    };
    bool full = false;
    for (size_t start = 0; !full && start <= text.size();) {
        size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = line.empty() ? word : line + ' ' + word;
        if (fits(candidate)) {
            line = candidate;
        } else if (!line.empty() && !endLine()) {
            full = true;
        } else {
            for (size_t i = 0; i < word.size() && !full;) {
                // Whole UTF-8 characters only.
                size_t next = i + 1;
                while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) ++next;
                if (!line.empty() && !fits(line + word.substr(i, next - i)) && !endLine()) {
                    full = true;
                    break;
                }
                line += word.substr(i, next - i);
                i = next;
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!full) {
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    std::string &last = lines.back();
    while (!last.empty() && !fits(last + "\u2026")) {
        size_t cut = last.size() - 1;  // the last character's first byte
        while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
        last.erase(cut);
    }
    last += "\u2026";
    return lines;
}

// One entry of the legend: how its mark is drawn and what it means.
enum class Mark : uint8_t {
    Face,
    Patch,
    After,
    EdgeOn,
    Before,
    Veil,
    PointAfter,
    PointBefore,
    EdgeAfter,
    EdgeBefore,
    Repeat
};

constexpr std::array<uint8_t, 3> rgb(Rgb color) { return {color.r, color.g, color.b}; }

// In the order of Mark.
constexpr LegendMark legend[] = {
    {"face", "face", rgb(faceGrey)},
    {"patch", "subpatch", rgb(patchBlue)},
    {"after", "selected after the run", rgb(highlight)},
    {"edge-on", "selected, seen edge-on", rgb(highlight)},
    {"before", "selected before the run", rgb(beforeBlue)},
    {"veil", "selected before the run (veil)", rgb(beforeBlue)},
    {"point-after", "point selected after", rgb(marks)},
    {"point-before", "point selected before", rgb(marks)},
    {"edge-after", "edge selected after", rgb(marks)},
    {"edge-before", "edge selected before", rgb(marks)},
    {"repeat", "vertex repeated in an irregular polygon", rgb(repeatRed)},
};
static_assert(std::size(legend) == size_t(Mark::Repeat) + 1, "one legend entry per mark");

const char *markText(Mark mark) { return legend[static_cast<size_t>(mark)].text; }

Style fillStyle(Rgb fill, bool outlined)
{
    Style style;
    style.fill = fill;
    if (outlined) style.stroke = outlineGrey;
    return style;
}

Style strokeStyle(Rgb stroke, double width, bool dashed = false)
{
    Style style;
    style.stroke = stroke;
    style.strokeWidth = width;
    style.dashed = dashed;
    return style;
}

class Painter {
public:
    explicit Painter(const PictureInput &input) : in_(input), mesh_(*input.mesh)
    {
        seeAll();
        captionLines_ = wrapText(in_.caption, canvasWidth - 2 * margin);
        chooseMarks();
        layOut();
    }

    int width() const { return static_cast<int>(canvasWidth); }
    int height() const { return static_cast<int>(std::round(height_)); }

    void paint(Canvas &canvas)
    {
        canvas_ = &canvas;
        drawPolygons(false);
        drawPolygons(true);
        drawBefore();
        drawEdges();
        drawRepeats();
        drawEdgeOn();
        drawPoints();
        drawCaption();
        drawLegend();
    }

private:
    const PictureInput &in_;
    const meshio::Mesh &mesh_;
    Canvas *canvas_ = nullptr;
    std::vector<Seen> seen_;
    std::vector<bool> layersDrawn_;  // by index into mesh_.layers
    std::vector<bool> pointDrawn_;
    std::vector<uint32_t> polygons_;  // of the layers drawn, back to front
    std::vector<std::string> captionLines_;
    std::vector<Mark> legend_;
    std::vector<size_t> legendRows_;  // index of the first entry of each row
    bool outlines_ = true;            // polygons big enough on the canvas to outline
    double scale_ = 1, offsetU_ = 0, offsetV_ = 0, top_ = 0, drawingHeight_ = minimumDrawing, height_ = 0;

    bool layerDrawn(uint32_t layer) const { return layer < layersDrawn_.size() && layersDrawn_[layer]; }

    static bool contains(const std::vector<uint32_t> &sorted, uint32_t value)
    {
        return std::binary_search(sorted.begin(), sorted.end(), value);
    }

    bool polygonDrawn(uint32_t i) const { return i < mesh_.polygons.size() && layerDrawn(mesh_.polygons[i].layer); }

    void seeAll()
    {
        layersDrawn_.assign(mesh_.layers.size(), false);
        for (uint32_t layer : in_.layers)
            if (layer < layersDrawn_.size()) layersDrawn_[layer] = true;
        seen_.reserve(mesh_.points.size());
        pointDrawn_.assign(mesh_.points.size(), false);
        for (size_t i = 0; i < mesh_.points.size(); ++i) {
            seen_.push_back(project(mesh_.points[i], in_.view));
            pointDrawn_[i] = layerDrawn(i < mesh_.pointLayers.size() ? mesh_.pointLayers[i] : 0);
        }
        std::vector<double> depth;
        for (uint32_t i = 0; i < mesh_.polygons.size(); ++i) {
            const meshio::Polygon &polygon = mesh_.polygons[i];
            if (!layerDrawn(polygon.layer) || polygon.vertexCount == 0) continue;
            double sum = 0;
            for (uint32_t v : mesh_.verticesOf(polygon)) sum += seen_[v].depth;
            polygons_.push_back(i);
            depth.push_back(sum / double(polygon.vertexCount));
        }
        std::vector<size_t> order(polygons_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return depth[a] > depth[b]; });
        std::vector<uint32_t> sorted;
        sorted.reserve(order.size());
        for (size_t k : order) sorted.push_back(polygons_[k]);
        polygons_ = std::move(sorted);
    }

    // Some polygon of that type is drawn in its own colour (not selected).
    bool anyUnselected(bool patch) const
    {
        return std::any_of(polygons_.begin(), polygons_.end(), [&](uint32_t i) {
            return (mesh_.polygons[i].type == meshio::patchType) == patch && !contains(in_.after->polygons, i);
        });
    }

    template <typename T, typename Drawn>
    static bool anyOf(const std::vector<T> &items, Drawn drawn)
    {
        return std::any_of(items.begin(), items.end(), drawn);
    }

    bool edgeDrawn(std::pair<uint32_t, uint32_t> edge) const
    {
        return edge.first < seen_.size() && edge.second < seen_.size() && pointDrawn_[edge.first] &&
               pointDrawn_[edge.second];
    }

    bool pointShown(uint32_t p) const { return p < seen_.size() && pointDrawn_[p]; }

    // The marks this picture uses, in the legend's order.
    void chooseMarks()
    {
        auto polygon = [&](uint32_t i) { return polygonDrawn(i); };
        auto point = [&](uint32_t p) { return pointShown(p); };
        auto edge = [&](std::pair<uint32_t, uint32_t> e) { return edgeDrawn(e); };
        if (anyUnselected(false)) legend_.push_back(Mark::Face);
        if (anyUnselected(true)) legend_.push_back(Mark::Patch);
        if (anyOf(in_.after->polygons, polygon)) legend_.push_back(Mark::After);
        if (anyOf(in_.after->polygons, [&](uint32_t i) { return polygonDrawn(i) && edgeOn(i); }))
            legend_.push_back(Mark::EdgeOn);
        if (anyOf(in_.before->polygons, polygon)) legend_.push_back(Mark::Before);
        if (anyOf(in_.after->points, point)) legend_.push_back(Mark::PointAfter);
        if (anyOf(in_.before->points, point)) legend_.push_back(Mark::PointBefore);
        if (anyOf(in_.after->edges, edge)) legend_.push_back(Mark::EdgeAfter);
        if (anyOf(in_.before->edges, edge)) legend_.push_back(Mark::EdgeBefore);
        if (std::any_of(polygons_.begin(), polygons_.end(), [&](uint32_t i) { return !repeatedVertices(i).empty(); }))
            legend_.push_back(Mark::Repeat);
    }

    static constexpr double swatch = 22, swatchGap = 6, entryGap = 18;

    double entryWidth(Mark mark) const
    {
        return swatch + swatchGap + textWidth(markText(mark), textSize - 2) + entryGap;
    }

    // Caption on top, then the drawing as tall as it needs at full width
    // (within limits), then the legend in rows.
    void layOut()
    {
        double x = 0, available = canvasWidth - 2 * margin;
        for (size_t i = 0; i < legend_.size(); ++i) {
            double w = entryWidth(legend_[i]);
            if (i == 0 || x + w > available) {
                legendRows_.push_back(i);
                x = 0;
            }
            x += w;
        }
        double lowU = std::numeric_limits<double>::max(), highU = -lowU, lowV = lowU, highV = -lowU;
        for (size_t i = 0; i < seen_.size(); ++i) {
            if (!pointDrawn_[i]) continue;
            lowU = std::min(lowU, seen_[i].u), highU = std::max(highU, seen_[i].u);
            lowV = std::min(lowV, seen_[i].v), highV = std::max(highV, seen_[i].v);
        }
        top_ = margin / 2 + double(captionLines_.size()) * lineHeight + margin / 2;
        if (lowU <= highU) {
            double spanU = std::max(highU - lowU, 1e-9), spanV = std::max(highV - lowV, 1e-9);
            drawingHeight_ = std::clamp(available * spanV / spanU, minimumDrawing, maximumDrawing);
            scale_ = std::min(available / spanU, drawingHeight_ / spanV);
            // Centre the drawing in its space.
            offsetU_ = lowU - (available / scale_ - (highU - lowU)) / 2;
            offsetV_ = highV + (drawingHeight_ / scale_ - (highV - lowV)) / 2;
        }
        height_ = top_ + drawingHeight_ + margin + double(legendRows_.size()) * legendRow + margin / 2;
        outlines_ = double(polygons_.size()) * 64 < available * drawingHeight_;  // about 8 x 8 pixels each, or more
        if (!outlines_) std::replace(legend_.begin(), legend_.end(), Mark::Before, Mark::Veil);
    }

    Point2 at(uint32_t point) const
    {
        return {margin + (seen_[point].u - offsetU_) * scale_, top_ + (offsetV_ - seen_[point].v) * scale_};
    }

    std::vector<Point2> outline(const meshio::Polygon &polygon) const
    {
        std::vector<Point2> points;
        points.reserve(polygon.vertexCount);
        for (uint32_t v : mesh_.verticesOf(polygon)) points.push_back(at(v));
        return points;
    }

    // The vertices named more than once in a polygon of more than three
    // vertices (what makes it irregular), each once.
    std::vector<uint32_t> repeatedVertices(uint32_t i) const
    {
        std::span<const uint32_t> vertices = mesh_.verticesOf(mesh_.polygons[i]);
        std::vector<uint32_t> repeated;
        if (vertices.size() <= 3) return repeated;
        std::vector<uint32_t> sorted(vertices.begin(), vertices.end());
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 1; k < sorted.size(); ++k)
            if (sorted[k] == sorted[k - 1] && (repeated.empty() || repeated.back() != sorted[k]))
                repeated.push_back(sorted[k]);
        return repeated;
    }

    // Unselected polygons first, back to front; then the selected ones, back
    // to front, on top of them, so that no polygon in front hides them.
    void drawPolygons(bool selected)
    {
        canvas_->beginGroup(selected ? "selected-polygons" : "polygons");
        for (uint32_t i : polygons_) {
            if (contains(in_.after->polygons, i) != selected) continue;
            const meshio::Polygon &polygon = mesh_.polygons[i];
            bool patch = polygon.type == meshio::patchType;
            std::string kind = std::string(patch ? "patch" : "face") + (selected ? " selected" : "");
            std::string id = "polygon-" + std::to_string(i);
            if (polygon.vertexCount <= 2) {
                // One or two vertices: a dot or a line.
                canvas_->shape(outline(polygon), false, strokeStyle(selected ? highlight : outlineGrey, 4), id, kind);
                continue;
            }
            Rgb fill = selected ? highlight : patch ? patchBlue : faceGrey;
            Style style = fillStyle(fill, outlines_);
            // Too small to outline, a selected polygon still shows: its edge is drawn in its fill.
            if (selected && !outlines_) style.stroke = highlight, style.strokeWidth = 1.5;
            canvas_->shape(outline(polygon), true, style, id, kind);
        }
        canvas_->endGroup();
    }

    // Outlined when the polygons are big enough; else a veil of the colour.
    void drawBefore()
    {
        canvas_->beginGroup("selected-before");
        Style style = strokeStyle(beforeBlue, 3);
        if (!outlines_) {
            style = Style{};
            style.fill = beforeBlue;
            style.fillOpacity = 0.45;
        }
        for (uint32_t i : in_.before->polygons)
            if (polygonDrawn(i)) canvas_->shape(outline(mesh_.polygons[i]), true, style, "", "before");
        canvas_->endGroup();
    }

    void drawEdges()
    {
        canvas_->beginGroup("edges");
        for (auto edge : in_.before->edges)
            if (edgeDrawn(edge))
                canvas_->shape({at(edge.first), at(edge.second)}, false, strokeStyle(marks, 1.5, true), "",
                               "edge before");
        for (auto edge : in_.after->edges)
            if (edgeDrawn(edge))
                canvas_->shape({at(edge.first), at(edge.second)}, false, strokeStyle(marks, 4), "", "edge selected");
        canvas_->endGroup();
    }

    void drawCross(Point2 c, double size, const std::string &kind)
    {
        Style style = strokeStyle(repeatRed, size / 2);
        canvas_->shape({{c.x - size, c.y - size}, {c.x + size, c.y + size}}, false, style, "", kind);
        canvas_->shape({{c.x - size, c.y + size}, {c.x + size, c.y - size}}, false, style, "", kind);
    }

    // A polygon with an area that the view sees as (almost) none: a line.
    bool edgeOn(uint32_t i) const
    {
        const meshio::Polygon &polygon = mesh_.polygons[i];
        if (polygon.vertexCount < 3) return false;
        std::array<double, 3> n = doubleAreaVector(mesh_, polygon);
        double whole = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return whole > 0 && std::abs(n[viewAxis(in_.view)]) <= edgeOnShare * whole;
    }
    static constexpr double edgeOnShare = 0.02;

    Point2 centre(const meshio::Polygon &polygon) const
    {
        Point2 sum{0, 0};
        for (uint32_t v : mesh_.verticesOf(polygon)) sum.x += at(v).x, sum.y += at(v).y;
        return {sum.x / polygon.vertexCount, sum.y / polygon.vertexCount};
    }

    // A ring around each selected polygon seen edge-on, which its fill
    // alone would leave a thin line or nothing.
    void drawEdgeOn()
    {
        canvas_->beginGroup("edge-on");
        for (uint32_t i : in_.after->polygons)
            if (polygonDrawn(i) && edgeOn(i))
                canvas_->circle(centre(mesh_.polygons[i]), 10, strokeStyle(highlight, 3),
                                "edge-on of-polygon-" + std::to_string(i));
        canvas_->endGroup();
    }

    // The vertices a polygon names more than once, of any size.
    bool namesAVertexTwice(uint32_t i) const
    {
        std::span<const uint32_t> vertices = mesh_.verticesOf(mesh_.polygons[i]);
        std::vector<uint32_t> sorted(vertices.begin(), vertices.end());
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }

    // Labels on at most this many polygons, of at most so many vertices:
    // past them they would hide the mesh.
    static constexpr size_t mostLabels = 16;
    static constexpr uint32_t longestLabelled = 12;

    // Where the polygons are few and large enough, on every polygon that
    // names a vertex twice its vertex list, and its points' numbers, so that
    // a folded quad, which looks like a triangle, and a triangle left alone
    // are told apart; then a red cross on the repeated vertex of each
    // irregular polygon.
    void drawRepeats()
    {
        canvas_->beginGroup("repeated-vertices");
        std::vector<uint32_t> labelled;
        for (uint32_t i : polygons_)
            if (outlines_ && mesh_.polygons[i].vertexCount <= longestLabelled && namesAVertexTwice(i))
                labelled.push_back(i);
        if (labelled.size() <= mostLabels) {
            std::sort(labelled.begin(), labelled.end());
            std::vector<uint32_t> points;
            for (uint32_t i : labelled)
                for (uint32_t v : mesh_.verticesOf(mesh_.polygons[i])) points.push_back(v);
            std::sort(points.begin(), points.end());
            points.erase(std::unique(points.begin(), points.end()), points.end());
            for (uint32_t v : points) label(std::to_string(v), {at(v).x + 4, at(v).y - 6}, textGrey);
            for (uint32_t i : labelled) drawVertexList(i);
        }
        for (uint32_t i : polygons_)
            for (uint32_t v : repeatedVertices(i))
                drawCross(at(v), outlines_ ? 5 : 2.5, "repeated-vertex of-polygon-" + std::to_string(i));
        canvas_->endGroup();
    }

    // A small text on a pale ground, so that lines under it do not cross it.
    void label(const std::string &text, Point2 start, Rgb colour)
    {
        const double size = textSize - 2, width = textWidth(text, size);
        double x = std::clamp(start.x, margin / 4, canvasWidth - margin / 4 - width);
        Style ground;
        ground.fill = Rgb{255, 255, 255};
        ground.fillOpacity = 0.8;
        canvas_->shape({{x - 2, start.y - size},
                        {x + width + 2, start.y - size},
                        {x + width + 2, start.y + 4},
                        {x - 2, start.y + 4}},
                       true, ground, "", "label");
        canvas_->text({x, start.y}, text, size, colour);
    }

    // "polygon 6: 8 9 9 13" at the polygon's middle: its points in order,
    // the repeated one twice.
    void drawVertexList(uint32_t i)
    {
        const meshio::Polygon &polygon = mesh_.polygons[i];
        std::string text = "polygon " + std::to_string(i) + ":";
        for (uint32_t v : mesh_.verticesOf(polygon)) text.append(" ").append(std::to_string(v));
        if (polygon.vertexCount <= 3) text += " (3 vertices: not irregular)";
        // Below the middle of a polygon seen as a line, on it otherwise.
        Point2 c = centre(polygon);
        std::array<double, 3> n = doubleAreaVector(mesh_, polygon);
        double below = edgeOn(i) || std::abs(n[viewAxis(in_.view)]) < 1e-12 ? 18 : 4;
        label(text, {c.x - textWidth(text, textSize - 2) / 2, c.y + below}, repeatRed);
    }

    void drawPoints()
    {
        canvas_->beginGroup("points");
        for (uint32_t p : in_.before->points)
            if (pointShown(p)) canvas_->circle(at(p), 6, strokeStyle(marks, 1.5), "point before");
        Style dot;
        dot.fill = marks;
        for (uint32_t p : in_.after->points)
            if (pointShown(p)) canvas_->circle(at(p), 4, dot, "point selected");
        canvas_->endGroup();
    }

    void drawCaption()
    {
        canvas_->beginGroup("caption");
        double y = margin / 2 + textSize;
        for (const std::string &line : captionLines_) {
            canvas_->text({margin, y}, line, textSize, textGrey);
            y += lineHeight;
        }
        canvas_->endGroup();
    }

    void drawSwatch(Mark mark, Point2 corner)
    {
        double x = corner.x, y = corner.y, w = swatch, h = 14;
        std::vector<Point2> box = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        Point2 middle{x + w / 2, y + h / 2};
        switch (mark) {
        case Mark::Face: canvas_->shape(box, true, fillStyle(faceGrey, true), "", "legend"); break;
        case Mark::Patch: canvas_->shape(box, true, fillStyle(patchBlue, true), "", "legend"); break;
        case Mark::After: canvas_->shape(box, true, fillStyle(highlight, true), "", "legend"); break;
        case Mark::EdgeOn: canvas_->circle(middle, 7, strokeStyle(highlight, 3), "legend"); break;
        case Mark::Before:
            canvas_->shape(box, true, fillStyle(faceGrey, false), "", "legend");
            canvas_->shape(box, true, strokeStyle(beforeBlue, 3), "", "legend");
            break;
        case Mark::Veil: {
            Style veil;
            veil.fill = beforeBlue;
            veil.fillOpacity = 0.45;
            canvas_->shape(box, true, veil, "", "legend");
            break;
        }
        case Mark::PointAfter: {
            Style dot;
            dot.fill = marks;
            canvas_->circle(middle, 4, dot, "legend");
            break;
        }
        case Mark::PointBefore: canvas_->circle(middle, 6, strokeStyle(marks, 1.5), "legend"); break;
        case Mark::EdgeAfter:
            canvas_->shape({{x, middle.y}, {x + w, middle.y}}, false, strokeStyle(marks, 4), "", "legend");
            break;
        case Mark::EdgeBefore:
            canvas_->shape({{x, middle.y}, {x + w, middle.y}}, false, strokeStyle(marks, 1.5, true), "", "legend");
            break;
        case Mark::Repeat: drawCross(middle, 5, "legend"); break;
        }
    }

    void drawLegend()
    {
        canvas_->beginGroup("legend");
        double y = top_ + drawingHeight_ + margin;
        for (size_t row = 0; row < legendRows_.size(); ++row) {
            size_t end = row + 1 < legendRows_.size() ? legendRows_[row + 1] : legend_.size();
            double x = margin;
            for (size_t i = legendRows_[row]; i < end; ++i) {
                drawSwatch(legend_[i], {x, y});
                canvas_->text({x + swatch + swatchGap, y + 12}, markText(legend_[i]), textSize - 2, textGrey);
                x += entryWidth(legend_[i]);
            }
            y += legendRow;
        }
        canvas_->endGroup();
    }
};

}  // namespace

View viewShowing(const meshio::Mesh &mesh, const std::vector<uint32_t> &layers, const meshio::Selection &after)
{
    std::vector<bool> drawn(mesh.layers.size(), false);
    for (uint32_t layer : layers)
        if (layer < drawn.size()) drawn[layer] = true;
    std::array<double, 3> seen{};  // twice the area seen along x, y, z
    for (uint32_t i : after.polygons) {
        if (i >= mesh.polygons.size() || mesh.polygons[i].layer >= drawn.size() || !drawn[mesh.polygons[i].layer])
            continue;
        std::array<double, 3> n = doubleAreaVector(mesh, mesh.polygons[i]);
        for (size_t k = 0; k < 3; ++k) seen[k] += std::abs(n[k]);
    }
    View best = View::Front;
    for (View view : {View::Top, View::Side})
        if (seen[viewAxis(view)] > seen[viewAxis(best)]) best = view;
    return best;
}

std::span<const LegendMark> legendMarks() { return legend; }

std::optional<PictureFormat> pictureFormatOfPath(const std::string &path)
{
    std::string extension = files::lowerExtension(path);
    if (extension == ".png") return PictureFormat::Png;
    if (extension == ".svg") return PictureFormat::Svg;
    return std::nullopt;
}

void drawPicture(const PictureInput &input, const std::string &path)
{
    struct Release {
        ~Release() { releaseTextCaches(); }
    } release;  // the font caches go back once the picture is done, also on failure
    Painter painter(input);
    std::unique_ptr<Canvas> canvas = pictureFormatOfPath(path) == PictureFormat::Svg
                                         ? makeSvgCanvas(painter.width(), painter.height())
                                         : makePngCanvas(painter.width(), painter.height());
    painter.paint(*canvas);
    canvas->save(path);
}

}  // namespace cli
