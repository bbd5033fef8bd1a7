// The board's counters and histograms and their text for Prometheus.
#include "board/metrics.h"

#include <cmath>
#include <cstdio>

#include "board/board_version.h"
#include "board/store.h"
#include "game/play_recorder.h"

namespace board {
namespace {

// Upper bounds in seconds. They must ascend: observe stops at the first bound that holds the
// value, and render adds the buckets up in this order. A value above the last bound fits no bucket
// and shows only in the +Inf line.
const std::vector<double> kRequestBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                            0.1,    0.25,  0.5,    1,     2.5,  5,     10};
// Shared by the waiting time and the re-run time, so those two histograms can be compared bucket
// by bucket.
const std::vector<double> kVerifyBounds = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                           0.5,   1,     2.5,  5,     10,   30,  60};

// Whole numbers print without a decimal point, other values from a million up with three decimals,
// the rest with nine significant digits: 3 gives 3, 0.0025 gives 0.0025, 1234567.5 gives
// 1234567.500.
std::string number(double v) {
  // printf would write inf, while the text format spells it +Inf and -Inf.
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[40];
  // Below 1e15 a double still holds every whole number exactly, so counts print digit for digit.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else if (std::fabs(v) >= 1e6) {
    // Nine significant digits would turn 1700000000.123 into 1.7e+09.
    std::snprintf(buf, sizeof buf, "%.3f", v);  // a date in seconds, to the millisecond
  } else {
    std::snprintf(buf, sizeof buf, "%.9g", v);
  }
  return buf;
}

// Escapes the three characters the text format reserves inside a quoted label: a raw quote would
// end the value early, and a raw newline would split the sample line in two. Each input character
// is looked at once, so an added backslash is not escaped again.
std::string labelValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// {a="x",b="y"} (with `extra` last, for a bucket's le), or nothing.
std::string labelSet(const std::vector<std::string>& names, const std::vector<std::string>& values,
                     const std::string& extra = {}) {
  // An unlabelled metric gets no braces, but the bucket lines of an unlabelled histogram still do,
  // because their le arrives in `extra`.
  if (names.empty() && extra.empty()) return "";
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    // Names and values pair up by position and the index is not checked, so callers must give as
    // many values as the family has label names.
    out += names[i] + "=\"" + labelValue(values[i]) + "\"";
  }
  if (!extra.empty()) {
    // The comma is needed only after a real label: {route="x",le="0.1"} but {le="0.1"}. `extra`
    // goes in as it stands, already quoted.
    if (!names.empty()) out += ',';
    out += extra;
  }
  return out + "}";
}

// The map keeps its keys longer than the caller's views may live, so the text is copied. Order
// counts: the same values in another order make another series.
std::vector<std::string> key(std::initializer_list<std::string_view> values) {
  std::vector<std::string> k;
  k.reserve(values.size());
  for (std::string_view v : values) k.emplace_back(v);
  return k;
}

// Goes once before a metric's samples. The help text is not escaped, so it must hold no newline or
// backslash.
void header(std::string& out, const std::string& name, const std::string& help, const char* type) {
  out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Writes a complete metric, header and one unlabelled sample. Nothing is kept between scrapes.
void gauge(std::string& out, const char* name, const char* help, double value) {
  header(out, name, help, "gauge");
  out += std::string(name) + " " + number(value) + "\n";
}

}  // namespace

CounterFamily::CounterFamily(std::string name, std::string help, std::vector<std::string> labels)
    : name_(std::move(name)), help_(std::move(help)), labels_(std::move(labels)) {
  // Without labels there is one series, under the empty key, and it can start at 0 here. With
  // labels the values are not known yet, which is what declare is for.
  if (labels_.empty()) values_[{}] = 0;
}

void CounterFamily::add(std::initializer_list<std::string_view> labelValues, double amount) {
  std::lock_guard lock(mutex_);
  // A new set of labels starts at 0 and then takes the amount. Prometheus expects counters only to
  // rise, so the amount must not be negative.
  values_[key(labelValues)] += amount;
}

void CounterFamily::declare(std::initializer_list<std::string_view> labelValues) {
  std::lock_guard lock(mutex_);
  // try_emplace leaves an existing count alone, so declaring late or twice does not reset it.
  values_.try_emplace(key(labelValues), 0);
}

double CounterFamily::value(std::initializer_list<std::string_view> labelValues) const {
  std::lock_guard lock(mutex_);
  // Looked up without inserting, so asking for a value does not add a series to the page.
  auto it = values_.find(key(labelValues));
  return it == values_.end() ? 0 : it->second;
}

void CounterFamily::render(std::string& out) const {
  header(out, name_, help_, "counter");
  // Held over the whole loop, so one family's lines belong to one moment, while add waits. The map
  // is sorted, which keeps the line order steady from scrape to scrape.
  std::lock_guard lock(mutex_);
  for (const auto& [labels, v] : values_)
    out += name_ + labelSet(labels_, labels) + " " + number(v) + "\n";
}

HistogramFamily::HistogramFamily(std::string name, std::string help,
                                 std::vector<std::string> labels, std::vector<double> bounds)
    : name_(std::move(name)),
      help_(std::move(help)),
      labels_(std::move(labels)),
      bounds_(std::move(bounds)) {
  if (labels_.empty()) series_[{}].buckets.assign(bounds_.size(), 0);
}

// Puts a value in at most one bucket; render makes the buckets cumulative. With the request
// bounds, 0.003 passes 0.0025 and counts under 0.005.
void HistogramFamily::observe(std::initializer_list<std::string_view> labelValues, double value) {
  std::lock_guard lock(mutex_);
  Series& s = series_[key(labelValues)];
  // A series made by the line above has no buckets yet; render indexes one per bound, so they are
  // sized before anything is counted.
  if (s.buckets.empty()) s.buckets.assign(bounds_.size(), 0);
  for (size_t i = 0; i < bounds_.size(); ++i) {
    // The bound itself belongs to its bucket, as le means less than or equal.
    if (value <= bounds_[i]) {
      ++s.buckets[i];
      // Without this the value would land in every larger bucket too, and render would count it
      // several times.
      break;
    }
  }
  // Counted even when no bucket took the value, so the +Inf line can include it.
  ++s.count;
  s.sum += value;
}

uint64_t HistogramFamily::count(std::initializer_list<std::string_view> labelValues) const {
  std::lock_guard lock(mutex_);
  auto it = series_.find(key(labelValues));
  return it == series_.end() ? 0 : it->second.count;
}

void HistogramFamily::render(std::string& out) const {
  header(out, name_, help_, "histogram");
  std::lock_guard lock(mutex_);
  for (const auto& [labels, s] : series_) {
    // Starts afresh for each series. Buckets 2, 0, 1 with a count of 4 print as 2, 2, 3 and then 4
    // for +Inf.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
      cumulative += s.buckets[i];
      out += name_ + "_bucket" + labelSet(labels_, labels, "le=\"" + number(bounds_[i]) + "\"") +
             " " + std::to_string(cumulative) + "\n";
    }
    // Taken from the count, not the running sum, which misses values above the last bound; +Inf
    // must equal _count.
    out += name_ + "_bucket" + labelSet(labels_, labels, "le=\"+Inf\"") + " " +
           std::to_string(s.count) + "\n";
    out += name_ + "_sum" + labelSet(labels_, labels) + " " + number(s.sum) + "\n";
    out += name_ + "_count" + labelSet(labels_, labels) + " " + std::to_string(s.count) + "\n";
  }
}

// The label names given here fix the order in which add, observe and declare must list their
// values: uploads takes the outcome, then the reason. Histogram names carry no suffix, since
// render appends _bucket, _sum and _count.
Metrics::Metrics()
    : requests("neroka_board_http_requests_total", "HTTP requests answered, by route and status.",
               {"route", "status"}),
      requestSeconds("neroka_board_http_request_duration_seconds",
                     "Time from a request's first byte to its answer, by route.", {"route"},
                     kRequestBounds),
      uploads("neroka_board_uploads_total",
              "Uploads answered, by outcome (stored, duplicate, refused, failed) and reason.",
              {"outcome", "reason"}),
      verifyWaitSeconds("neroka_board_verify_wait_seconds",
                        "Time an upload waited in the verify line before a worker took it.", {},
                        kVerifyBounds),
      verifySeconds("neroka_board_verify_duration_seconds",
                    "Wall time of one re-run in a verify worker.", {}, kVerifyBounds),
      verifyCpuSeconds("neroka_board_verify_cpu_seconds_total",
                       "CPU time the verify workers spent re-running replays.", {}),
      connections("neroka_board_connections_total", "TCP connections taken.", {}),
      connectionsRefused("neroka_board_connections_refused_total",
                         "Connections refused before a request, by reason.", {"reason"}),
      connectionsDropped("neroka_board_connections_dropped_total",
                         "Requests cut off by the board (timeout, body cut short).", {"reason"}),
      rateLimited("neroka_board_rate_limited_total",
                  "Requests refused with 429 by the per-address rate limit, by kind.", {"kind"}),
      storeSeconds("neroka_board_store_duration_seconds",
                   "Time of one database operation, by operation.", {"op"}, kRequestBounds),
      storeErrors("neroka_board_store_errors_total",
                  "Database operations that failed, by operation.", {"op"}),
      logReopens("neroka_board_log_reopens_total", "Times the log file was opened again (SIGHUP).",
                 {}),
      configReloads("neroka_board_config_reloads_total",
                    "Configuration reloads (SIGHUP), by result.", {"result"}) {
  for (const char* r : {"ok", "failed"}) configReloads.declare({r});
  for (const char* k : {"read", "upload"}) rateLimited.declare({k});
  for (const char* r : {"per-address", "max-connections"}) connectionsRefused.declare({r});
  for (const char* r : {"timeout", "cut-short"}) connectionsDropped.declare({r});
  uploads.declare({"stored", "ok"});
}

// Each family locks itself only while it is printed, so the page is no single snapshot: an event
// counted during the scrape may show in one family and not yet in another.
std::string Metrics::render(const GaugeReadings& g) const {
  std::string out;
  out.reserve(16384);
  // The facts sit in the labels and the value stays 1. It is written out here because gauge takes
  // no labels.
  header(out, "neroka_board_build_info", "The board's version, rules version and schema; always 1.",
         "gauge");
  out += "neroka_board_build_info{version=\"" + labelValue(kBoardVersion) + "\",rules=\"" +
         std::to_string(kRulesVersion) + "\",schema=\"" + std::to_string(kSchemaVersion) +
         "\"} 1\n";
  gauge(out, "neroka_board_start_time_seconds", "When the board started, in seconds since 1970.",
        g.startTimeSeconds);
  gauge(out, "neroka_board_ready", "1 once the board answers requests (caches loaded), else 0.",
        g.ready ? 1 : 0);
  gauge(out, "neroka_board_stopping", "1 while the board is stopping, else 0.", g.stopping ? 1 : 0);
  requests.render(out);
  requestSeconds.render(out);
  uploads.render(out);
  gauge(out, "neroka_board_verify_queue_length", "Uploads waiting for a verify worker.",
        double(g.verifyWaiting));
  gauge(out, "neroka_board_verify_queue_capacity", "Uploads that may wait for a verify worker.",
        double(g.verifyQueueCapacity));
  gauge(out, "neroka_board_verify_running", "Uploads being re-run now.", double(g.verifyRunning));
  verifyWaitSeconds.render(out);
  verifySeconds.render(out);
  verifyCpuSeconds.render(out);
  gauge(out, "neroka_board_verify_workers", "Verify worker processes the board keeps.",
        double(g.workers));
  gauge(out, "neroka_board_verify_workers_alive", "Verify worker processes running now.",
        double(g.workersAlive));
  // The total arrives with the readings instead of living in a CounterFamily, so it is written by
  // hand; gauge would give it the wrong type.
  header(out, "neroka_board_verify_worker_restarts_total",
         "Verify workers that died or hung and were started again.", "counter");
  out += "neroka_board_verify_worker_restarts_total " + number(double(g.workerRestarts)) + "\n";
  gauge(out, "neroka_board_connections_open", "TCP connections open now.",
        double(g.connectionsOpen));
  gauge(out, "neroka_board_connections_max", "TCP connections the board holds at most.",
        double(g.connectionsMax));
  connections.render(out);
  connectionsRefused.render(out);
  connectionsDropped.render(out);
  rateLimited.render(out);
  storeSeconds.render(out);
  storeErrors.render(out);
  gauge(out, "neroka_board_plays", "Visible plays stored.", double(g.plays));
  gauge(out, "neroka_board_players", "Players with a visible play.", double(g.players));
  gauge(out, "neroka_board_refusals_remembered",
        "Refused plays remembered and answered again without a re-run.",
        double(g.refusalsRemembered));
  logReopens.render(out);
  configReloads.render(out);
  return out;
}

Metrics& metrics() {
  // Built on the first call, once even if several threads make it together; every caller shares
  // the same families.
  static Metrics m;
  return m;
}

}  // namespace board
