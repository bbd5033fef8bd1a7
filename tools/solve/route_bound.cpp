// The fewest launches a route can lose to its last approaches to the four
// edges, with both axes of the field routed together: a move is one of the
// eight directions, so the spirit crossing both axes at once goes 7.5 / 1.414
// px a frame on each.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "game/player.h"
#include "tools/solve/bound.h"

namespace solve {
namespace {

// The launch lines, as bound.cpp has them.
constexpr double kTopLine = 0.0, kBottomLine = 400.0, kLeftLine = -30.0, kRightLine = 390.0;
// A frame's move is in the octagon of the eight fast steps: straight at the
// top speed, diagonal at the top speed divided by the game's 1.41421356 on
// each axis. Between the two, |a| + kSlant |b| <= speed on the two axes a, b.
constexpr double kSlant = 1.41421356 - 1.0;
// Longest stretch before the time-up the route's early approach is tried at;
// earlier approaches are counted apart (and lose more).
constexpr int32_t kLongest = 300;
// Most launches one axis is tried losing.
constexpr int32_t kMostLost = 48;

struct AxisEdges {
  Edge nearEdge, farEdge;
  double nearLine, farLine;
  double low, high;  // the player's range on the axis
};
constexpr std::array<AxisEdges, 2> kAxisEdges{{
    {Edge::kTop, Edge::kBottom, kTopLine, kBottomLine, kPlayerMinY, kPlayerMaxY},
    {Edge::kLeft, Edge::kRight, kLeftLine, kRightLine, kPlayerMinX, kPlayerMaxX},
}};

// The frames of an edge's launches (seen flying, up to the last catch
// frame), latest first: serving the edge up to launch frame s loses those
// after s, so losing at most n leaves s at the (n + 1)-th latest.
std::vector<int32_t> latestFirst(const Timetable& table, Edge e) {
  std::vector<int32_t> frames;
  for (const Launch& l : table.launches) {
    if (l.seen && l.edge == e && l.frame <= table.lastCatchFrame) frames.push_back(l.frame);
  }
  std::sort(frames.rbegin(), frames.rend());
  return frames;
}

constexpr int32_t kNever = std::numeric_limits<int32_t>::min();

// The last launch frame of an edge served when at most `lost` of its
// launches are lost; kNever when losing that many leaves none to serve.
int32_t servedWith(const std::vector<int32_t>& latest, int32_t lost) {
  return size_t(lost) < latest.size() ? latest[size_t(lost)] : kNever;
}

// One axis's two last approaches: the early one `stretch` frames before the
// last catch frame, the late one in it (a later approach only gets nearer,
// so the late one is as late as can be). `distance` is how far the route
// must move along the axis between them.
struct AxisRoute {
  double distance = std::numeric_limits<double>::infinity();
  bool nearLate = false;  // which edge is approached last
  int32_t nearLost = 0, farLost = 0;
};

}  // namespace

RouteLoss routeLoss(const Timetable& table) {
  RouteLoss best;
  const int32_t last = table.lastCatchFrame, first = table.firstCatchFrame;
  if (first <= 0 || last < first) return best;
  const double reach = table.catchReach, bullet = table.bulletTopSpeed;
  const double speed = table.playerTopSpeed;
  const int32_t longest = std::min(kLongest, last - first);

  // routes[a][t][n]: for axis a, the early approach t frames before the end
  // and at most n launches lost on the axis, the shortest move between them.
  std::array<std::vector<std::array<AxisRoute, kMostLost + 1>>, 2> routes;
  std::array<std::array<std::vector<int32_t>, 2>, 2> latest;  // [axis][near, far]
  for (size_t a = 0; a < kAxisEdges.size(); ++a) {
    const AxisEdges& ax = kAxisEdges[a];
    latest[a][0] = latestFirst(table, ax.nearEdge);
    latest[a][1] = latestFirst(table, ax.farEdge);
    routes[a].resize(size_t(longest) + 1);
    // How far in from an edge's line the route may be in frame g and still
    // meet the launches up to frame s: the catch reach and the bullet's flight.
    const auto nearMost = [&](int32_t g, int32_t s) {
      return s == kNever ? ax.high : std::min(ax.high, ax.nearLine + reach + bullet * (g - s));
    };
    const auto farLeast = [&](int32_t g, int32_t s) {
      return s == kNever ? ax.low : std::max(ax.low, ax.farLine - reach - bullet * (g - s));
    };
    for (int32_t t = 0; t <= longest; ++t) {
      const int32_t early = last - t;
      for (int32_t nNear = 0; nNear <= kMostLost; ++nNear) {
        const int32_t sNear = servedWith(latest[a][0], nNear);
        for (int32_t nFar = 0; nNear + nFar <= kMostLost; ++nFar) {
          const int32_t sFar = servedWith(latest[a][1], nFar);
          for (const bool nearLate : {false, true}) {
            // The early approach serves no launch after its own frame.
            const int32_t sEarly = nearLate ? sFar : sNear;
            if (sEarly != kNever && sEarly > early) continue;
            const double zNear = nearMost(nearLate ? last : early, sNear);
            const double zFar = farLeast(nearLate ? early : last, sFar);
            if (zNear < ax.low || zFar > ax.high) continue;
            const double distance = std::max(0.0, zFar - zNear);
            AxisRoute& r = routes[a][size_t(t)][size_t(nNear + nFar)];
            if (distance < r.distance) r = AxisRoute{distance, nearLate, nNear, nFar};
          }
        }
      }
      // Losing more never needs a longer move.
      for (int32_t n = 1; n <= kMostLost; ++n) {
        AxisRoute& r = routes[a][size_t(t)][size_t(n)];
        if (routes[a][size_t(t)][size_t(n - 1)].distance <= r.distance) {
          r = routes[a][size_t(t)][size_t(n - 1)];
        }
      }
    }
  }

  // Both axes at once: over the longer stretch A the move `da`, over the
  // shorter B (its last frames overlap A's) the move `db`. Outside the overlap
  // the route moves straight along A; inside, its mean step is in the
  // octagon.
  const auto feasible = [&](int32_t ta, double da, int32_t tb, double db) {
    if (ta < tb) std::swap(ta, tb), std::swap(da, db);
    const double slack = 1e-9;
    if (tb == 0) return db <= slack && da <= speed * ta + slack;
    const double u = db / tb;
    if (u > speed + slack) return false;
    const double need = (da - speed * (ta - tb)) / tb;
    const double most = std::min({speed, speed - kSlant * u, (speed - u) / kSlant});
    return need <= most + slack;
  };
  int32_t fewest = std::numeric_limits<int32_t>::max();
  for (int32_t ty = 0; ty <= longest; ++ty) {
    for (int32_t ny = 0; ny <= kMostLost && ny < fewest; ++ny) {
      const AxisRoute& ry = routes[0][size_t(ty)][size_t(ny)];
      if (!feasible(ty, ry.distance, 0, 0)) continue;
      for (int32_t tx = 0; tx <= longest; ++tx) {
        for (int32_t nx = 0; nx <= kMostLost && ny + nx < fewest; ++nx) {
          const AxisRoute& rx = routes[1][size_t(tx)][size_t(nx)];
          if (!feasible(ty, ry.distance, tx, rx.distance)) continue;
          fewest = ny + nx;
          best.lost = fewest;
          for (size_t a = 0; a < 2; ++a) {
            const AxisRoute& r = a == 0 ? ry : rx;
            const int32_t t = a == 0 ? ty : tx;
            const AxisEdges& ax = kAxisEdges[a];
            const size_t ni = size_t(ax.nearEdge), fi = size_t(ax.farEdge);
            best.lostFrom[ni] = r.nearLost;
            best.lostFrom[fi] = r.farLost;
            best.servedUntil[ni] = servedWith(latest[a][0], r.nearLost);
            best.servedUntil[fi] = servedWith(latest[a][1], r.farLost);
            best.lastNear[ni] = r.nearLate ? last : last - t;
            best.lastNear[fi] = r.nearLate ? last - t : last;
          }
          break;  // more lost on x only does worse
        }
      }
    }
  }
  // A route whose early approach on an axis comes earlier than that loses at
  // least the launches from both of its edges since then, besides the fewest
  // the other axis can lose on its own.
  std::array<int32_t, 2> farLost{}, alone{};
  for (size_t a = 0; a < 2; ++a) {
    const auto since = [&](const std::vector<int32_t>& l) {
      return int32_t(
          std::count_if(l.begin(), l.end(), [&](int32_t f) { return f > last - longest - 1; }));
    };
    farLost[a] = std::min(since(latest[a][0]), since(latest[a][1]));
    alone[a] = farLost[a];
    for (int32_t t = 0; t <= longest; ++t) {
      for (int32_t n = 0; n <= kMostLost && n < alone[a]; ++n) {
        if (feasible(t, routes[a][size_t(t)][size_t(n)].distance, 0, 0)) alone[a] = n;
      }
    }
  }
  for (size_t a = 0; a < 2; ++a) {
    if (farLost[a] + alone[1 - a] < fewest) {
      fewest = farLost[a] + alone[1 - a];
      best = RouteLoss{};
      best.lost = fewest;
    }
  }
  if (fewest > kMostLost) best = RouteLoss{}, best.lost = kMostLost;
  return best;
}

}  // namespace solve
