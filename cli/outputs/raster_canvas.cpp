#include "cli/outputs/raster_canvas.h"

#include <cmath>

#include "files/output_file.h"

namespace cli {

RasterCanvas::RasterCanvas(int width, int height) : coverage_(width, height) {}

void RasterCanvas::shape(const std::vector<Point2> &points, bool closed, const Style &style, const std::string &,
                         const std::string &)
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

void RasterCanvas::circle(Point2 centre, double radius, const Style &style, const std::string &)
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

void RasterCanvas::text(Point2 baseline, const std::string &text, double size, Rgb color)
{
    blend();
    givePixels();
    drawText(baseline, text, size, color);
    takePixels();
}

void RasterCanvas::save(const std::string &path)
{
    blend();
    givePixels();
    files::writeWholeFile(path, encodePng(path));
}

void RasterCanvas::use(Paint paint)
{
    if (pending_ != paint) blend();
    pending_ = paint;
}

// Blends the pending paint into the pixels by the share of each that is covered.
void RasterCanvas::blend()
{
    if (!pending_) return;
    Paint paint = *pending_;
    pending_.reset();
    auto *data = reinterpret_cast<unsigned char *>(pixels());
    int rowBytes = stride();
    coverage_.take([&](int x, int y, double share) {
        auto alpha = static_cast<uint32_t>(std::lround(share * paint.opacity * 255));
        if (alpha == 0 || data == nullptr) return;
        auto *pixel = reinterpret_cast<uint32_t *>(data + static_cast<ptrdiff_t>(y) * rowBytes) + x;
        auto mix = [&](uint32_t old, uint8_t wanted) { return (wanted * alpha + old * (255 - alpha) + 127) / 255; };
        uint32_t r = mix(*pixel >> 16 & 0xFF, paint.color.r), g = mix(*pixel >> 8 & 0xFF, paint.color.g),
                 b = mix(*pixel & 0xFF, paint.color.b);
        *pixel = r << 16 | g << 8 | b;
    });
}

}  // namespace cli
