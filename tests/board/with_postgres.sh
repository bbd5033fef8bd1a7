#!/usr/bin/env bash
# Runs a command with a PostgreSQL 15 of its own: a cluster made with initdb
# in a scratch folder, listening on a free 127.0.0.1 port only, run as an
# unprivileged user (PostgreSQL refuses root; CI runs as root), and always
# stopped and removed at the end, whatever the command did.
# The command finds it in NEROKA_BOARD_PG (a postgresql:// URL).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"

bindir=""
for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && bindir=$d && break
done
[ -n "$bindir" ] || fail "with_postgres.sh: PostgreSQL is not installed (scripts/install-deps.sh)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/neroka-pg.XXXXXX")
chmod 755 "$scratch"
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$scratch"
  as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
run() { (cd "$scratch" && "${as_owner[@]}" "$@"); }

started=0
cleanup() {
  if [ "$started" = 1 ]; then
    run "$bindir/pg_ctl" -D "$scratch/data" -m immediate -w -t "$bound" stop >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
# (In place of the helper's own: the cluster must stop before its folder goes.)
trap cleanup EXIT INT TERM

# Trust on a loopback-only scratch cluster: there is no password to keep.
run "$bindir/initdb" -D "$scratch/data" -U board --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null

# A port nobody answers on; the start fails if another process takes it
# first, so a few tries.
for attempt in 1 2 3 4 5 6 7 8; do
  port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
  if run "$bindir/pg_ctl" -D "$scratch/data" -l "$scratch/postgres.log" -w -t "$bound" \
      -o "-p $port -c listen_addresses=127.0.0.1 -k $scratch -c fsync=off" start >/dev/null; then
    started=1
    break
  fi
done
fail_log=$scratch/postgres.log
[ "$started" = 1 ] || fail "with_postgres.sh: PostgreSQL did not start"
fail_log=""
run "$bindir/createdb" -h 127.0.0.1 -p "$port" -U board board

export NEROKA_BOARD_PG="postgresql://board@127.0.0.1:$port/board"
status=0
"$@" || status=$?
exit $status
