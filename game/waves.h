// The play's bullet waves: when each edge launches a bullet in each wave, and
// how one edge bullet is aimed. The game scene runs them on its timeline.
#pragma once

#include <array>
#include <cstdint>

enum class Edge : int32_t { kTop, kBottom, kLeft, kRight };
constexpr std::array<Edge, 4> kEdges{Edge::kTop, Edge::kBottom, Edge::kLeft, Edge::kRight};

// In its wave, an edge launches on the frames whose count (from the wave's
// start) leaves its residue when divided by the period.
struct Wave {
  int32_t period;
  std::array<int32_t, 4> residue;  // by Edge: top, bottom, left, right
  int32_t lengthFrames;            // 0: the last wave, which runs to the end
};

constexpr std::array<Wave, 5> kWaves{{
    {40, {5, 15, 25, 35}, 900},
    {30, {5, 15, 15, 25}, 900},
    {20, {5, 10, 10, 15}, 900},
    {15, {5, 8, 11, 14}, 600},
    {6, {1, 2, 3, 4}, 0},
}};

constexpr double kBulletRadius = 10.0;

// One bullet from an edge into the first free bullet slot. Its three random
// draws come in a fixed order: the angle's, the speed's, the position's.
void launchEdgeBullet(Edge edge);
