#include "cli/outputs/coverage.h"

#include <algorithm>
#include <numbers>
#include <utility>

namespace cli {
namespace {

// Twice the signed area of the outline: its sign tells which way it runs.
double signedArea(const std::vector<Point2> &points)
{
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point2 &a = points[i], &b = points[(i + 1) % points.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

double distance(Point2 a, Point2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A regular polygon of the circle's area, its sides about two pixels long
// (from 8 to 32 of them).
std::vector<Point2> discOutline(Point2 centre, double radius)
{
    const int sides = std::clamp(static_cast<int>(std::ceil(std::numbers::pi * radius)), 8, 32);
    const double step = 2 * std::numbers::pi / sides;
    const double scaled = radius * std::sqrt(step / std::sin(step));
    std::vector<Point2> points;
    points.reserve(static_cast<size_t>(sides));
    for (int k = 0; k < sides; ++k)
        points.push_back({centre.x + scaled * std::cos(k * step), centre.y + scaled * std::sin(k * step)});
    return points;
}

}  // namespace

Coverage::Coverage(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), stride_(static_cast<size_t>(width_) + 2),
      markWords_((stride_ + 63) / 64), cells_(stride_ * static_cast<size_t>(height_), 0.0),
      marks_(markWords_ * static_cast<size_t>(height_), 0), rows_(static_cast<size_t>(height_)), firstRow_(height_),
      lastRow_(-1)
{
}

// Every outline is added as if it ran the same way round, so that shapes
// covered together add up where they overlap instead of cancelling out.
// An outline through a point that is not finite cannot be drawn: none of it is.
void Coverage::addOutline(const std::vector<Point2> &points)
{
    bool finite = std::all_of(points.begin(), points.end(),
                              [](const Point2 &p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    if (finite && !coveredBefore(points)) fill(points);
}

// A long outline may run along the same edge many times, either way: the
// times it runs one way less the times it runs back is what the edge adds
// to the winding, so each edge is swept once, weighted so.
void Coverage::fill(const std::vector<Point2> &points)
{
    double winding = signedArea(points) < 0 ? -1 : 1;
    auto edge = [&](size_t i) {
        Point2 from = points[i], to = points[(i + 1) % points.size()];
        if (winding < 0) std::swap(from, to);
        return std::pair{from, to};
    };
    if (points.size() <= gatheredEdges) {
        for (size_t i = 0; i < points.size(); ++i) addEdge(edge(i).first, edge(i).second, 1);
        return;
    }
    std::unordered_map<Segment, double, SegmentHash> weights;
    for (size_t i = 0; i < points.size(); ++i) {
        auto [from, to] = edge(i);
        double weight = 1;
        if (std::pair{to.x, to.y} < std::pair{from.x, from.y}) std::swap(from, to), weight = -1;
        weights[{from.x, from.y, to.x, to.y, 0}] += weight;
    }
    for (const auto &[segment, weight] : weights)
        if (weight != 0) addEdge({segment[0], segment[1]}, {segment[2], segment[3]}, weight);
}

void Coverage::addLine(const std::vector<Point2> &points, bool closed, double width, bool dashed)
{
    double half = width / 2;
    size_t segments = points.size() - 1 + (closed && points.size() > 2 ? 1 : 0);
    auto at = [&](size_t k) { return points[k % points.size()]; };
    if (!dashed) {
        for (size_t k = 0; k < segments; ++k) addSegment(at(k), at(k + 1), half);
        for (const Point2 &p : points) addDisc(p, half);
        return;
    }
    constexpr double on = 6, period = 10;
    double phase = 0;  // where along the pattern the line has come
    for (size_t k = 0; k < segments; ++k) {
        Point2 a = at(k), b = at(k + 1);
        double length = distance(a, b);
        if (!std::isfinite(length)) continue;
        auto along = [&](double t) { return Point2{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length}; };
        for (double t = 0; t < length;) {
            double run = std::min((phase < on ? on : period) - phase, length - t);
            if (phase < on) {
                Point2 start = along(t), end = along(t + run);
                addSegment(start, end, half);
                addDisc(start, half);
                addDisc(end, half);
            }
            t += run;
            phase += run;
            if (phase >= period) phase -= period;
        }
    }
}

void Coverage::addDisc(Point2 centre, double radius) { addOutline(discOutline(centre, radius)); }

// The inner circle runs the other way round: inside it the two cancel out.
void Coverage::addRing(Point2 centre, double radius, double width)
{
    addDisc(centre, radius + width / 2);
    if (radius <= width / 2) return;
    std::vector<Point2> inner = discOutline(centre, radius - width / 2);
    for (size_t i = 0; i < inner.size(); ++i) addEdge(inner[(i + 1) % inner.size()], inner[i], 1);
}

// The rectangle a segment of a line covers, running the way addOutline runs outlines.
void Coverage::addSegment(Point2 a, Point2 b, double halfWidth)
{
    double length = distance(a, b);
    if (!(length > 0) || !std::isfinite(length) || coveredBefore(a, b, halfWidth)) return;
    Point2 normal{-(b.y - a.y) / length * halfWidth, (b.x - a.x) / length * halfWidth};
    fill({{a.x - normal.x, a.y - normal.y},
          {b.x - normal.x, b.y - normal.y},
          {b.x + normal.x, b.y + normal.y},
          {a.x + normal.x, a.y + normal.y}});
}

bool Coverage::coveredBefore(const std::vector<Point2> &points)
{
    if (points.empty()) return false;
    auto [low, high] =
        std::minmax_element(points.begin(), points.end(), [](const Point2 &a, const Point2 &b) { return a.y < b.y; });
    if (!(high->y - low->y > rememberedHeight)) return false;
    std::string_view bytes(reinterpret_cast<const char *>(points.data()), points.size() * sizeof(Point2));
    size_t hash = std::hash<std::string_view>()(bytes);
    auto same = [&](const Point2 &a, const Point2 &b) { return a.x == b.x && a.y == b.y; };
    for (auto [at, end] = rememberedOutlines_.equal_range(hash); at != end; ++at) {
        auto [first, count] = at->second;
        if (count == points.size() &&
            std::equal(points.begin(), points.end(), rememberedPoints_.begin() + static_cast<ptrdiff_t>(first), same))
            return true;
    }
    rememberedOutlines_.emplace(hash, std::pair{rememberedPoints_.size(), points.size()});
    rememberedPoints_.insert(rememberedPoints_.end(), points.begin(), points.end());
    return false;
}

// Either way round, a segment covers the same.
bool Coverage::coveredBefore(Point2 a, Point2 b, double halfWidth)
{
    if (!(std::fabs(b.y - a.y) > rememberedHeight || std::fabs(b.x - a.x) > rememberedHeight)) return false;
    if (std::pair{b.x, b.y} < std::pair{a.x, a.y}) std::swap(a, b);
    return !rememberedSegments_.insert({a.x, a.y, b.x, b.y, halfWidth}).second;
}

void Coverage::forget()
{
    rememberedPoints_.clear();
    rememberedOutlines_.clear();
    rememberedSegments_.clear();
}

// Downward edges wind one way, upward ones the other; a horizontal edge
// sweeps no area.
void Coverage::addEdge(Point2 from, Point2 to, double weight)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
    if (from.y == to.y) return;
    double winding = weight;
    if (from.y > to.y) {
        std::swap(from, to);
        winding = -weight;
    }
    double top = std::max(from.y, 0.0), bottom = std::min(to.y, double(height_));
    if (top >= bottom) return;
    int firstRow = static_cast<int>(std::floor(top)),
        lastRow = std::min(height_ - 1, static_cast<int>(std::ceil(bottom)) - 1);
    firstRow_ = std::min(firstRow_, firstRow);
    lastRow_ = std::max(lastRow_, lastRow);
    if (firstRow == lastRow) {
        double span = to.y - from.y;
        auto xAt = [&](double y) { return from.x + (to.x - from.x) * ((y - from.y) / span); };
        addInRow(firstRow, xAt(top), xAt(bottom), winding * (bottom - top));
        return;
    }
    double dxdy = (to.x - from.x) / (to.y - from.y);
    double xa = from.x + (top - from.y) * dxdy;
    for (int y = firstRow; y <= lastRow; ++y) {
        double ya = std::max(top, double(y)), yb = std::min(bottom, y + 1.0);
        double xb = from.x + (yb - from.y) * dxdy;
        addInRow(y, xa, xb, winding * (yb - ya));
        xa = xb;
    }
}

// The part of an edge within one row, from xa to xb: a part left of the
// picture counts as at its left edge, one right of it at its right edge
// (where it covers nothing that shows).
void Coverage::addInRow(int y, double xa, double xb, double dy)
{
    double left = std::clamp(std::min(xa, xb), 0.0, double(width_));
    double right = std::clamp(std::max(xa, xb), 0.0, double(width_));
    int first = static_cast<int>(left);
    int last = std::max(first, static_cast<int>(std::ceil(right)) - 1);
    Row &row = rows_[static_cast<size_t>(y)];
    row.first = std::min(row.first, first);
    row.last = std::max(row.last, last + 1);
    if (first == last) {
        addInColumn(y, first, (left + right) / 2, dy);
        return;
    }
    double perX = dy / (right - left);
    for (int column = first; column <= last; ++column) {
        double a = std::max(left, double(column)), b = std::min(right, column + 1.0);
        if (b > a) addInColumn(y, column, (a + b) / 2, perX * (b - a));
    }
}

// A piece of edge inside one pixel, crossing it at middle on average: the
// pixel gets the area right of the piece, every pixel further right the
// piece's whole height.
void Coverage::addInColumn(int y, int column, double middle, double dy)
{
    size_t at = static_cast<size_t>(y) * stride_ + static_cast<size_t>(column);
    double inside = dy * (column + 1 - middle);
    cells_[at] += inside;
    cells_[at + 1] += dy - inside;
    uint64_t *marks = &marks_[static_cast<size_t>(y) * markWords_];
    marks[column / 64] |= uint64_t{1} << (column % 64);
    marks[(column + 1) / 64] |= uint64_t{1} << ((column + 1) % 64);
}

}  // namespace cli
