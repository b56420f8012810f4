// How much of each pixel a set of shapes covers, antialiased: outlines
// filled under the nonzero winding rule, lines of a width with round joins
// and caps (a rectangle per segment, a disc at every vertex), discs and
// rings. Each edge adds the signed area it sweeps right of itself, row by
// row and column by column, to the cells it passes; summing a row from the
// left then gives each pixel's average winding number. The cost is in
// proportion to the length of the edges and the pixels covered, however often
// the shapes cross themselves or each other (a polygon that names the same
// few vertices thousands of times, a star of a million points), where a
// sweep over the crossings of the edges would grow with their square.
// A large shape given again before the next take (a mesh that repeats a
// polygon, a line that runs along itself) is covered once, and an edge an
// outline runs along many times is swept once with its weight: the coverage
// is the same, and the work is not done over.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/outputs/canvas.h"

namespace cli {

class Coverage {
public:
    Coverage(int width, int height);

    // The area inside a closed outline through the points, in pixels.
    void addOutline(const std::vector<Point2> &points);
    // A line through the points (closed: back to the first) of that width;
    // dashed: 6 pixels drawn, 4 left, along its length.
    void addLine(const std::vector<Point2> &points, bool closed, double width, bool dashed);
    void addDisc(Point2 centre, double radius);
    // The circle of that radius drawn with a line of that width.
    void addRing(Point2 centre, double radius, double width);

    // Calls paint(x, y, share) for every pixel covered, share in (0, 1], row
    // by row from the left, and starts afresh.
    template <typename Paint>
    void take(Paint paint)
    {
        for (int y = firstRow_; y <= lastRow_; ++y) {
            Row &row = rows_[static_cast<size_t>(y)];
            if (row.first > row.last) continue;
            double *cells = &cells_[static_cast<size_t>(y) * stride_];
            uint64_t *marks = &marks_[static_cast<size_t>(y) * markWords_];
            double sum = 0;
            int previous = -1;
            for (int word = row.first / 64; word <= row.last / 64; ++word) {
                for (uint64_t bits = marks[word]; bits != 0; bits &= bits - 1) {
                    int x = word * 64 + std::countr_zero(bits);
                    // Between two cells the sum holds: the pixels there are covered alike.
                    if (double share = shareOf(sum); share > 0)
                        for (int between = previous + 1; between < x && between < width_; ++between)
                            paint(between, y, share);
                    sum += cells[x];
                    cells[x] = 0;
                    if (double share = shareOf(sum); share > 0 && x < width_) paint(x, y, share);
                    previous = x;
                }
                marks[word] = 0;
            }
            row = Row{};
        }
        firstRow_ = height_;
        lastRow_ = -1;
        forget();
    }

private:
    struct Row {
        int first = 1 << 30, last = -1;  // the cells marked
    };

    int width_, height_;
    size_t stride_;                // cells per row: the pixels, and two past the right edge
    size_t markWords_;             // words of marks per row
    std::vector<double> cells_;    // per pixel: the coverage it adds to itself and those right of it
    std::vector<uint64_t> marks_;  // per cell, a bit: written since the last take
    std::vector<Row> rows_;
    int firstRow_, lastRow_;

    // Shapes that cross more rows than this are remembered, to be covered once.
    static constexpr double rememberedHeight = 8;
    // Outlines of more points than this have their edges gathered, to sweep each once.
    static constexpr size_t gatheredEdges = 64;

    using Segment = std::array<double, 5>;  // from x, y, to x, y, half the width
    struct SegmentHash {
        size_t operator()(const Segment &s) const
        {
            return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char *>(s.data()), sizeof s));
        }
    };
    std::vector<Point2> rememberedPoints_;  // the large outlines covered since the last take, one after another
    std::unordered_multimap<size_t, std::pair<size_t, size_t>> rememberedOutlines_;  // by hash: first point, count
    std::unordered_set<Segment, SegmentHash> rememberedSegments_;

    bool coveredBefore(const std::vector<Point2> &points);
    bool coveredBefore(Point2 a, Point2 b, double halfWidth);
    void forget();

    static double shareOf(double sum)
    {
        double share = std::fabs(sum);
        return share < 1e-6 ? 0 : share > 1 ? 1 : share;
    }

    void fill(const std::vector<Point2> &points);
    void addEdge(Point2 from, Point2 to, double weight);
    void addInRow(int y, double xa, double xb, double dy);
    void addInColumn(int y, int column, double middle, double dy);
    void addSegment(Point2 a, Point2 b, double halfWidth);
};

}  // namespace cli
