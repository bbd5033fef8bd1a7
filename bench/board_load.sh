#!/usr/bin/env bash
# The board's load test against SQLite and against a PostgreSQL started for
# it (tests/board/with_postgres.sh), as rows for ./bench.sh:
#   name|figure|unit|goal|ratio|met (1/0)
# Run from the build folder; bounded (2,000 + 200 uploads a backend).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

val() { awk -v k="$1" '$1 == k { print $2; exit }' <<<"$2"; }
rows() {
  local db=$1 out=$2
  if [ "$(val checks "$out")" != passed ]; then
    echo "7 board on $db: load test checks|FAILED|-|all pass|-|0"
    return
  fi
  local p50 p99 rp99 ratio per sim
  p50=$(val load_p50_ms "$out"); p99=$(val load_p99_ms "$out"); rp99=$(val ranking_p99_ms "$out")
  ratio=$(val ratio_per_core "$out"); per=$(val verified_per_s_per_worker "$out"); sim=$(val sim_verify_alone_per_s "$out")
  echo "7 board $db: 2000 uploads (50 distinct), p50/p99|$p50 / $p99|ms|-|-|1"
  echo "7 board $db: GET /api/ranking p99 under load|$rp99|ms|<= 20|$(awk "BEGIN{printf \"%.2f\", $rp99/20}")|$(awk "BEGIN{print ($rp99 <= 20)}")"
  echo "7 board $db: verified/s per core (sim alone $sim)|$per|/s|>= 0.8 x sim|$ratio|$(awk "BEGIN{print ($ratio >= 0.8)}")"
}

out=$(./neroka_board_load 2>/dev/null)
rows sqlite "$out"
out=$("$here/../tests/board/with_postgres.sh" ./neroka_board_load 2>/dev/null)
rows postgresql "$out"
