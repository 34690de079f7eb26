// Where the labels of a map's marks go: each beside its mark where it finds
// room, no two meeting, none over another mark or an obstacle; further out
// with a leader line back to the mark when the near places are taken.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "cli/map.h"

namespace cli {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Overlap(const Map_Box& a, const Map_Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const Map_Box& box, const Map_Box& bounds) {
  return box.x >= bounds.x && box.y >= bounds.y && box.x + box.width <= bounds.x + bounds.width &&
         box.y + box.height <= bounds.y + bounds.height;
}

// Whether the segment from (x1, y1) to (x2, y2) passes through the box.
bool Crosses(double x1, double y1, double x2, double y2, const Map_Box& box) {
  // Clip the segment to the box (Liang-Barsky).
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x1 - box.x, box.x + box.width - x1, y1 - box.y, box.y + box.height - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// Boxes found by the cells of a coarse grid that they touch.
class Box_Index {
 public:
  explicit Box_Index(double cell) : cell_(cell) {}

  void Add(const Map_Box& box, size_t tag) {
    const size_t at = boxes_.size();
    boxes_.push_back(box);
    tags_.push_back(tag);
    For_Cells(box, [&](int64_t key) { cells_[key].push_back(at); });
  }

  // True when a box other than those tagged `skip` meets `box`.
  bool Hits(const Map_Box& box, size_t skip) const {
    bool hit = false;
    For_Cells(box, [&](int64_t key) {
      if (hit) return;
      const auto found = cells_.find(key);
      if (found == cells_.end()) return;
      for (size_t at : found->second) {
        if (tags_[at] != skip && Overlap(boxes_[at], box)) {
          hit = true;
          return;
        }
      }
    });
    return hit;
  }

  // True when a box other than those tagged `skip` lies across the segment.
  bool Crossed(double x1, double y1, double x2, double y2, size_t skip) const {
    const Map_Box span{std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1)};
    bool hit = false;
    For_Cells(span, [&](int64_t key) {
      if (hit) return;
      const auto found = cells_.find(key);
      if (found == cells_.end()) return;
      for (size_t at : found->second) {
        if (tags_[at] != skip && Crosses(x1, y1, x2, y2, boxes_[at])) {
          hit = true;
          return;
        }
      }
    });
    return hit;
  }

 private:
  template <typename Visit>
  void For_Cells(const Map_Box& box, Visit visit) const {
    const int64_t x0 = static_cast<int64_t>(std::floor(box.x / cell_));
    const int64_t x1 = static_cast<int64_t>(std::floor((box.x + box.width) / cell_));
    const int64_t y0 = static_cast<int64_t>(std::floor(box.y / cell_));
    const int64_t y1 = static_cast<int64_t>(std::floor((box.y + box.height) / cell_));
    for (int64_t x = x0; x <= x1; ++x) {
      for (int64_t y = y0; y <= y1; ++y) visit(x * 1000003 + y);
    }
  }

  double cell_;
  std::vector<Map_Box> boxes_;
  std::vector<size_t> tags_;
  std::unordered_map<int64_t, std::vector<size_t>> cells_;
};

}  // namespace

std::vector<Map_Label> Place_Labels(const std::vector<std::pair<double, double>>& points,
                                    const std::vector<std::pair<double, double>>& sizes,
                                    const std::vector<Map_Box>& obstacles, const Map_Box& bounds) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  const double mark = kMapMarkRadius + 2;  // a mark's half width, its outline included
  Box_Index marks(48), labels(48);
  for (size_t i = 0; i < points.size(); ++i) {
    marks.Add({points[i].first - mark, points[i].second - mark, 2 * mark, 2 * mark}, i);
  }
  for (const Map_Box& box : obstacles) marks.Add(box, kNone);

  // Marks on one spot (a cluster at this scale) take their labels in
  // columns beside it, leader lines fanning out to them: a label right by
  // the spot would stand in the way of all of those. They come last, after
  // the marks that stand alone, which have fewer places to go.
  Box_Index centres(48);
  for (size_t i = 0; i < points.size(); ++i) {
    centres.Add({points[i].first - 1, points[i].second - 1, 2, 2}, i);
  }
  std::vector<char> stacked(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    stacked[i] = centres.Hits({points[i].first - 1, points[i].second - 1, 2, 2}, i);
  }
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (stacked[a] != stacked[b]) return stacked[a] < stacked[b];
    if (points[a].second != points[b].second) return points[a].second < points[b].second;
    return points[a].first < points[b].first;
  });

  std::vector<Map_Label> placed(points.size());
  for (size_t i : order) {
    const double x = points[i].first, y = points[i].second;
    const double w = sizes[i].first, h = sizes[i].second;
    auto fits = [&](const Map_Box& box) {
      return Inside(box, bounds) && !labels.Hits(box, kNone) && !marks.Hits(box, i);
    };
    Map_Label& label = placed[i];
    auto take = [&](const Map_Box& box, bool leader, double x1, double y1, double x2, double y2) {
      label = {true, box.x, box.y, w, h, leader, x1, y1, x2, y2};
    };
    const double gap = mark + 1;
    if (!stacked[i]) {
      // Beside the mark: right, left, the four corners, above, below.
      const Map_Box near[] = {{x + gap, y - h / 2, w, h},        {x - gap - w, y - h / 2, w, h},
                              {x + mark, y - gap - h, w, h},     {x + mark, y + gap, w, h},
                              {x - mark - w, y - gap - h, w, h}, {x - mark - w, y + gap, w, h},
                              {x - w / 2, y - gap - h, w, h},    {x - w / 2, y + gap, w, h}};
      for (const Map_Box& box : near) {
        if (fits(box)) {
          take(box, false, 0, 0, 0, 0);
          break;
        }
      }
      // Further out, in 24 directions, with a leader line to the mark that
      // passes through no other label.
      for (int ring = 1; ring <= 6 && !label.shown; ++ring) {
        const double d = mark + 10 + 14 * ring;
        for (int step = 0; step < 24 && !label.shown; ++step) {
          const double angle = step * kPi / 12;
          const double c = std::cos(angle), s = std::sin(angle);
          const double ax = x + d * c, ay = y - d * s;
          const Map_Box box{c > 0.3    ? ax
                            : c < -0.3 ? ax - w
                                       : ax - w / 2,
                            s > 0.3    ? ay - h
                            : s < -0.3 ? ay
                                       : ay - h / 2,
                            w, h};
          const double x1 = x + (mark + 1) * c, y1 = y - (mark + 1) * s;
          if (fits(box) && !labels.Crossed(x1, y1, ax, ay, kNone)) {
            take(box, true, x1, y1, ax, ay);
          }
        }
      }
    }
    // In a column to the right or the left, the nearest row first.
    for (int column = 0; column < 4 && !label.shown; ++column) {
      const double offset = 28 + (column / 2) * 200;
      const double side = column % 2 == 0 ? 1 : -1;
      for (int row = 0; row < 40 && !label.shown; ++row) {
        const double dy = (row % 2 == 0 ? 1 : -1) * ((row + 1) / 2) * (h + 2);
        const double ax = x + side * offset, ay = y + dy;
        const Map_Box box{side > 0 ? ax : ax - w, ay - h / 2, w, h};
        const double length = std::hypot(ax - x, ay - y);
        const double x1 = x + (ax - x) * (mark + 1) / length;
        const double y1 = y + (ay - y) * (mark + 1) / length;
        if (fits(box) && !labels.Crossed(x1, y1, ax, ay, kNone)) take(box, true, x1, y1, ax, ay);
      }
    }
    if (label.shown) labels.Add({label.x, label.y, w, h}, i);
  }
  return placed;
}

}  // namespace cli
