// What GET /metrics shows, in the Prometheus text format (version 0.0.4):
// counters and histograms kept as the board runs, gauges read when scraped.
// Every label takes values from a short fixed list (routes, statuses,
// reasons, store operations), never from what a client sends, so the page
// stays small however the board is used.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace board {

class CounterFamily {
 public:
  CounterFamily(std::string name, std::string help, std::vector<std::string> labels);
  void add(std::initializer_list<std::string_view> labelValues, double amount = 1);
  // Shown at 0 before the first add, so a rate is defined from the start.
  void declare(std::initializer_list<std::string_view> labelValues);
  double value(std::initializer_list<std::string_view> labelValues) const;
  void render(std::string& out) const;

 private:
  std::string name_, help_;
  std::vector<std::string> labels_;
  mutable std::mutex mutex_;
  std::map<std::vector<std::string>, double> values_;
};

class HistogramFamily {
 public:
  HistogramFamily(std::string name, std::string help, std::vector<std::string> labels,
                  std::vector<double> bounds);
  void observe(std::initializer_list<std::string_view> labelValues, double value);
  uint64_t count(std::initializer_list<std::string_view> labelValues) const;
  void render(std::string& out) const;

 private:
  struct Series {
    std::vector<uint64_t> buckets;  // one per bound, not cumulative
    uint64_t count = 0;
    double sum = 0;
  };
  std::string name_, help_;
  std::vector<std::string> labels_;
  std::vector<double> bounds_;
  mutable std::mutex mutex_;
  std::map<std::vector<std::string>, Series> series_;
};

// What the board reads from its parts at each scrape.
struct GaugeReadings {
  bool ready = false;
  bool stopping = false;
  double startTimeSeconds = 0;  // since 1970
  int64_t verifyWaiting = 0;
  int64_t verifyRunning = 0;
  int64_t verifyQueueCapacity = 0;
  int64_t workers = 0;
  int64_t workersAlive = 0;
  int64_t workerRestarts = 0;
  int64_t connectionsOpen = 0;
  int64_t connectionsMax = 0;
  int64_t plays = 0;
  int64_t players = 0;
  int64_t refusalsRemembered = 0;
};

struct Metrics {
  Metrics();

  CounterFamily requests;
  HistogramFamily requestSeconds;
  CounterFamily uploads;
  HistogramFamily verifyWaitSeconds;
  HistogramFamily verifySeconds;
  CounterFamily verifyCpuSeconds;
  CounterFamily connections;
  CounterFamily connectionsRefused;
  CounterFamily connectionsDropped;
  CounterFamily rateLimited;
  HistogramFamily storeSeconds;
  CounterFamily storeErrors;
  CounterFamily logReopens;
  CounterFamily configReloads;

  // The whole page.
  std::string render(const GaugeReadings& gauges) const;
};

// The board's one set (a process runs one board).
Metrics& metrics();

}  // namespace board
