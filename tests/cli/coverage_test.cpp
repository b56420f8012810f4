// What Coverage says each pixel's share is, summed over the picture: the
// area of what was covered, under the nonzero rule, however the outlines
// run, repeat or cross.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/outputs/coverage.h"

namespace {

using cli::Coverage;
using cli::Point2;
using Outline = std::vector<Point2>;

struct Area {
    double total = 0;
    bool inBounds = true;
};

Area takeArea(Coverage &coverage, int width, int height)
{
    Area area;
    coverage.take([&](int x, int y, double share) {
        area.total += share;
        area.inBounds = area.inBounds && x >= 0 && x < width && y >= 0 && y < height && share > 0 && share <= 1;
    });
    return area;
}

Outline square(double x, double y, double side, bool clockwise = false)
{
    Outline points = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (clockwise) std::reverse(points.begin(), points.end());
    return points;
}

Outline repeated(const Outline &points, int times)
{
    Outline out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), points.begin(), points.end());
    return out;
}

struct Shapes {
    const char *name;
    std::vector<Outline> outlines;  // covered together
    double area;
    // Pixels along an edge covered many times over count whole: at most this much more.
    double edgePixels = 0;
};

void PrintTo(const Shapes &s, std::ostream *out) { *out << s.name; }

class CoveredArea : public testing::TestWithParam<Shapes> {};

TEST_P(CoveredArea, IsTheAreaUnderTheNonzeroRule)
{
    Coverage coverage(100, 80);
    for (const Outline &outline : GetParam().outlines) coverage.addOutline(outline);
    Area area = takeArea(coverage, 100, 80);
    EXPECT_TRUE(area.inBounds);
    EXPECT_GE(area.total, GetParam().area - 1e-6);
    EXPECT_LE(area.total, GetParam().area + GetParam().edgePixels + 1e-6);
}

const Shapes shapes[] = {
    {"square_on_pixels", {square(10, 10, 20)}, 400},
    {"square_between_pixels", {square(10.25, 10.5, 20)}, 400},
    {"triangle", {{{10, 10}, {50, 10}, {10, 50}}}, 800},
    // Two squares overlapping by half, one running the other way round: their union.
    {"overlap_either_way", {square(10, 10, 20), square(20, 10, 20, true)}, 600},
    {"named_twice", {square(10, 10, 20), square(10, 10, 20)}, 400},
    // The same square 5,000 times over in one outline, and a square there and back.
    {"outline_repeating_itself", {repeated(square(10, 10, 20), 5000)}, 400},
    {"there_and_back", {{{10, 10}, {50, 50}, {10, 10}, {50, 50}}}, 0},
    // A bow: two triangles meeting at the middle, wound opposite ways, both covered.
    {"bow", {{{10, 10}, {50, 50}, {50, 10}, {10, 50}}}, 800},
    {"bow_repeating_itself", {repeated({{10, 10}, {50, 50}, {50, 10}, {10, 50}}, 3000)}, 800, 2 * 40 * std::sqrt(2.0)},
    // Parts off the picture cover nothing; the part inside all it covers.
    {"partly_outside", {square(-10, -10, 30)}, 400},
    {"wholly_outside", {square(200, 10, 20), square(10, -100, 20)}, 0},
    {"not_finite",
     {{{10, 10}, {std::numeric_limits<double>::infinity(), 10}, {10, 30}}, {{10, 10}, {std::nan(""), 10}, {10, 30}}},
     0},
};

INSTANTIATE_TEST_SUITE_P(Outlines, CoveredArea, testing::ValuesIn(shapes),
                         [](const auto &param) { return std::string(param.param.name); });

// A line is rectangles with round ends; a ring is a disc less its inside;
// what is covered is taken once and then no more. Where the rectangle and
// the round ends overlap, a pixel on their edge counts for both (up to a
// whole pixel), so a line's ends cover up to about a pixel more.
TEST(Coverage, LinesDiscsAndRings)
{
    Coverage coverage(100, 80);
    const double line = 50 * 2 + M_PI;
    coverage.addLine({{10, 20}, {60, 20}}, false, 2, false);
    EXPECT_NEAR(takeArea(coverage, 100, 80).total, line, 1.5);
    EXPECT_EQ(takeArea(coverage, 100, 80).total, 0);

    coverage.addLine({{10, 20}, {60, 20}, {10, 20}, {60, 20}}, false, 2, false);  // along itself
    EXPECT_NEAR(takeArea(coverage, 100, 80).total, line, 1.5);

    coverage.addLine({{10, 20}, {60, 20}}, false, 2, true);  // 5 dashes of 6, each with round ends
    EXPECT_NEAR(takeArea(coverage, 100, 80).total, 5 * (6 * 2 + M_PI), 5 * 1.5);

    coverage.addRing({50, 40}, 10, 2);
    EXPECT_NEAR(takeArea(coverage, 100, 80).total, M_PI * (11 * 11 - 9 * 9), 0.5);

    // A dashed line to a point at infinity gives no dashes (and not dashes without end).
    coverage.addLine({{10, 20}, {std::numeric_limits<double>::infinity(), 20}}, false, 2, true);
    Area area = takeArea(coverage, 100, 80);
    EXPECT_TRUE(area.inBounds);
    EXPECT_EQ(area.total, 0);
}

}  // namespace
