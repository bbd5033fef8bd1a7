#!/usr/bin/env bash
# The same play on every kind of machine: builds the rules core and
# neroka-sim (-DNEROKA_CORE_ONLY=ON) for each target below, and on each
# re-records every golden play script byte for byte against its committed
# replay, re-writes every committed trace, and verifies every golden replay
# and the record (data/kiroku.nrp) to its expected verdict and score
# (tests/golden/expected.list). Prints one row per target and exits 0 only
# when every target agrees with the committed files and with the native build.
#
#   x86-64        this machine's compiler, run here
#   x86-64-nofma  the same binary with the C library kept off its FMA code
#   i686          32-bit x86 (SSE2 arithmetic), linked statically, run here
#   arm64         g++-aarch64-linux-gnu, linked statically, run under qemu-aarch64-static
#   wasm          Debian's emscripten, run under Node on the real file system
#   win64         g++-mingw-w64-x86-64, run under Wine in a scratch prefix
#
# usage: scripts/portable-check.sh [TARGET...]   (default: all of them)
# Installs its toolchains (scripts/install-deps.sh portable) unless
# NEROKA_SKIP_DEPS=1. Builds into build-portable/TARGET (PORTABLE_DIR), kept
# for the next run; compiles go through ccache. Runs with mirt/ from the
# normal build (BUILD_DIR, default build) when there is one; the rules do not
# depend on it. JOBS bounds the compile jobs and the targets checked at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
out=${PORTABLE_DIR:-build-portable}
[[ $out == /* ]] || out=$root/$out
normal=${BUILD_DIR:-build}
[[ $normal == /* ]] || normal=$root/$normal
golden=$root/tests/golden
all_targets=(x86-64 x86-64-nofma i686 arm64 wasm win64)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "unknown target $t (${all_targets[*]})" >&2; exit 2; }
done
# Every other target is compared with the native one: it is always checked.
[[ " ${targets[*]} " == *" x86-64 "* ]] || targets=(x86-64 "${targets[@]}")

[ "${NEROKA_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh portable

work=$(mktemp -d)
wine_prefix=$work/wine
cleanup() {
  # Only the Wine server of our own scratch prefix, if one was started.
  if [ -d "$wine_prefix" ]; then WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# ---- the golden plays -------------------------------------------------------
# The boot play's length and date live in regenerate.sh, which made it.
boot_frames=$(sed -n 's/^boot_frames=\([0-9]*\).*/\1/p' "$golden/regenerate.sh")
boot_utc=$(sed -n 's/^boot_utc=\([0-9]*\).*/\1/p' "$golden/regenerate.sh")
[ -n "$boot_frames" ] && [ -n "$boot_utc" ] || { echo "no boot_frames/boot_utc in regenerate.sh" >&2; exit 2; }
# Inputs in one folder, copied once: every target reads them by relative
# names (Wine and Node see the same paths).
inputs=$work/in
mkdir -p "$inputs"
cp "$golden"/*.txt "$golden"/*.nrp "$golden"/*.csv "$golden/expected.list" "$inputs/"
cp "$root/data/kiroku.nrp" "$inputs/kiroku.nrp"
mirt=""
[ -d "$normal/mirt" ] && mirt=$normal/mirt

# ---- building ----------------------------------------------------------------
# build TARGET: configures and builds neroka-sim into $out/TARGET.
build() {
  local t=$1 dir=$out/$1 cmake=(cmake)
  local args=(-DNEROKA_CORE_ONLY=ON -DNEROKA_WERROR=ON -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo})
  case $t in
    x86-64) ;;
    i686) args+=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/toolchains/i686-linux-gnu.cmake") ;;
    arm64) args+=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/toolchains/aarch64-linux-gnu.cmake") ;;
    win64) args+=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/toolchains/x86_64-w64-mingw32.cmake") ;;
    wasm) cmake=(emcmake cmake) ;;
  esac
  "${cmake[@]}" -S "$root" -B "$dir" "${args[@]}" >"$work/build-$t.log" 2>&1 &&
    cmake --build "$dir" --target neroka-sim -j"$jobs" >>"$work/build-$t.log" 2>&1
}

# Debian's emscripten runs its JavaScript tools with node, which must find
# Debian's node modules (acorn) even when node itself came from elsewhere.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# emscripten locks its cache while it builds: without write access to the
# packaged one (not root), a copy of one's own, made once.
if [ -z "${EM_CACHE:-}" ] && [ -d /usr/share/emscripten/cache ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/neroka-emscripten
  [ -d "$EM_CACHE" ] || cp -a /usr/share/emscripten/cache "$EM_CACHE"
fi

declare -A build_seconds built
for t in "${targets[@]}"; do
  [ "$t" = x86-64-nofma ] && continue
  start=$(now)
  if build "$t"; then built[$t]=1; else
    echo "---- $t: build failed" >&2
    tail -30 "$work/build-$t.log" >&2
  fi
  build_seconds[$t]=$(since "$start")
done
build_seconds[x86-64-nofma]=-
[ -n "${built[x86-64]:-}" ] && built[x86-64-nofma]=1

# ---- running -----------------------------------------------------------------
# The C library's tunable that takes x86-64's FMA code paths away.
nofma_tunable=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4

# Whether the C library would use FMA (bit 12 of CPUID leaf 1's ECX among its
# usable features) under these GLIBC_TUNABLES: yes, no, or unknown.
fma_usable() {
  local ldso=/lib64/ld-linux-x86-64.so.2 v
  [ -x "$ldso" ] || { echo unknown; return; }
  v=$(GLIBC_TUNABLES=$1 "$ldso" --list-diagnostics 2>/dev/null |
    sed -n 's/^x86\.cpu_features\.features\[0x0\]\.active\[0x2\]=//p')
  [ -n "$v" ] || { echo unknown; return; }
  if (((v & 0x1000) != 0)); then echo yes; else echo no; fi
}

# A fresh Wine prefix, its server kept running for the checks (each program
# start then costs a tenth of a second instead of a second).
wine_env() {
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
}
wine_program() {
  if command -v wine64 >/dev/null; then echo wine64
  elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  else echo wine; fi
}
prepare_wine() {
  (
    wine_env
    "$(wine_program)" wineboot --init >"$work/wineboot.log" 2>&1 || true
    wineserver -w
    wineserver -p >/dev/null 2>&1
  )
}

# runner TARGET: the command that runs the target's neroka-sim, into `run`.
runner() {
  local dir=$out/$1
  case $1 in
    x86-64) run=("$dir/neroka-sim") ;;
    x86-64-nofma) run=(env GLIBC_TUNABLES=$nofma_tunable "$out/x86-64/neroka-sim") ;;
    i686) run=("$dir/neroka-sim") ;;
    arm64) run=(qemu-aarch64-static "$dir/neroka-sim") ;;
    wasm) run=(node "$dir/neroka-sim.js") ;;
    win64) run=("$(wine_program)" "$dir/neroka-sim.exe") ;;
  esac
}

# check TARGET: runs everything in $work/TARGET; leaves `result` (the counts),
# `outputs` (every program's output, to compare with the native build's) and
# `failures` (what went wrong, one a line).
check() {
  local t=$1 dir=$work/$1 start
  start=$(now)
  mkdir -p "$dir"
  cd "$dir"
  ln -s "$inputs" in
  [ -z "$mirt" ] || ln -s "$mirt" mirt
  [ "$t" != win64 ] || wine_env
  local run
  runner "$t"
  # Wine writes its standard output with CR LF line ends. A program that
  # hangs (an emulator gone wrong) is stopped long after any run would end.
  sim() { timeout 900 "${run[@]}" "$@" 2>>stderr.log | tr -d '\r'; }
  local plays=0 plays_of=0 traces=0 traces_of=0 verifies=0 verifies_of=0
  : >outputs
  : >failures
  local s name trace
  for s in in/*.txt; do
    name=$(basename "$s" .txt)
    [ "$name" = boot ] && continue
    trace=()
    [ -f "in/$name.csv" ] && trace=(--trace "$name.csv")
    echo "play $name: $(sim --play "$s" --record "$name.nrp" "${trace[@]}")" >>outputs
    plays_of=$((plays_of + 1))
    if cmp -s "$name.nrp" "in/$name.nrp"; then plays=$((plays + 1)); else
      echo "$name.txt records other bytes than $name.nrp" >>failures
    fi
    if [ ${#trace[@]} -gt 0 ]; then
      traces_of=$((traces_of + 1))
      if cmp -s "$name.csv" "in/$name.csv"; then traces=$((traces + 1)); else
        echo "$name.csv differs from row $(first_row "$name.csv" "in/$name.csv")" >>failures
      fi
    fi
  done
  # From start-up, as regenerate.sh made it: the game's own kept replay.
  echo "boot: $(sim --boot in/boot.txt --frames "$boot_frames" --sysdata sysdata --utc "$boot_utc" \
    --trace boot.csv)" >>outputs
  plays_of=$((plays_of + 1))
  if cmp -s sysdata/replays/last.nrp in/boot.nrp; then plays=$((plays + 1)); else
    echo "boot.txt keeps another replay than boot.nrp" >>failures
  fi
  traces_of=$((traces_of + 1))
  if cmp -s boot.csv in/boot.csv; then traces=$((traces + 1)); else
    echo "boot.csv differs from row $(first_row boot.csv in/boot.csv)" >>failures
  fi
  # Each golden replay to its line of expected.list; the record to the score it claims.
  local replay verdict score frames got
  while read -r replay verdict score frames; do
    [[ -z $replay || $replay == \#* ]] && continue
    got=$(sim --verify "in/$replay" || true)
    echo "verify $replay: $got" >>outputs
    verifies_of=$((verifies_of + 1))
    if [[ $got == "{\"verdict\":\"$verdict\",\"score\":$score,\"recordedScore\":$score,\"frames\":$frames}" ]]; then
      verifies=$((verifies + 1))
    else
      echo "$replay: $got, wanted $verdict $score in $frames frames" >>failures
    fi
  done <in/expected.list
  got=$(sim --verify in/kiroku.nrp || true)
  echo "verify kiroku.nrp: $got" >>outputs
  verifies_of=$((verifies_of + 1))
  score=$(sed -n 's/.*"recordedScore":\([0-9]*\).*/\1/p' <<<"$got")
  if [[ -n $score && $got == "{\"verdict\":\"ok\",\"score\":$score,"* ]]; then
    verifies=$((verifies + 1))
  else
    echo "kiroku.nrp: $got" >>failures
  fi
  echo "$plays/$plays_of $traces/$traces_of $verifies/$verifies_of $(since "$start")" >result
}

# The first row (1 = the header) where two traces differ.
first_row() {
  cmp "$1" "$2" 2>/dev/null | sed -n 's/.* line \([0-9]*\).*/\1/p' | head -1
}

if [[ " ${targets[*]} " == *" win64 "* && -n "${built[win64]:-}" ]]; then
  start=$(now)
  prepare_wine
  echo "a Wine prefix made in $(since "$start") s"
fi
for t in "${targets[@]}"; do
  [ -n "${built[$t]:-}" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (check "$t") &
done
wait

# ---- the table ---------------------------------------------------------------
native_outputs=$work/x86-64/outputs
ok=1
printf '%-14s %8s %7s %7s %9s  %-7s %8s\n' target "build s" plays traces verifies result "check s"
for t in "${targets[@]}"; do
  if ! [ -f "$work/$t/result" ]; then
    printf '%-14s %8s %7s %7s %9s  %-7s %8s\n' "$t" "${build_seconds[$t]}" - - - DIFFER -
    ok=0
    continue
  fi
  read -r plays traces verifies seconds <"$work/$t/result"
  verdict=agree
  if [ -s "$work/$t/failures" ]; then verdict=DIFFER; fi
  if ! cmp -s "$work/$t/outputs" "$native_outputs"; then
    verdict=DIFFER
    [ -s "$work/$t/failures" ] || echo "the programs' output differs from the native build's" >>"$work/$t/failures"
  fi
  [ $verdict = agree ] || ok=0
  printf '%-14s %8s %7s %7s %9s  %-7s %8s\n' "$t" "${build_seconds[$t]}" "$plays" "$traces" "$verifies" \
    "$verdict" "$seconds"
done
if [[ " ${targets[*]} " == *" x86-64-nofma "* ]]; then
  case "$(fma_usable "")/$(fma_usable "$nofma_tunable")" in
    yes/no) echo "x86-64-nofma: the C library uses FMA here, and not with GLIBC_TUNABLES=$nofma_tunable" ;;
    no/no) echo "x86-64-nofma: this CPU has no FMA, so x86-64 already takes the path without it" ;;
    */yes) echo "x86-64-nofma: GLIBC_TUNABLES=$nofma_tunable did not take FMA away"; ok=0 ;;
    *) echo "x86-64-nofma: whether the C library uses FMA cannot be told here" ;;
  esac
fi
[ -n "$mirt" ] || echo "(no $normal/mirt: the plays ran without the game's pictures and sounds, as regenerate.sh runs them)"
for t in "${targets[@]}"; do
  [ -s "$work/$t/failures" ] || continue
  echo "---- $t"
  head -20 "$work/$t/failures"
  [ ! -s "$work/$t/stderr.log" ] || sed 's/^/  stderr: /' "$work/$t/stderr.log" | head -5
done
if [ $ok = 1 ]; then
  echo "every target agrees with the native build"
else
  echo "some targets play differently (see above)"
  exit 1
fi
