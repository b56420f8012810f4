// The PNG canvas of Windows: text drawn and measured by GDI+, in the
// system's sans-serif face, and the PNG written by GDI+'s own encoder, over
// the very pixels the shapes are blended into. GDI+ is called through its
// flat interface, each object owned here and deleted with its owner.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "cli/outputs/canvas.h"
#include "cli/outputs/raster_canvas.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

namespace gdi = Gdiplus::DllExports;
using Gdiplus::GpStatus;

// GDI+, started when a picture first needs it and shut down once the
// picture is done (releaseTextCaches).
class GdiPlus {
public:
    static void start()
    {
        if (token_ != 0) return;
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) {
            token_ = 0;
            throw std::runtime_error("cannot start GDI+, which draws the pictures");
        }
    }
    static void stop()
    {
        if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
        token_ = 0;
    }

private:
    static inline ULONG_PTR token_ = 0;
};

template <typename Object, GpStatus (*remove)(Object *)>
struct Deleter {
    void operator()(Object *object) const { remove(object); }
};
template <typename Object, GpStatus (*remove)(Object *)>
using Owned = std::unique_ptr<Object, Deleter<Object, remove>>;

using FontFamily = Owned<Gdiplus::GpFontFamily, gdi::GdipDeleteFontFamily>;
using Font = Owned<Gdiplus::GpFont, gdi::GdipDeleteFont>;
using StringFormat = Owned<Gdiplus::GpStringFormat, gdi::GdipDeleteStringFormat>;
using Graphics = Owned<Gdiplus::GpGraphics, gdi::GdipDeleteGraphics>;
using Brush = Owned<Gdiplus::GpBrush, gdi::GdipDeleteBrush>;

GpStatus disposeImage(Gdiplus::GpBitmap *bitmap) { return gdi::GdipDisposeImage(bitmap); }
using Bitmap = Owned<Gdiplus::GpBitmap, disposeImage>;

// The system's sans-serif face; where it has none that GDI+ knows by that
// name (Wine without Microsoft's fonts), the first of a few that stand in
// for it.
FontFamily sansSerif()
{
    Gdiplus::GpFontFamily *family = nullptr;
    if (gdi::GdipGetGenericFontFamilySansSerif(&family) == Gdiplus::Ok && family != nullptr) {
        Gdiplus::GpFontFamily *copy = nullptr;
        if (gdi::GdipCloneFontFamily(family, &copy) == Gdiplus::Ok) return FontFamily(copy);
    }
    for (const wchar_t *name : {L"Segoe UI", L"Tahoma", L"Arial", L"Liberation Sans", L"DejaVu Sans"})
        if (gdi::GdipCreateFontFamilyFromName(name, nullptr, &family) == Gdiplus::Ok) return FontFamily(family);
    throw std::runtime_error("cannot draw text: the system has no sans-serif font");
}

// A font of that face, size pixels to the em, as cairo's font size is, and
// how far its baseline lies below the top of a text's box.
struct SansSerif {
    explicit SansSerif(double size) : family(sansSerif())
    {
        Gdiplus::GpFont *made = nullptr;
        if (gdi::GdipCreateFont(family.get(), static_cast<Gdiplus::REAL>(size), Gdiplus::FontStyleRegular,
                                Gdiplus::UnitPixel, &made) != Gdiplus::Ok)
            throw std::runtime_error("cannot draw text: GDI+ cannot make its font");
        font.reset(made);
        UINT16 ascent = 0, em = 0;
        gdi::GdipGetCellAscent(family.get(), Gdiplus::FontStyleRegular, &ascent);
        gdi::GdipGetEmHeight(family.get(), Gdiplus::FontStyleRegular, &em);
        baseline = em != 0 ? size * ascent / em : size * 0.9;
    }

    FontFamily family;
    Font font;
    double baseline = 0;
};

// Measured and drawn without the margins GDI+ adds by default, trailing
// blanks and all, as cairo measures and draws.
StringFormat typographic()
{
    Gdiplus::GpStringFormat *generic = nullptr, *format = nullptr;
    if (gdi::GdipStringFormatGetGenericTypographic(&generic) != Gdiplus::Ok ||
        gdi::GdipCloneStringFormat(generic, &format) != Gdiplus::Ok)
        throw std::runtime_error("cannot draw text: GDI+ has no typographic string format");
    INT flags = 0;
    gdi::GdipGetStringFormatFlags(format, &flags);
    gdi::GdipSetStringFormatFlags(format, flags | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                                              Gdiplus::StringFormatFlagsNoWrap);
    return StringFormat(format);
}

Graphics graphicsOn(Gdiplus::GpBitmap *bitmap)
{
    Gdiplus::GpGraphics *graphics = nullptr;
    if (gdi::GdipGetImageGraphicsContext(bitmap, &graphics) != Gdiplus::Ok)
        throw std::runtime_error("cannot draw text: GDI+ cannot draw on the picture");
    gdi::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);
    return Graphics(graphics);
}

bool pngEncoder(CLSID &encoder)
{
    UINT count = 0, bytes = 0;
    if (gdi::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<unsigned char> buffer(bytes);
    auto *codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    if (gdi::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring_view(codecs[i].MimeType) != L"image/png") continue;
        encoder = codecs[i].Clsid;
        return true;
    }
    return false;
}

// The bytes a stream in memory holds.
std::string streamBytes(IStream *stream)
{
    STATSTG status{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME))) return {};
    std::string bytes(static_cast<size_t>(status.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    ULONG got = 0;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got)))
        return {};
    bytes.resize(got);
    return bytes;
}

class GdiPlusCanvas final : public RasterCanvas {
public:
    GdiPlusCanvas(int width, int height)
        : RasterCanvas(width, height), width_(width),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0x00FFFFFF)
    {
        GdiPlus::start();
        Gdiplus::GpBitmap *bitmap = nullptr;
        if (gdi::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppRGB,
                                           reinterpret_cast<BYTE *>(pixels_.data()), &bitmap) != Gdiplus::Ok)
            throw std::runtime_error("cannot draw the picture: GDI+ cannot make a bitmap of " + std::to_string(width) +
                                     " x " + std::to_string(height));
        bitmap_.reset(bitmap);
    }

protected:
    uint32_t *pixels() override { return pixels_.data(); }
    int stride() const override { return width_ * 4; }

    void drawText(Point2 baseline, const std::string &text, double size, Rgb color) override
    {
        std::wstring wide = sysdeps::wideOf(text);
        if (wide.empty()) return;
        Graphics graphics = graphicsOn(bitmap_.get());
        SansSerif face(size);
        StringFormat format = typographic();
        Gdiplus::GpSolidFill *fill = nullptr;
        gdi::GdipCreateSolidFill(Gdiplus::Color::MakeARGB(255, color.r, color.g, color.b), &fill);
        Brush ink(fill);
        Gdiplus::RectF box(static_cast<Gdiplus::REAL>(baseline.x),
                           static_cast<Gdiplus::REAL>(baseline.y - face.baseline), 0, 0);
        gdi::GdipDrawString(graphics.get(), wide.c_str(), static_cast<INT>(wide.size()), face.font.get(), &box,
                            format.get(), ink.get());
    }

    std::string encodePng(const std::string &path) override
    {
        CLSID encoder{};
        if (!pngEncoder(encoder))
            throw std::runtime_error(path + ": cannot draw the picture (GDI+ has no PNG encoder)");
        IStream *stream = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
            throw std::runtime_error(path + ": cannot draw the picture (out of memory)");
        GpStatus status = gdi::GdipSaveImageToStream(bitmap_.get(), stream, &encoder, nullptr);
        std::string png = status == Gdiplus::Ok ? streamBytes(stream) : std::string();
        stream->Release();
        if (png.empty())
            throw std::runtime_error(path + ": cannot draw the picture (GDI+ status " + std::to_string(status) + ")");
        return png;
    }

private:
    int width_;
    std::vector<uint32_t> pixels_;
    Bitmap bitmap_;  // over pixels_
};

}  // namespace

std::unique_ptr<Canvas> makePngCanvas(int width, int height) { return std::make_unique<GdiPlusCanvas>(width, height); }

double textWidth(const std::string &text, double size)
{
    std::wstring wide = sysdeps::wideOf(text);
    if (wide.empty()) return 0;
    GdiPlus::start();
    Gdiplus::GpBitmap *one = nullptr;
    if (gdi::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppRGB, nullptr, &one) != Gdiplus::Ok)
        throw std::runtime_error("cannot measure text: GDI+ cannot make a bitmap");
    Bitmap bitmap(one);
    Graphics graphics = graphicsOn(bitmap.get());
    SansSerif face(size);
    StringFormat format = typographic();
    Gdiplus::RectF layout(0, 0, 0, 0), bounds;
    gdi::GdipMeasureString(graphics.get(), wide.c_str(), static_cast<INT>(wide.size()), face.font.get(), &layout,
                           format.get(), &bounds, nullptr, nullptr);
    return bounds.Width;
}

void releaseTextCaches() { GdiPlus::stop(); }

}  // namespace cli
