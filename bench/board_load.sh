#!/usr/bin/env bash
# The board's load test against SQLite and against a PostgreSQL started for
# it (tests/board/with_postgres.sh), as rows for ./bench.sh:
#   name|figure|unit|goal|ratio|met (1/0)
# Then start-up at 1,000,000 stored plays (neroka_board_startup), the board
# under a bounded attack beside the same honest client alone, reads at
# 300,000 stored plays, the floods beside the honest client alone on 300,000
# plays, the copy and name tables (neroka_board_abuse, SQLite), and the
# attack and the floods against PostgreSQL.
# Run from the build folder; bounded (2,000 + 200 uploads a backend, two
# attack phases of about 30 s each a backend).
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

# abuse DB OUTPUT
abuse() {
  local db=$1 out=$2
  if [ "$(val checks "$out")" != passed ]; then
    echo "7 board $db under attack: checks|FAILED|-|all pass|-|0"
  fi
  local rc ra hc ha uc ua acc share used pp rp
  rc=$(val calm_ranking_p99_ms "$out"); ra=$(val attacked_ranking_p99_ms "$out")
  hc=$(val calm_healthz_p99_ms "$out"); ha=$(val attacked_healthz_p99_ms "$out")
  uc=$(val calm_upload_p99_ms "$out"); ua=$(val attacked_upload_p99_ms "$out")
  acc=$(val attacked_honest_accepted "$out")
  share=$(val attacker_share_of_worker_capacity "$out"); used=$(val attacker_share_of_verify_cpu "$out")
  pp=$(val big_page_p99_ms "$out"); rp=$(val big_ranking_p99_ms "$out")
  echo "7 attacked $db: /api/ranking p99 (alone $rc)|$ra|ms|<= 2 x alone|$(awk "BEGIN{printf \"%.2f\", $ra/($rc*2)}")|$(awk "BEGIN{print ($ra <= 2*$rc)}")"
  echo "7 attacked $db: /healthz p99 (alone $hc)|$ha|ms|<= 2 x alone|$(awk "BEGIN{printf \"%.2f\", $ha/($hc*2)}")|$(awk "BEGIN{print ($ha <= 2*$hc)}")"
  echo "7 attacked $db: honest upload p99 (alone $uc)|$ua|ms|<= 2000|$(awk "BEGIN{printf \"%.2f\", $ua/2000}")|$(awk "BEGIN{print ($ua <= 2000)}")"
  echo "7 attacked $db: honest uploads accepted|$acc|-|all|-|$(awk -F/ -v a="$acc" 'BEGIN{split(a,p,"/"); print (p[1] == p[2] && p[2] > 0)}')"
  echo "7 attacked $db: attacker CPU / worker capacity (of verify CPU used: $used)|$share|-|<= 0.5 (1 of 2 addresses)|$(awk "BEGIN{printf \"%.2f\", $share/0.5}")|$(awk "BEGIN{print ($share <= 0.5)}")"
  local qr fr qh fh facc where
  qr=$(val quiet_ranking_p99_ms "$out"); fr=$(val flooded_ranking_p99_ms "$out")
  qh=$(val quiet_healthz_p99_ms "$out"); fh=$(val flooded_healthz_p99_ms "$out")
  facc=$(val flooded_honest_accepted "$out")
  where=$db; [ "$db" = sqlite ] && where="sqlite at 300,000 plays"
  local fbr fbh
  fbr=$(val flooded_ranking_board_p99_ms "$out"); fbh=$(val flooded_healthz_board_p99_ms "$out")
  echo "7 flooded $where: /api/ranking p99 (alone $qr; the board's own $fbr)|$fr|ms|<= 2 x alone|$(awk "BEGIN{printf \"%.2f\", $fr/($qr*2)}")|$(awk "BEGIN{print ($fr <= 2*$qr)}")"
  echo "7 flooded $where: /healthz p99 (alone $qh; the board's own $fbh)|$fh|ms|<= 2 x alone|$(awk "BEGIN{printf \"%.2f\", $fh/($qh*2)}")|$(awk "BEGIN{print ($fh <= 2*$qh)}")"
  echo "7 flooded $where: honest uploads accepted|$facc|-|all|-|$(awk -F/ -v a="$facc" 'BEGIN{split(a,p,"/"); print (p[1] == p[2] && p[2] > 0)}')"
  local ce cu nr
  ce=$(val copy_table_entries "$out"); cu=$(val copy_table_uploads "$out"); nr=$(val name_table_refused "$out")
  if [ -n "$ce" ]; then
    echo "7 copy table: entries for one play sent $cu ways|$ce|-|1|-|$([ "$ce" = 1 ] && echo 1 || echo 0)"
    echo "7 name table: look-alikes of another key's name refused|$nr|-|all|-|$(awk -F/ -v a="$nr" 'BEGIN{split(a,p,"/"); print (p[1] == p[2] && p[2] > 0)}')"
  fi
  [ -n "$pp" ] || return 0
  echo "7 board 300,000 plays: GET / p99|$pp|ms|<= 20|$(awk "BEGIN{printf \"%.2f\", $pp/20}")|$(awk "BEGIN{print ($pp <= 20)}")"
  echo "7 board 300,000 plays: GET /api/ranking p99|$rp|ms|<= 20|$(awk "BEGIN{printf \"%.2f\", $rp/20}")|$(awk "BEGIN{print ($rp <= 20)}")"
}
# Start-up at 1,000,000 stored plays: the first answer (503 starting) and
# readiness, the best of three starts.
out=$(./neroka_board_startup 2>/dev/null)
if [ "$(val checks "$out")" = passed ]; then
  best() { grep -E "^run[0-9]_$1 " <<<"$out" | awk 'NR == 1 || $2 < m { m = $2 } END { print m }'; }
  first=$(best first_answer_ms); ready=$(best ready_ms)
  echo "7 board 1,000,000 plays: first answer after start (503 starting)|$first|ms|<= 1000|$(awk "BEGIN{printf \"%.2f\", $first/1000}")|$(awk "BEGIN{print ($first <= 1000)}")"
  echo "7 board 1,000,000 plays: start to ready (/healthz 200)|$ready|ms|-|-|1"
else
  echo "7 board 1,000,000 plays: start-up checks|FAILED|-|all pass|-|0"
fi

out=$(./neroka_board_abuse 2>/dev/null)
abuse sqlite "$out"
out=$("$here/../tests/board/with_postgres.sh" ./neroka_board_abuse 2>/dev/null)
abuse postgresql "$out"
