#!/usr/bin/env bash
# The render command against FFmpeg's showfreqs filter: 60 s of generated
# stereo music (tones, a wobbling sweep, gated bursts, noise) at 44.1 kHz,
# rendered at 800 × 400 and 33.33 frames per second (one per 30 ms tick) to an
# animated PNG, to PNG frames, to an MP4 video (H.264 and AAC) and to a WebM
# video (VP9 and Opus), pinned to one core and on all cores, and to a 1920 ×
# 1080 MP4 on all cores, each beside `ffmpeg -filter_complex showfreqs`
# writing the same number of frames in the same form with the same encoder
# settings. The two commands run in turn, ours then FFmpeg's, REPEATS times,
# so that a shared machine's drift touches both alike. Prints the min and the
# median wall time, the speed as a multiple of real time, FFmpeg's time over
# ours, and both peak memories (largest resident set, min and median).
#   bench/render_command/against_showfreqs.sh [BUILD_DIR] [REPEATS] [STYLES]
# STYLES: one style or several separated by commas (e.g. log,fire); FFmpeg's
# picture does not depend on it, so its times are measured once for all.
# Environment: SPECTREL2_BENCH_CPU, the core of the one-core runs (default 0);
# SPECTREL2_BENCH_FFMPEG=0 leaves FFmpeg's runs out (its columns read "-"),
# for a quick look at our side; SPECTREL2_BENCH_ROWS, a pattern the rows'
# labels must match (e.g. 'video'). Needs Debian's ffmpeg and time programs.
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

only=${SPECTREL2_BENCH_ROWS:-}

# One run of "$@" into a fresh folder; appends "seconds peak-KB" to FILE.
once() {
  local file=$1
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! /usr/bin/time -f "%e %M" -o "$work/measure" "$@" >/dev/null 2>"$work/err"; then
    echo "failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  fi
  cat "$work/measure" >>"$file"
}

# "min median" of column COLUMN of FILE.
spread() {
  sort -g -k "$2" "$1" | awk -v c="$2" '{ a[NR] = $c } END { printf "%s %s", a[1], a[int((NR + 1) / 2)] }'
}

showfreqs="showfreqs=s=800x400:mode=bar:ascale=log:fscale=log:rate=100/3"
# row LABEL GEOMETRY OUR-ARGUMENTS... -- FFMPEG-COMMAND...: one row per style,
# ours and FFmpeg's runs taking turns. `pin` holds the one-core prefix, if any.
row() {
  local label=$1 geometry=$2 ours=() theirs=() style
  shift 2
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  [ -n "$only" ] && ! [[ "$label" =~ $only ]] && return
  for style in "${styles[@]}"; do
    : >"$work/ours"
    : >"$work/theirs"
    for _ in $(seq "$repeats"); do
      once "$work/ours" "${pin[@]}" "$command" "$work/in.wav" -t "$style" -g "$geometry" -q "${ours[@]}"
      [ "$with_ffmpeg" != 0 ] && once "$work/theirs" "${pin[@]}" "${theirs[@]}"
    done
    local omin omed fmin=- fmed=- omem omemd fmem=- fmemd=-
    read -r omin omed <<<"$(spread "$work/ours" 1)"
    read -r omem omemd <<<"$(spread "$work/ours" 2)"
    if [ "$with_ffmpeg" != 0 ]; then
      read -r fmin fmed <<<"$(spread "$work/theirs" 1)"
      read -r fmem fmemd <<<"$(spread "$work/theirs" 2)"
    fi
    awk -v l="$label, $style" -v a="$omin" -v b="$omed" -v c="$fmin" -v d="$fmed" -v s="$seconds" \
      -v m="$omem" -v n="$omemd" -v p="$fmem" -v q="$fmemd" 'BEGIN {
      if (d == "-") printf "| %-34s | %6.2f | %6.2f | %6.1fx | %6s | %6s | %7s | %5s | %4d / %4d MB | %13s |\n", l, a, b, s / b, "-", "-", "-", "-", m / 1024, n / 1024, "-"
      else printf "| %-34s | %6.2f | %6.2f | %6.1fx | %6.2f | %6.2f | %6.1fx | %5.2f | %4d / %4d MB | %4d / %4d MB |\n", l, a, b, s / b, c, d, s / d, d / b, m / 1024, n / 1024, p / 1024, q / 1024 }'
  done
}

# The encoders' settings, ours too: keyframes every 2 s.
x264=(-c:v libx264 -preset veryfast -crf 20 -g 66 -c:a aac -b:a 160k)
vp9=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 6 -crf 30 -b:v 0 -g 66 -c:a libopus -b:a 160k)

echo "60 s of stereo, styles ${styles[*]}, $repeats runs each, in turn; seconds (min, median); speed: real time / median; memory: peak resident (min / median)"
echo "| output, style                      | ours   | median | speed   | ffmpeg | median | speed   | ffmpeg/ours | our memory | ffmpeg memory |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for cores in one all; do
  pin=()
  threads=()
  if [ "$cores" = one ]; then
    pin=(taskset -c "$cpu")
    threads=(-threads 1 -filter_threads 1)
  fi
  row "APNG, $cores core(s)" 800x400 -a "$work/out/a.png" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "$showfreqs" -plays 0 -f apng "$work/out/a.png"
  row "PNG frames, $cores core(s)" 800x400 -o "$work/out/f" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "$showfreqs" "$work/out/%06d.png"
  row "MP4 video, $cores core(s)" 800x400 --video "$work/out/v.mp4" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "[0:a]$showfreqs,format=yuv420p[v]" \
      -map "[v]" -map 0:a "${x264[@]}" "$work/out/v.mp4"
  row "WebM video, $cores core(s)" 800x400 --video "$work/out/v.webm" -- \
    ffmpeg -v error -y "${threads[@]}" -i "$work/in.wav" -filter_complex "[0:a]$showfreqs,format=yuv420p[v]" \
      -map "[v]" -map 0:a "${vp9[@]}" "$work/out/v.webm"
done
pin=()
row "1080p MP4 video, all cores" 1920x1080 --video "$work/out/v.mp4" -- \
  ffmpeg -v error -y -i "$work/in.wav" -filter_complex "[0:a]${showfreqs/800x400/1920x1080},format=yuv420p[v]" \
    -map "[v]" -map 0:a "${x264[@]}" "$work/out/v.mp4"
