#!/usr/bin/env bash
# spectrel2vis through GStreamer's own tools, with the plugin of the build
# tree: gst-inspect-1.0 finds the element and every property; gst-launch-1.0
# turns a generated FLAC into the render command's frames, pixel for pixel,
# with nothing of ours left alive for the leak tracer; playbin takes the
# element as its visualisation; a broken file fails cleanly.
#   tools_test.sh PLUGIN_DIR RENDER_COMMAND TOOLS_SUPPORT
set -euo pipefail
plugin_dir=$1 render_command=$2 support=$3
work=$(mktemp -d /tmp/spectrel2-gst-tools.XXXXXX)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$work/registry.bin
unset DISPLAY
fail() { echo "FAIL: $*" >&2; exit 1; }

# The element and every property of the catalogue.
gst-inspect-1.0 spectrel2vis >"$work/inspect.txt" || fail "gst-inspect-1.0 does not find spectrel2vis"
grep -q "Klass *Visualization" "$work/inspect.txt" || fail "not of the class Visualization"
"$support" properties >"$work/properties.txt"
[ -s "$work/properties.txt" ] || fail "no properties listed"
while read -r name; do
  grep -Eq "^  $name +:" "$work/inspect.txt" || fail "gst-inspect-1.0 does not list $name"
done <"$work/properties.txt"
grep -q '"fire"' "$work/inspect.txt" || grep -q '(3): fire' "$work/inspect.txt" || fail "vis-type lists no fire"

# One second of a tone and a sweep as 16-bit stereo FLAC.
gst-launch-1.0 -q audiotestsrc wave=saw freq=330 volume=0.5 num-buffers=20 samplesperbuffer=2205 \
  ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! flacenc ! filesink location="$work/in.flac" ||
  fail "cannot make the FLAC"

# Our frames through a decoding pipeline, with the leak tracer watching.
mkdir -p "$work/gst" "$work/command"
GST_TRACERS=leaks GST_DEBUG=GST_TRACER:7 GST_DEBUG_FILE="$work/leaks.log" \
  gst-launch-1.0 -q filesrc location="$work/in.flac" ! decodebin ! audioconvert ! audioresample \
  ! spectrel2vis vis-type=fire border-style=raised ! video/x-raw,width=320,height=160 ! videoconvert ! pngenc \
  ! multifilesink location="$work/gst/frame-%06d.png" || fail "the pipeline failed"
grep -q "format string: object-alive" "$work/leaks.log" || fail "the leak tracer did not run"
# Its records of objects still alive at the end name their types.
if grep -E "object-alive|object-refings" "$work/leaks.log" | grep -qi spectrel2; then
  grep -i spectrel2 "$work/leaks.log" >&2
  fail "the leak tracer finds objects of ours alive"
fi
"$render_command" "$work/in.flac" -t fire --border=raised -g 320x160 -q -o "$work/command" ||
  fail "the render command failed"
ours=$(find "$work/gst" -name '*.png' | wc -l)
theirs=$(find "$work/command" -name '*.png' | wc -l)
[ "$ours" -gt 0 ] && [ "$ours" -eq "$theirs" ] || fail "$ours frames from the pipeline, $theirs from the render command"
for expected in "$work"/command/frame-*.png; do
  "$support" compare "$expected" "$work/gst/$(basename "$expected")" || fail "frames differ"
done

# playbin with the element as its visualisation, into fake sinks.
gst-launch-1.0 -v playbin uri="file://$work/in.flac" flags=audio+vis vis-plugin=spectrel2vis \
  audio-sink="fakesink sync=false" video-sink="fakesink name=pictures sync=false silent=false" >"$work/playbin.txt" 2>&1 ||
  { cat "$work/playbin.txt" >&2; fail "playbin failed"; }
pictures=$(grep -c 'pictures: last-message = chain' "$work/playbin.txt" || true)
[ "$pictures" -ge 20 ] || { tail -n 20 "$work/playbin.txt" >&2; fail "playbin showed $pictures frames"; }

# A broken file fails with an error, not a crash.
head -c 3000 "$work/in.flac" >"$work/broken.flac"
head -c 20000 /dev/urandom >>"$work/broken.flac"
status=0
gst-launch-1.0 -q filesrc location="$work/broken.flac" ! decodebin ! audioconvert ! audioresample ! spectrel2vis \
  ! fakesink >"$work/broken.txt" 2>&1 || status=$?
[ "$status" -lt 128 ] || fail "the broken file crashed the pipeline (status $status)"

echo "spectrel2vis: gst-inspect-1.0, gst-launch-1.0 ($ours frames equal), playbin ($pictures frames), a broken file"
