// The look-ahead: intercepts at top speed and the greedy tour through the
// shards in flight.
#include "tools/solve/tour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace solve {
namespace {

constexpr int32_t kHorizon = 250;  // frames the tour looks ahead
constexpr int kTourCatches = 48;
constexpr double kFieldLow = -50, kFieldHighX = 410, kFieldHighY = 450;

// The last frames of a play, where the shards pile up faster than they can
// be caught: there the tour is tried from each of the few shards reached
// soonest, not only from the first, and the best route is the value.
constexpr int32_t kEndFrames = 250;
constexpr int kFirstPicks = 3;

}  // namespace

double interceptFrames(double px, double py, const Flying& b, double t) {
  const double dx = b.x + b.vx * t - px, dy = b.y + b.vy * t - py;
  const double c = dx * dx + dy * dy - kReach * kReach;
  if (c <= 0) return 0;
  const double a = b.vx * b.vx + b.vy * b.vy - kTopSpeed * kTopSpeed;
  const double bq = 2 * (dx * b.vx + dy * b.vy) - 2 * kReach * kTopSpeed;
  const double disc = bq * bq - 4 * a * c;
  return (-bq - std::sqrt(disc)) / (2 * a);
}

int soonest(std::span<const Flying> bullets, double px, double py, double t, double horizon,
            std::span<Pick> picks) {
  const int wanted = int(picks.size());
  int found = 0;
  double bestK = horizon - t + 1;  // the latest catch still worth a place
  for (int i = 0; i < int(bullets.size()); ++i) {
    // Most bullets are out of reach within that time: a test of the
    // distance then spares working out when they could be caught.
    const Flying& f = bullets[size_t(i)];
    const double late = t + bestK - 1;
    const double ex = f.x + f.vx * late - px, ey = f.y + f.vy * late - py;
    const double reach = kReach + kTopSpeed * (bestK - 1);
    if (ex * ex + ey * ey > reach * reach) continue;
    const double k = std::ceil(interceptFrames(px, py, f, t));
    if (k < 0 || k >= bestK) continue;
    const double bx = f.x + f.vx * (t + k), by = f.y + f.vy * (t + k);
    if (bx < kFieldLow || bx > kFieldHighX || by < kFieldLow || by > kFieldHighY) continue;
    int at = found < wanted ? found++ : wanted - 1;
    picks[size_t(at)] = Pick{i, k};
    for (; at > 0 && picks[size_t(at - 1)].frames > k; --at)
      std::swap(picks[size_t(at - 1)], picks[size_t(at)]);
    if (found == wanted) bestK = picks[size_t(wanted - 1)].frames;
  }
  return found;
}

namespace {

// A greedy route through the bullets, which it takes out as it catches them:
// `first` caught first, then always the one reached soonest, one catch a
// frame, within the horizon. Returns the catches, each counted a little less
// the later it comes.
double greedyTour(std::span<Flying> bullets, double px, double py, double horizon, Pick first) {
  int n = int(bullets.size());
  double t = 0, value = 0;
  Pick next = first;
  for (int c = 0; c < kTourCatches; ++c) {
    if (c > 0) {
      std::array<Pick, 1> pick;
      if (soonest(bullets.first(size_t(n)), px, py, t, horizon, pick) == 0) break;
      next = pick[0];
    }
    const Flying b = bullets[size_t(next.index)];
    bullets[size_t(next.index)] = bullets[size_t(--n)];
    t += std::max(next.frames, 1.0);
    // Stop at the edge of the catch, on the line towards the bullet.
    const double bx = b.x + b.vx * t, by = b.y + b.vy * t;
    const double dx = bx - px, dy = by - py, d = std::sqrt(dx * dx + dy * dy);
    if (d > kReach) {
      px += dx * (d - kReach) / d;
      py += dy * (d - kReach) / d;
    }
    px = std::clamp(px, kPlayerMinX, kPlayerMaxX);
    py = std::clamp(py, kPlayerMinY, kPlayerMaxY);
    value += 1.0 - 0.5 * t / kHorizon;
  }
  return value;
}

}  // namespace

double tourValue(const LeanPlay& p, int32_t framesLeft) {
  std::array<Flying, kMaxShots> bullets;
  const std::span<Flying> inFlight(bullets.data(), size_t(p.count));
  const auto load = [&] {
    for (size_t i = 0; i < inFlight.size(); ++i) {
      const Shot& b = p.shots[i];
      inFlight[i] = Flying{b.x, b.y, b.vx, b.vy};
    }
  };
  load();
  const double horizon = std::min<double>(kHorizon, framesLeft);
  std::array<Pick, kFirstPicks> picks;
  const int tries = framesLeft <= kEndFrames ? kFirstPicks : 1;
  const int found = soonest(inFlight, p.px, p.py, 0, horizon, {picks.data(), size_t(tries)});
  double best = 0;
  for (int i = 0; i < found; ++i) {
    if (i > 0) load();  // the tour before took its catches out
    best = std::max(best, greedyTour(inFlight, p.px, p.py, horizon, picks[size_t(i)]));
  }
  return best;
}

}  // namespace solve
