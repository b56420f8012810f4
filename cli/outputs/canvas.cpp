#include "cli/outputs/canvas.h"

#include <cstdio>

#include "files/output_file.h"

namespace cli {
namespace {

const char *const fontFamily = "sans-serif";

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

std::unique_ptr<Canvas> makeSvgCanvas(int width, int height) { return std::make_unique<SvgCanvas>(width, height); }

}  // namespace cli
