// The PNG canvas of Linux: text drawn and measured by cairo (its fonts
// found by fontconfig), the PNG written by cairo.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <stdexcept>

#include "cli/outputs/canvas.h"
#include "cli/outputs/raster_canvas.h"

namespace cli {
namespace {

const char *const fontFamily = "sans-serif";

void setSource(cairo_t *cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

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

// Cairo's pixels are the canvas's between a text and the next: cairo is
// told when it draws again (mark dirty) and has drawn (flush).
class CairoCanvas final : public RasterCanvas {
public:
    CairoCanvas(int width, int height)
        : RasterCanvas(width, height), surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr_(cairo_create(surface_))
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

protected:
    uint32_t *pixels() override { return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface_)); }
    int stride() const override { return cairo_image_surface_get_stride(surface_); }
    void takePixels() override { cairo_surface_flush(surface_); }
    void givePixels() override { cairo_surface_mark_dirty(surface_); }

    void drawText(Point2 baseline, const std::string &text, double size, Rgb color) override
    {
        selectFont(cr_, size);
        setSource(cr_, color);
        cairo_move_to(cr_, baseline.x, baseline.y);
        cairo_show_text(cr_, text.c_str());
        cairo_new_path(cr_);
    }

    std::string encodePng(const std::string &path) override
    {
        std::string png;
        cairo_status_t status = cairo_surface_status(surface_);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(surface_, appendBytes, &png);
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error(path + ": cannot draw the picture (" + cairo_status_to_string(status) + ")");
        return png;
    }

private:
    cairo_surface_t *surface_;
    cairo_t *cr_;
};

}  // namespace

std::unique_ptr<Canvas> makePngCanvas(int width, int height) { return std::make_unique<CairoCanvas>(width, height); }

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
