// What wextools run writes: the mesh with the resulting selection (--save)
// and the picture (--picture).
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>

#include "cli_process.h"
#include "meshio/meshio.h"

namespace {

using clitest::runCli;

// Two layers; the second holds a PATCH with tags outside ASCII.
meshio::Mesh layeredMesh()
{
    meshio::Mesh mesh;
    mesh.layers = {{0, "front"}, {3, "back"}};
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 5}, {1, 0, 5}, {1, 1, 5}};
    mesh.pointLayers = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    const uint32_t face[] = {0, 1, 2, 3}, patch[] = {1, 4, 5, 2}, back[] = {6, 7, 8};
    mesh.addPolygon(face, meshio::faceType, 0, mesh.nameId("Steel"), mesh.nameId("Frame"));
    mesh.addPolygon(patch, meshio::patchType, 0, meshio::noName, meshio::noName, mesh.nameId("Red"));
    mesh.addPolygon(back, meshio::faceType, 1, mesh.nameId("Gl\u00e4s"));
    mesh.selection.polygons = {1};
    return mesh;
}

// The same mesh, whatever each one's selection.
void expectSameGeometry(const meshio::Mesh &a, meshio::Mesh b)
{
    b.selection = a.selection;
    EXPECT_TRUE(a == b);
}

struct SaveCase {
    const char *extension;
    bool keepsSelection;  // the host's object format has no place for one
};

void PrintTo(const SaveCase &c, std::ostream *out) { *out << c.extension; }

class Save : public testing::TestWithParam<SaveCase> {};

// The saved file holds the same mesh, and the selection the run ended with.
TEST_P(Save, SavedMeshReadsBackWithTheNewSelection)
{
    clitest::ScratchDir dir;
    meshio::Mesh original = layeredMesh();
    std::string input = dir.path(std::string("in") + GetParam().extension);
    meshio::writeMesh(original, input);
    std::string saved = dir.path(std::string("out") + GetParam().extension);
    clitest::Outcome outcome =
        runCli({"run", input, "TrovaFace", "--select-points", "2,4", "--select-edges", "5-4", "--save", saved});
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    meshio::Mesh back = meshio::readMesh(saved);
    expectSameGeometry(original, back);
    meshio::Selection expected;
    // Every layer is in the foreground: the back layer's face is selected too.
    if (GetParam().keepsSelection) expected = {{2, 4}, {0, 1, 2}, {{4, 5}}};
    EXPECT_EQ(back.selection.points, expected.points);
    EXPECT_EQ(back.selection.polygons, expected.polygons);
    EXPECT_EQ(back.selection.edges, expected.edges);
    EXPECT_EQ(outcome.err.empty(), GetParam().keepsSelection) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Formats, Save, testing::Values(SaveCase{".json", true}, SaveCase{".lwo", false}),
                         [](const auto &param) { return std::string(param.param.extension + 1); });

// Two squares side by side; the FACE on the right or the PATCH on the left.
const char *const pairMesh = R"({
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[2,0,0],[2,1,0]],
  "polygons": [
    {"vertices": [0,1,2,3], "type": "PATCH", "surface": null, "part": null, "color": null},
    {"vertices": [1,4,5,2], "type": "FACE", "surface": null, "part": null, "color": null}],
  "selection": {"points": [], "polygons": [], "edges": []}
})";

struct Highlight {
    size_t left = 0, right = 0;  // highlighted pixels in each half of the drawing
};

Highlight countHighlight(const std::string &png)
{
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_from_png(png.c_str()), &cairo_surface_destroy);
    EXPECT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    int width = cairo_image_surface_get_width(image.get()), height = cairo_image_surface_get_height(image.get());
    int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char *data = cairo_image_surface_get_data(image.get());
    Highlight count;
    // The middle of the picture: below the caption, above the legend (whose
    // swatch has the highlight's colour too).
    for (int y = height / 5; y < height * 7 / 10; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            // The highlight, RGB 255 140 0, as cairo keeps it in a native-endian word.
            if ((pixel & 0xFFFFFF) == 0xFF8C00) ++(x < width / 2 ? count.left : count.right);
        }
    }
    return count;
}

struct PictureCase {
    const char *command;
    bool leftHighlighted, rightHighlighted;
};

void PrintTo(const PictureCase &c, std::ostream *out) { *out << c.command; }

class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, HighlightsTheSelectedPolygonOnly)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("pair.json", pairMesh);
    std::string png = dir.path("pair.png");
    clitest::Outcome outcome = runCli({"run", mesh, GetParam().command, "--picture", png});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Highlight highlight = countHighlight(png);
    // A square drawn at half the picture's width covers tens of thousands of pixels.
    EXPECT_EQ(highlight.left > 10000, GetParam().leftHighlighted) << highlight.left;
    EXPECT_EQ(highlight.right > 10000, GetParam().rightHighlighted) << highlight.right;
    if (!GetParam().leftHighlighted) {
        EXPECT_EQ(highlight.left, 0u);
    }
    if (!GetParam().rightHighlighted) {
        EXPECT_EQ(highlight.right, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Pictures,
                         testing::Values(PictureCase{"TrovaFace", false, true}, PictureCase{"TrovaSubP", true, false},
                                         PictureCase{"DeSelectsAll", false, false}),
                         [](const auto &param) { return std::string(param.param.command); });

TEST(Pictures, WritesSvgByExtension)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("pair.json", pairMesh);
    clitest::Outcome outcome = runCli({"run", mesh, "TrovaFace", "--picture", dir.path("pair.svg"), "--view", "top"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(clitest::readFile(dir.path("pair.svg")).find("<svg"), std::string::npos);
}

}  // namespace

namespace {

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The texts of a group of the SVG, in order.
std::vector<std::string> groupTexts(const std::string &svg, const std::string &group)
{
    std::vector<std::string> texts;
    size_t start = svg.find("<g id=\"" + group + "\">"), end = svg.find("</g>", start);
    for (size_t at = svg.find("<text", start); at < end; at = svg.find("<text", at + 1)) {
        size_t open = svg.find('>', at) + 1;
        texts.push_back(svg.substr(open, svg.find("</text>", open) - open));
    }
    return texts;
}

// A big face in front (z 0) covers a small selected one behind it (z 5),
// which names a vertex twice; a point and an edge are selected.
const char *const coveredMesh = R"({
  "points": [[0,0,0],[4,0,0],[4,4,0],[0,4,0],[1,1,5],[2,1,5],[2,2,5],[1,2,5]],
  "polygons": [{"vertices": [0,1,2,3]}, {"vertices": [4,5,6,6,7]}],
  "selection": {"points": [1], "edges": [[0,1]]}
})";

TEST(Pictures, SelectionIsDrawnOnTopOfWhatLiesInFront)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("covered.json", coveredMesh);
    std::string png = dir.path("covered.png");
    clitest::Outcome outcome = runCli({"run", mesh, "Sel_IrregulaPol", "--picture", png});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    Highlight highlight = countHighlight(png);
    EXPECT_GT(highlight.left + highlight.right, 10000u);
}

// Every polygon carries its index as its id; the irregular one marks its
// repeated vertex; the legend explains each mark used; the caption names
// the layer and the view, and wraps.
TEST(Pictures, SvgNamesPolygonsMarksRepeatsAndExplainsItsMarks)
{
    clitest::ScratchDir dir;
    std::string name = "a mesh with a name long enough to need a second line of caption on any picture.json";
    std::string mesh = dir.write(name, coveredMesh);
    std::string svgPath = dir.path("covered.svg");
    clitest::Outcome outcome = runCli({"run", mesh, "Sel_IrregulaPol", "--picture", svgPath, "--view", "top"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::string svg = clitest::readFile(svgPath);

    EXPECT_EQ(occurrences(svg, "<polygon id=\"polygon-0\" class=\"face\" "), 1u);
    EXPECT_EQ(occurrences(svg, "<polygon id=\"polygon-1\" class=\"face selected\" "), 1u);
    EXPECT_EQ(occurrences(svg, "class=\"repeated-vertex of-polygon-1\""), 2u);  // one cross, two strokes
    EXPECT_EQ(occurrences(svg, "repeated-vertex of-polygon-0"), 0u);

    EXPECT_EQ(groupTexts(svg, "legend"),
              (std::vector<std::string>{"face", "selected after the run", "selected, seen edge-on",
                                        "point selected after", "point selected before", "edge selected after",
                                        "edge selected before", "vertex repeated in an irregular polygon"}));
    std::vector<std::string> caption = groupTexts(svg, "caption");
    ASSERT_GE(caption.size(), 2u);
    std::string joined;
    for (const std::string &line : caption) joined += (joined.empty() ? "" : " ") + line;
    EXPECT_EQ(joined, "Sel_IrregulaPol on " + name + ", layer 0, top view");
    // The polygon that names a vertex twice has its vertex list beside it,
    // its points their numbers.
    EXPECT_EQ(groupTexts(svg, "repeated-vertices"),
              (std::vector<std::string>{"4", "5", "6", "7", "polygon 1: 4 5 6 6 7"}));
}

// The dialog as the module laid it out: its title, each control's label,
// the number field's value as it opened, and the host's two buttons; a run
// that opens no dialog has none to draw.
TEST(DialogPicture, DrawsTheDialogFromThePanelCalls)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("pair.json", pairMesh), svgPath = dir.path("dialog.svg");
    clitest::Outcome outcome = runCli({"run", mesh, "RandomDeSel", "--select-polygons", "1", "--mode", "polygons",
                                       "--cancel", "--dialog-picture", svgPath});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::string svg = clitest::readFile(svgPath);
    EXPECT_EQ(groupTexts(svg, "window"), (std::vector<std::string>{"Random Polygon"}));
    EXPECT_EQ(groupTexts(svg, "controls"), (std::vector<std::string>{"Changing to", "1", "(Max:        2)"}));
    EXPECT_EQ(groupTexts(svg, "buttons"), (std::vector<std::string>{"Cancel", "OK"}));

    clitest::Outcome none = runCli({"run", mesh, "TrovaFace", "--dialog-picture", dir.path("none.png")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "wextools: --dialog-picture: the run opened no dialog to draw (RandomDeSel opens one, "
                        "outside volume mode)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.png")));
}

// A face of area 1 in the plane z = 0, an irregular quad of area 2 in the
// plane y = 0 and one of area 1 in the plane x = 3: by default the picture is seen from
// where the polygons found show most, and says so; a polygon found that the
// view sees edge-on is ringed.
const char *const uprightMesh = R"({
  "points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0],[-1,0,1],[1,0,1],[1,0,2],[3,0,0],[3,1,0],[3,1,1],[3,0,1]],
  "polygons": [{"vertices": [0,1,2,3]}, {"vertices": [1,5,6,4,4]}, {"vertices": [7,8,9,10,10]}]
})";

TEST(Pictures, DefaultViewShowsWhatWasFound)
{
    clitest::ScratchDir dir;
    std::string mesh = dir.write("upright.json", uprightMesh);
    struct Case {
        std::vector<std::string> options;
        const char *captionEnd;
        std::vector<uint32_t> edgeOn;  // polygons ringed
    } cases[] = {
        {{"Sel_IrregulaPol"}, "top view, chosen to show the selected polygons", {2}},
        {{"Sel_IrregulaPol", "--view", "front"}, "front view", {1, 2}},
        {{"TrovaFace"}, "top view, chosen to show the selected polygons", {0, 2}},
        {{"TrovaSubP", "--select-polygons", "2"}, "side view, chosen to show the selected polygons", {}},
        {{"DeSelectsAll"}, "front view", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"run", mesh};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--picture", dir.path("upright.svg")});
        clitest::Outcome outcome = runCli(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        std::string svg = clitest::readFile(dir.path("upright.svg"));
        std::string caption;
        for (const std::string &line : groupTexts(svg, "caption")) caption += (caption.empty() ? "" : " ") + line;
        EXPECT_TRUE(caption.ends_with(c.captionEnd)) << caption;
        for (uint32_t i = 0; i < 3; ++i) {
            bool ringed = std::find(c.edgeOn.begin(), c.edgeOn.end(), i) != c.edgeOn.end();
            EXPECT_EQ(occurrences(svg, "class=\"edge-on of-polygon-" + std::to_string(i) + "\""), ringed ? 1u : 0u)
                << i;
        }
        std::vector<std::string> legend = groupTexts(svg, "legend");
        EXPECT_EQ(std::count(legend.begin(), legend.end(), "selected, seen edge-on"), c.edgeOn.empty() ? 0 : 1);
    }
}

}  // namespace
