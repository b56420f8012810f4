// Inputs the readers accept but that are large or odd in one way (a polygon
// naming a few vertices over and over, one polygon of a million vertices, a
// star that crosses itself everywhere, thousands of layers, a million names,
// names of a million characters) are drawn, counted and reported like any
// other, and what is drawn is right: these tests say what must come out,
// not how soon.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_process.h"

namespace {

using clitest::runCli;
using nlohmann::json;

// The corners of a square, then a polygon that names them in the given
// order, repeated: an OBJ (indices from 1).
std::string repeatedCorners(const std::vector<int> &order, size_t times)
{
    std::ostringstream obj;
    obj << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf";
    for (size_t i = 0; i < times; ++i)
        for (int corner : order) obj << ' ' << corner + 1;
    obj << '\n';
    return obj.str();
}

// One polygon through n points on a circle, taken step at a time: step 1 a
// plain n-gon, a larger one a star whose every edge crosses many others.
std::string circlePolygon(size_t n, size_t step)
{
    std::ostringstream obj;
    obj.precision(9);
    for (size_t i = 0; i < n; ++i) {
        double angle = 2 * M_PI * double(i * step % n) / double(n);
        obj << "v " << std::cos(angle) << ' ' << std::sin(angle) << " 0\n";
    }
    obj << 'f';
    for (size_t i = 1; i <= n; ++i) obj << ' ' << i;
    obj << '\n';
    return obj.str();
}

struct Picture {
    int width = 0, height = 0;
    size_t highlighted = 0;  // pixels of the highlight's colour
    bool centreHighlighted = false;
};

// The PNG read back; the highlight is RGB 255 140 0, kept by cairo in a native-endian word.
Picture readPicture(const std::string &png)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    EXPECT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << png;
    Picture picture;
    picture.width = cairo_image_surface_get_width(image.get());
    picture.height = cairo_image_surface_get_height(image.get());
    int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char *data = cairo_image_surface_get_data(image.get());
    auto highlight = [&](int x, int y) {
        uint32_t pixel;
        std::memcpy(&pixel, data + y * stride + x * 4, 4);
        return (pixel & 0xFFFFFF) == 0xFF8C00;
    };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.highlighted += highlight(x, y);
    picture.centreHighlighted = highlight(picture.width / 2, picture.height / 2);
    return picture;
}

Picture drawn(const clitest::ScratchDir &dir, const std::string &name, const std::string &obj)
{
    std::string mesh = dir.write(name + ".obj", obj), png = dir.path(name + ".png");
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", "--picture", png});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return readPicture(png);
}

// The square's corners named in a few orders, each repeated 25,000 times,
// fill what the order fills once, to within the pixels along the fill's
// edge (covered 25,000 times over, they are full) and the crosses on the
// repeated corners.
TEST(DegenerateInput, PolygonRepeatingItsVerticesFillsWhatItFillsOnce)
{
    clitest::ScratchDir dir;
    struct Order {
        const char *name;
        std::vector<int> corners;
        bool fillsTheCentre;
    };
    const Order orders[] = {
        {"square", {0, 1, 2, 3}, true},
        {"bow", {0, 2, 1, 3}, false},             // two triangles meeting at the centre
        {"there_and_back", {0, 2, 0, 2}, false},  // no area at all
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        Picture once = drawn(dir, std::string(order.name) + "-once", repeatedCorners(order.corners, 1));
        Picture repeated = drawn(dir, order.name, repeatedCorners(order.corners, 25000));
        EXPECT_EQ(repeated.width, once.width);
        EXPECT_EQ(repeated.height, once.height);
        EXPECT_LE(std::max(repeated.highlighted, once.highlighted) - std::min(repeated.highlighted, once.highlighted),
                  4 * size_t(once.width));
        EXPECT_EQ(repeated.centreHighlighted, order.fillsTheCentre);
    }
}

// A star of 30,000 points winds round its centre; a circle of 400,000
// points covers most of the drawing.
TEST(DegenerateInput, HugePolygonsAreDrawn)
{
    clitest::ScratchDir dir;
    Picture star = drawn(dir, "star", circlePolygon(30000, 14001));
    EXPECT_TRUE(star.centreHighlighted);
    Picture circle = drawn(dir, "circle", circlePolygon(400000, 1));
    EXPECT_TRUE(circle.centreHighlighted);
    // Of the drawing's 720 x 720 pixels, the disc takes pi / 4.
    EXPECT_GT(circle.highlighted, size_t(720 * 720 * 0.75));

    clitest::Outcome info = runCli({"info", dir.path("circle.obj"), "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["edges"], 400000);
}

// 300,000 triangles over the same four points.
TEST(DegenerateInput, ManyPolygonsOnFewPointsAreDrawnAndCounted)
{
    clitest::ScratchDir dir;
    std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    for (int i = 0; i < 300000; ++i) obj += i % 2 ? "f 1 2 3\n" : "f 1 3 4\n";
    std::string mesh = dir.write("few.obj", obj), png = dir.path("few.png");
    clitest::Outcome run = runCli({"run", mesh, "TrovaFace", "--picture", png, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["selection"]["polygons"]["count"], 300000u);
    EXPECT_TRUE(readPicture(png).centreHighlighted);
    clitest::Outcome info = runCli({"info", mesh, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["edges"], 5);
}

// 100,000 surface names, and layer and surface names of a million
// characters: every report holds them all; a picture's caption stays a few
// lines, ending in an ellipsis.
TEST(DegenerateInput, ManyAndLongNamesAreReported)
{
    clitest::ScratchDir dir;
    const size_t names = 100000;
    std::ostringstream many;
    many << "{\"points\": [[0,0,0],[1,0,0],[1,1,0]], \"polygons\": [";
    for (size_t i = 0; i < names; ++i)
        many << (i ? "," : "") << "{\"vertices\": [0,1,2], \"surface\": \"s" << i << "\"}";
    many << "], \"selection\": {\"polygons\": [0, 1]}}";
    std::string manyMesh = dir.write("many.json", many.str());
    clitest::Outcome info = runCli({"info", manyMesh, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json::parse(info.out)["polygons_per_surface"].size(), names + 1);  // and the untagged
    clitest::Outcome run = runCli({"run", manyMesh, "TrovaSurf", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["runs"][0]["host_commands"].size(), 2u);

    const std::string longName(1000000, 'n');
    std::string longMesh =
        dir.write("long.json", "{\"layers\": [{\"number\": 0, \"name\": \"" + longName +
                                   "\"}, {\"number\": 1, \"name\": \"" + longName +
                                   "\"}], \"points\": [[0,0,0],[1,0,0],[1,1,0]], \"polygons\": [{\"vertices\": [0,1,2],"
                                   " \"surface\": \"" +
                                   longName + "\"}, {\"vertices\": [0,2,1]}], \"selection\": {\"polygons\": [0]}}");
    clitest::Outcome text = runCli({"info", longMesh});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\"" + longName + "\""), std::string::npos);
    std::string svg = dir.path("long.svg");
    // A host of build 2285 or lower takes the name as it stands, whatever its length.
    run = runCli({"run", longMesh, "TrovaSurf", "--host-build", "2000", "--layers", "all", "--picture", svg});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("host command: SEL_POLYGON \"SET\" \"SURFACE\" \"" + longName + "\""), std::string::npos);
    std::string picture = clitest::readFile(svg);
    size_t caption = picture.find("<g id=\"caption\">"), end = picture.find("</g>", caption);
    size_t lines = 0;
    for (size_t at = picture.find("<text", caption); at < end; at = picture.find("<text", at + 1)) ++lines;
    EXPECT_EQ(lines, 4u);
    EXPECT_NE(picture.rfind("\u2026</text>", end), std::string::npos);
}

// 60,000 layers, all in front: the report names every one, the picture's
// caption a few, and the picture is drawn.
TEST(DegenerateInput, ThousandsOfLayersAreDrawn)
{
    clitest::ScratchDir dir;
    const int layers = 60000;
    std::ostringstream mesh;
    mesh << "{\"layers\": [";
    for (int i = 0; i < layers; ++i) mesh << (i ? "," : "") << "{\"number\": " << i % 65536 << "}";
    mesh << "], \"points\": [";
    for (int i = 0; i < layers; ++i)
        mesh << (i ? "," : "") << "[" << i << ",0,0],[" << i << ",1,0],[" << i + 1 << ",1,0]";
    mesh << "], \"point_layers\": [";
    for (int i = 0; i < layers; ++i) mesh << (i ? "," : "") << i << ',' << i << ',' << i;
    mesh << "], \"polygons\": [";
    for (int i = 0; i < layers; ++i)
        mesh << (i ? "," : "") << "{\"vertices\": [" << 3 * i << ',' << 3 * i + 1 << ',' << 3 * i + 2
             << "], \"layer\": " << i << '}';
    mesh << "]}";
    std::string path = dir.write("layers.json", mesh.str()), png = dir.path("layers.png");
    clitest::Outcome run = runCli({"run", path, "TrovaFace", "--layers", "all", "--picture", png, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["layers"].size(), size_t(layers));
    EXPECT_EQ(json::parse(run.out)["selection"]["polygons"]["count"], size_t(layers));
    Picture picture = readPicture(png);
    EXPECT_EQ(picture.width, 800);
    EXPECT_GT(picture.highlighted, 0u);
}

}  // namespace
