#include "cli/picture.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {
namespace {

constexpr double canvasWidth = 800, minimumHeight = 240, maximumHeight = 800;
constexpr double margin = 30, captionHeight = 36;

bool endsWith(const std::string &text, const std::string &suffix)
{
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A point as seen: u to the right, v up, depth growing away from the eye.
struct Seen { double u, v, depth; };

Seen project(const std::array<float, 3> &p, View view)
{
    switch (view) {
    case View::Front: return {p[0], p[1], p[2]};
    case View::Top: return {p[0], p[2], -double(p[1])};
    case View::Side: return {p[2], p[1], -double(p[0])};
    }
    return {p[0], p[1], p[2]};
}

void setColor(cairo_t *cr, const uint8_t (&rgb)[3])
{
    cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
}

// Maps the seen plane onto the canvas, keeping proportions.
struct Frame {
    double scale = 1, offsetU = 0, offsetV = 0;
    double height = minimumHeight;  // of the canvas
    double x(double u) const { return margin + (u - offsetU) * scale; }
    double y(double v) const { return captionHeight + margin + (offsetV - v) * scale; }
};

// The canvas is as tall as the drawing needs at full width, within limits.
Frame fit(const std::vector<Seen> &seen, const std::vector<bool> &used)
{
    double lowU = std::numeric_limits<double>::max(), highU = -lowU, lowV = lowU, highV = -lowU;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (!used[i]) continue;
        lowU = std::min(lowU, seen[i].u), highU = std::max(highU, seen[i].u);
        lowV = std::min(lowV, seen[i].v), highV = std::max(highV, seen[i].v);
    }
    Frame frame;
    if (lowU > highU) return frame;
    double spanU = std::max(highU - lowU, 1e-9), spanV = std::max(highV - lowV, 1e-9);
    double width = canvasWidth - 2 * margin;
    frame.height = std::clamp(width * spanV / spanU + captionHeight + 2 * margin, minimumHeight, maximumHeight);
    double height = frame.height - captionHeight - 2 * margin;
    frame.scale = std::min(width / spanU, height / spanV);
    // Centre the drawing in the free space.
    frame.offsetU = lowU - (width / frame.scale - (highU - lowU)) / 2;
    frame.offsetV = highV + (height / frame.scale - (highV - lowV)) / 2;
    return frame;
}

class Painter {
public:
    explicit Painter(const PictureInput &input) : in_(input), mesh_(*input.mesh) { seeAll(); }

    double height() const { return frame_.height; }

    void paint(cairo_t *cr)
    {
        cr_ = cr;
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        fillPolygons();
        outlineBefore();
        markEdges();
        markPoints();
        writeCaption();
    }

private:
    cairo_t *cr_ = nullptr;
    const PictureInput &in_;
    const meshio::Mesh &mesh_;
    std::vector<Seen> seen_;
    std::vector<bool> inLayer_;
    std::vector<uint32_t> polygons_;  // of the layer, back to front
    Frame frame_;
    bool outlines_ = true;  // polygons big enough on the canvas to outline

    bool pointInLayer(uint32_t point) const
    {
        return (point < mesh_.pointLayers.size() ? mesh_.pointLayers[point] : 0) == in_.layer;
    }

    void seeAll()
    {
        seen_.reserve(mesh_.points.size());
        inLayer_.assign(mesh_.points.size(), false);
        for (size_t i = 0; i < mesh_.points.size(); ++i) {
            seen_.push_back(project(mesh_.points[i], in_.view));
            inLayer_[i] = pointInLayer(static_cast<uint32_t>(i));
        }
        std::vector<double> depth;
        for (uint32_t i = 0; i < mesh_.polygons.size(); ++i) {
            const meshio::Polygon &polygon = mesh_.polygons[i];
            if (polygon.layer != in_.layer || polygon.vertexCount == 0) continue;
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
        frame_ = fit(seen_, inLayer_);
        double area = (canvasWidth - 2 * margin) * (frame_.height - captionHeight - 2 * margin);
        outlines_ = double(polygons_.size()) * 64 < area;  // about 8 x 8 pixels each, or more
    }

    // Adds the polygon to the current path as a sub-path of its own.
    void appendPolygon(const meshio::Polygon &polygon)
    {
        cairo_new_sub_path(cr_);
        for (uint32_t v : mesh_.verticesOf(polygon)) cairo_line_to(cr_, frame_.x(seen_[v].u), frame_.y(seen_[v].v));
        if (polygon.vertexCount > 2) cairo_close_path(cr_);
        if (polygon.vertexCount == 1) cairo_rel_line_to(cr_, 0, 0);
    }

    void tracePolygon(const meshio::Polygon &polygon)
    {
        cairo_new_path(cr_);
        appendPolygon(polygon);
    }

    static bool contains(const std::vector<uint32_t> &sorted, uint32_t value)
    {
        return std::binary_search(sorted.begin(), sorted.end(), value);
    }

    enum class Fill : uint8_t { Face, Patch, Selected, Line, LineSelected };

    Fill fillOf(uint32_t i) const
    {
        const meshio::Polygon &polygon = mesh_.polygons[i];
        bool selected = contains(in_.after->polygons, i);
        if (polygon.vertexCount <= 2) return selected ? Fill::LineSelected : Fill::Line;
        if (selected) return Fill::Selected;
        return polygon.type == meshio::patchType ? Fill::Patch : Fill::Face;
    }

    void setFill(Fill fill)
    {
        switch (fill) {
        case Fill::Face: cairo_set_source_rgb(cr_, 0.84, 0.84, 0.84); break;
        case Fill::Patch: cairo_set_source_rgb(cr_, 0.76, 0.80, 0.86); break;
        case Fill::Selected:
        case Fill::LineSelected: setColor(cr_, PictureColors::highlight); break;
        case Fill::Line: setOutline(); break;
        }
    }

    void setOutline() { cairo_set_source_rgb(cr_, 0.30, 0.30, 0.34); }

    // Back to front, each polygon filled and outlined. When the polygons are
    // too small on the canvas for outlines to show anything but grey, runs of
    // polygons of one colour are filled together, without outlines: that
    // keeps a picture of a million polygons to a moment.
    void fillPolygons()
    {
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        for (size_t k = 0; k < polygons_.size();) {
            Fill fill = fillOf(polygons_[k]);
            cairo_new_path(cr_);
            size_t end = k;
            do {
                appendPolygon(mesh_.polygons[polygons_[end]]);
                ++end;
            } while (!outlines_ && end < polygons_.size() && fillOf(polygons_[end]) == fill);
            setFill(fill);
            if (fill == Fill::Line || fill == Fill::LineSelected) {
                // One or two vertices: a dot or a line.
                cairo_set_line_width(cr_, 4);
                cairo_stroke(cr_);
            } else if (outlines_) {
                cairo_fill_preserve(cr_);
                setOutline();
                cairo_set_line_width(cr_, 1);
                cairo_stroke(cr_);
            } else {
                cairo_fill(cr_);
            }
            k = end;
        }
    }

    // Polygons too small for outlines get a veil of the same colour instead.
    void outlineBefore()
    {
        const uint8_t (&rgb)[3] = PictureColors::before;
        auto drawn = [&](uint32_t i) { return i < mesh_.polygons.size() && mesh_.polygons[i].layer == in_.layer; };
        if (outlines_) {
            setColor(cr_, rgb);
            cairo_set_line_width(cr_, 3);
            for (uint32_t i : in_.before->polygons) {
                if (!drawn(i)) continue;
                tracePolygon(mesh_.polygons[i]);
                cairo_stroke(cr_);
            }
            return;
        }
        cairo_new_path(cr_);
        for (uint32_t i : in_.before->polygons)
            if (drawn(i)) appendPolygon(mesh_.polygons[i]);
        cairo_set_source_rgba(cr_, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 0.45);
        cairo_fill(cr_);
    }

    void edgePath(std::pair<uint32_t, uint32_t> edge)
    {
        const Seen &a = seen_[edge.first], &b = seen_[edge.second];
        cairo_move_to(cr_, frame_.x(a.u), frame_.y(a.v));
        cairo_line_to(cr_, frame_.x(b.u), frame_.y(b.v));
    }

    bool edgeInLayer(std::pair<uint32_t, uint32_t> edge) const
    {
        return edge.first < seen_.size() && edge.second < seen_.size() && inLayer_[edge.first] &&
               inLayer_[edge.second];
    }

    void markEdges()
    {
        setColor(cr_, PictureColors::marks);
        const double dash[] = {6, 4};
        cairo_set_dash(cr_, dash, 2, 0);
        cairo_set_line_width(cr_, 1.5);
        for (auto edge : in_.before->edges)
            if (edgeInLayer(edge)) edgePath(edge);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_set_line_width(cr_, 4);
        for (auto edge : in_.after->edges)
            if (edgeInLayer(edge)) edgePath(edge);
        cairo_stroke(cr_);
    }

    void markPoints()
    {
        setColor(cr_, PictureColors::marks);
        cairo_set_line_width(cr_, 1.5);
        for (uint32_t p : in_.before->points) {
            if (p >= seen_.size() || !inLayer_[p]) continue;
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, frame_.x(seen_[p].u), frame_.y(seen_[p].v), 6, 0, 2 * M_PI);
        }
        cairo_stroke(cr_);
        for (uint32_t p : in_.after->points) {
            if (p >= seen_.size() || !inLayer_[p]) continue;
            cairo_new_sub_path(cr_);
            cairo_arc(cr_, frame_.x(seen_[p].u), frame_.y(seen_[p].v), 4, 0, 2 * M_PI);
        }
        cairo_fill(cr_);
    }

    void writeCaption()
    {
        cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, 14);
        cairo_set_source_rgb(cr_, 0.15, 0.15, 0.15);
        cairo_move_to(cr_, margin / 2, 22);
        std::string legend = outlines_ ? ": filled = selected after, outlined = selected before"
                                       : ": orange = selected after, blue veil = selected before";
        cairo_show_text(cr_, (in_.caption + legend).c_str());
    }
};

}  // namespace

bool isPictureFile(const std::string &path) { return endsWith(path, ".png") || endsWith(path, ".svg"); }

void drawPicture(const PictureInput &input, const std::string &path)
{
    bool svg = endsWith(path, ".svg");
    Painter painter(input);
    double canvasHeight = std::round(painter.height());
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        svg ? cairo_svg_surface_create(path.c_str(), canvasWidth, canvasHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(canvasWidth), int(canvasHeight)),
        &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    painter.paint(cr.get());
    cr.reset();
    cairo_surface_flush(surface.get());
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS && !svg) status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status == CAIRO_STATUS_SUCCESS && svg) {
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    surface.reset();
    // The caption's font left caches in cairo and fontconfig; the picture is
    // drawn once per run, so give them back now rather than leave them to exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(path + ": cannot write the picture (" + cairo_status_to_string(status) + ")");
}

}  // namespace cli
