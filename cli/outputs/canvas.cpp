#include "cli/outputs/canvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "cli/outputs/coverage.h"
#include "files/output_file.h"

namespace cli {
namespace {

const char *const fontFamily = "sans-serif";

void setSource(cairo_t *cr, Rgb c, double alpha = 1)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void selectFont(cairo_t *cr, double size)
{
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// PNG. Shapes, lines and marks are covered by Coverage and blended into
// cairo's pixels here, text is cairo's. Whatever comes one after another in
// the same colour is covered together, so that a mesh of a million tiny
// polygons draws in a moment; a change of colour blends what came before,
// which keeps the order of drawing.
class CairoCanvas final : public Canvas {
public:
    CairoCanvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)),
          coverage_(width, height)
    {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_surface_flush(surface_);
    }
    ~CairoCanvas() override
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    CairoCanvas(const CairoCanvas &) = delete;
    CairoCanvas &operator=(const CairoCanvas &) = delete;

    void beginGroup(const std::string &) override {}
    void endGroup() override { blend(); }

    void shape(const std::vector<Point2> &points, bool closed, const Style &style, const std::string &,
               const std::string &) override
    {
        if (points.empty()) return;
        if (style.fill) {
            use({*style.fill, style.fillOpacity});
            coverage_.addOutline(points);
        }
        if (style.stroke) {
            use({*style.stroke, 1});
            coverage_.addLine(points, closed, style.strokeWidth, style.dashed);
        }
    }

    void circle(Point2 centre, double radius, const Style &style, const std::string &) override
    {
        if (style.fill) {
            use({*style.fill, style.fillOpacity});
            coverage_.addDisc(centre, radius);
        }
        if (style.stroke) {
            use({*style.stroke, 1});
            coverage_.addRing(centre, radius, style.strokeWidth);
        }
    }

    void text(Point2 baseline, const std::string &text, double size, Rgb color) override
    {
        blend();
        cairo_surface_mark_dirty(surface_);
        selectFont(cr_, size);
        setSource(cr_, color);
        cairo_move_to(cr_, baseline.x, baseline.y);
        cairo_show_text(cr_, text.c_str());
        cairo_new_path(cr_);
        cairo_surface_flush(surface_);
    }

    void save(const std::string &path) override
    {
        blend();
        cairo_surface_mark_dirty(surface_);
        std::string png;
        cairo_status_t status = cairo_surface_status(surface_);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface_, appendBytes, &png);
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(path + ": cannot draw the picture (" + cairo_status_to_string(status) + ")");
        files::writeWholeFile(path, png);
    }

private:
    struct Paint {
        Rgb color;
        double opacity;
        friend bool operator==(const Paint &, const Paint &) = default;
    };

    cairo_surface_t *surface_;
    cairo_t *cr_;
    Coverage coverage_;
    std::optional<Paint> pending_;  // the paint of what is covered and not yet blended

    void use(Paint paint)
    {
        if (pending_ != paint) blend();
        pending_ = paint;
    }

    // Blends the pending paint into the pixels by the share of each that is
    // covered. Cairo's pixels are ours between a text and the next: cairo is
    // told when it draws again (mark dirty) and has drawn (flush).
    void blend()
    {
        if (!pending_) return;
        Paint paint = *pending_;
        pending_.reset();
        unsigned char *data = cairo_image_surface_get_data(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        coverage_.take([&](int x, int y, double share) {
            auto alpha = static_cast<uint32_t>(std::lround(share * paint.opacity * 255));
            if (alpha == 0 || data == nullptr) return;
            auto *pixel = reinterpret_cast<uint32_t *>(data + static_cast<ptrdiff_t>(y) * stride) + x;
            auto mix = [&](uint32_t old, uint8_t wanted) { return (wanted * alpha + old * (255 - alpha) + 127) / 255; };
            uint32_t r = mix(*pixel >> 16 & 0xFF, paint.color.r), g = mix(*pixel >> 8 & 0xFF, paint.color.g),
                     b = mix(*pixel & 0xFF, paint.color.b);
            *pixel = r << 16 | g << 8 | b;
        });
    }
};

std::string hex(Rgb c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string styleAttributes(const Style &style)
{
    std::string out = " fill=\"" + (style.fill ? hex(*style.fill) : std::string("none")) + "\"";
    if (style.fill && style.fillOpacity < 1) out += " fill-opacity=\"" + number(style.fillOpacity) + "\"";
    if (style.stroke) {
        out += " stroke=\"" + hex(*style.stroke) + "\" stroke-width=\"" + number(style.strokeWidth) +
               "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
        if (style.dashed) out += " stroke-dasharray=\"6 4\"";
    }
    return out;
}

class SvgCanvas final : public Canvas {
public:
    SvgCanvas(int width, int height)
    {
        std::string w = std::to_string(width), h = std::to_string(height);
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out_.append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"").append(w).append("\" height=\"").append(h);
        out_.append("\" viewBox=\"0 0 ").append(w).append(" ").append(h).append("\">\n");
        out_.append("<rect width=\"").append(w).append("\" height=\"").append(h).append("\" fill=\"#ffffff\"/>\n");
    }

    void beginGroup(const std::string &id) override { out_ += "<g id=\"" + escaped(id) + "\">\n"; }
    void endGroup() override { out_ += "</g>\n"; }

    void shape(const std::vector<Point2> &points, bool closed, const Style &style, const std::string &id,
               const std::string &kind) override
    {
        if (points.empty()) return;
        out_ += closed ? "<polygon" : "<polyline";
        if (!id.empty()) out_ += " id=\"" + escaped(id) + "\"";
        if (!kind.empty()) out_ += " class=\"" + escaped(kind) + "\"";
        out_ += " points=\"";
        for (size_t i = 0; i < points.size(); ++i) appendPoint(points[i], i > 0);
        // A polyline of one point draws nothing; a second point on it makes a dot of its stroke.
        if (points.size() == 1) appendPoint(points[0], true);
        out_ += '"';
        out_ += styleAttributes(style);
        out_ += "/>\n";
    }

    void circle(Point2 centre, double radius, const Style &style, const std::string &kind) override
    {
        out_ += "<circle";
        if (!kind.empty()) out_ += " class=\"" + escaped(kind) + "\"";
        out_.append(" cx=\"").append(number(centre.x)).append("\" cy=\"").append(number(centre.y));
        out_.append("\" r=\"").append(number(radius)).append("\"").append(styleAttributes(style)).append("/>\n");
    }

    void text(Point2 baseline, const std::string &text, double size, Rgb color) override
    {
        out_ += "<text x=\"" + number(baseline.x) + "\" y=\"" + number(baseline.y) + "\" font-family=\"" + fontFamily +
                "\" font-size=\"" + number(size) + "\" fill=\"" + hex(color) + "\">" + escaped(text) + "</text>\n";
    }

    void save(const std::string &path) override
    {
        out_ += "</svg>\n";
        files::writeWholeFile(path, out_);
    }

private:
    std::string out_;

    void appendPoint(Point2 p, bool separated)
    {
        if (separated) out_ += ' ';
        out_ += number(p.x);
        out_ += ',';
        out_ += number(p.y);
    }
};

}  // namespace

std::unique_ptr<Canvas> makePngCanvas(int width, int height) { return std::make_unique<CairoCanvas>(width, height); }
std::unique_ptr<Canvas> makeSvgCanvas(int width, int height) { return std::make_unique<SvgCanvas>(width, height); }

double textWidth(const std::string &text, double size)
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *cr = cairo_create(surface);
    selectFont(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents.x_advance;
}

void releaseTextCaches()
{
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace cli
