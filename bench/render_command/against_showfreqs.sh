#!/usr/bin/env bash
# The render command against FFmpeg's showfreqs filter: 60 s of generated
# stereo music (tones, a wobbling sweep, gated bursts, noise) at 44.1 kHz,
# rendered at 800 × 400 and 33.33 frames per second (one per 30 ms tick) to an
# animated PNG, to PNG frames and to an MP4 video (H.264 and AAC), pinned to
# one core and on all cores, each beside `ffmpeg -filter_complex showfreqs`
# writing the same number of frames in the same form. Prints the min and the
# median wall time of REPEATS runs, the speed as a multiple of real time, and
# FFmpeg's time over ours.
#   bench/render_command/against_showfreqs.sh [BUILD_DIR] [REPEATS] [STYLES]
# STYLES: one style or several separated by commas (e.g. log,fire); FFmpeg's
# picture does not depend on it, so its times are measured once for all.
# Environment: SPECTREL2_BENCH_CPU, the core of the one-core runs (default 0);
# SPECTREL2_BENCH_FFMPEG=0 leaves FFmpeg's runs out (its columns read "-"),
# for a quick look at our side. Needs Debian's ffmpeg program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
repeats=${2:-5}
IFS=, read -r -a styles <<<"${3:-log}"
cpu=${SPECTREL2_BENCH_CPU:-0}
with_ffmpeg=${SPECTREL2_BENCH_FFMPEG:-1}
command="$build/apps/spectrel2/spectrel2"
work=$(mktemp -d /tmp/spectrel2-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
seconds=60

ffmpeg -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*(220+200*sin(2*PI*0.1*t))*t)+0.2*sin(2*PI*1760*t)*lt(mod(t\,0.5)\,0.25)+0.1*(random(0)-0.5)|0.3*sin(2*PI*330*t)+0.15*sin(2*PI*(2000+1500*sin(2*PI*0.07*t))*t)+0.1*(random(1)-0.5):s=44100:d=$seconds" \
  -c:a pcm_s16le "$work/in.wav"

# Runs "$@" REPEATS times into a fresh folder; prints "min median" in seconds.
timed() {
  local times=() start end
  for _ in $(seq "$repeats"); do
    rm -rf "$work/out"
    mkdir -p "$work/out"
    start=$(date +%s.%N)
    if ! "$@" >/dev/null 2>"$work/err"; then
      echo "failed: $*" >&2
      cat "$work/err" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.2f %.2f", a[1], a[int((NR + 1) / 2)] }'
}

showfreqs="showfreqs=s=800x400:mode=bar:ascale=log:fscale=log:rate=100/3"
# rows LABEL OUR-ARGUMENTS... -- FFMPEG-COMMAND...: FFmpeg's time once, then
# one row per style. `pin` holds the one-core prefix, if any.
rows() {
  local label=$1 ours=() theirs=() style
  shift
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local omin omed fmin=- fmed=-
  [ "$with_ffmpeg" != 0 ] && read -r fmin fmed <<<"$(timed "${pin[@]}" "${theirs[@]}")"
  for style in "${styles[@]}"; do
    read -r omin omed <<<"$(timed "${pin[@]}" "$command" "$work/in.wav" -t "$style" -g 800x400 -q "${ours[@]}")"
    awk -v l="$label, $style" -v a="$omin" -v b="$omed" -v c="$fmin" -v d="$fmed" -v s="$seconds" 'BEGIN {
      if (d == "-") printf "| %-30s | %6.2f | %6.2f | %6.1fx | %6s | %6s | %7s | %5s |\n", l, a, b, s / b, "-", "-", "-", "-"
      else printf "| %-30s | %6.2f | %6.2f | %6.1fx | %6.2f | %6.2f | %6.1fx | %5.2f |\n", l, a, b, s / b, c, d, s / d, d / b }'
  done
}

echo "60 s of stereo at 800 x 400, styles ${styles[*]}, $repeats runs; seconds (min, median); speed: real time / median"
echo "| output, style                  | ours   | median | speed   | ffmpeg | median | speed   | ffmpeg/ours |"
echo "|---|---|---|---|---|---|---|---|"
for cores in one all; do
  pin=()
  threads=()
  if [ "$cores" = one ]; then
    pin=(taskset -c "$cpu")
    threads=(-threads 1 -filter_threads 1)
  fi
  rows "APNG, $cores core(s)" -a "$work/out/a.png" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "$showfreqs" -plays 0 -f apng "$work/out/a.png"
  rows "PNG frames, $cores core(s)" -o "$work/out/f" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "$showfreqs" "$work/out/%06d.png"
  rows "MP4 video, $cores core(s)" --video "$work/out/v.mp4" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "[0:a]$showfreqs,format=yuv420p[v]" \
      -map "[v]" -map 0:a -c:v libx264 -preset veryfast -crf 20 -c:a aac "$work/out/v.mp4"
done
