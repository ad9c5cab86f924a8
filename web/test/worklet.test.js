// The worklet's blocks are the render command's: tick k's block is the
// transform size's frames from k × 30 ms of audio time on, as 16-bit samples,
// whatever the render quanta and the sample rate. Runs the processor under
// Node with a stand-in for the audio thread's globals.

import assert from 'node:assert/strict';
import { test } from 'node:test';

const quantum = 128;
const tickMs = 30;

// Loads a fresh copy of the processor at `rate` and returns its class.
let copies = 0;
async function processorAt(rate) {
  let registered = null;
  globalThis.sampleRate = rate;
  globalThis.AudioWorkletProcessor = class {
    constructor() {
      this.port = { posted: [], postMessage(message) { this.posted.push(message); }, onmessage: null };
    }
  };
  globalThis.registerProcessor = (name, processor) => { registered = processor; };
  await import(`../src/worklet.js?copy=${++copies}`);
  return registered;
}

// `frames` frames of a test signal in -1..1 per channel, out of range at times.
function signal(frames, channels) {
  return Array.from({ length: channels }, (_, ch) =>
    Float32Array.from({ length: frames }, (_, i) => 1.2 * Math.sin(i * (0.01 + 0.02 * ch)) * Math.cos(i / 977)));
}

function expectedBlock(input, tick, rate, frames) {
  const start = Math.floor((tick * rate * tickMs) / 1000);
  const channels = input.length;
  const out = new Int16Array(frames * channels);
  for (let i = 0; i < frames; i++) {
    for (let ch = 0; ch < channels; ch++) {
      const x = Math.max(-1, Math.min(1, input[ch][start + i]));
      out[i * channels + ch] = Math.round(x * 32767);
    }
  }
  return out;
}

test('every tick\'s block is the frames from its 30 ms on, at every rate, size and channel count', async () => {
  const table = [[44100, 1024, 1], [48000, 64, 2], [22050, 16384, 2], [8000, 256, 1], [96000, 4096, 2]];
  for (const [rate, frames, channels] of table) {
    const Processor = await processorAt(rate);
    const feed = new Processor({ processorOptions: { frames } });
    const total = Math.floor(rate * 0.4) + frames;
    const input = signal(total, channels);
    for (let at = 0; at + quantum <= total; at += quantum) {
      assert.equal(feed.process([input.map((c) => c.subarray(at, at + quantum))], [[]]), true);
    }
    const posted = feed.port.posted;
    assert.ok(posted.length >= 10, `${rate} Hz, ${frames}: ${posted.length} blocks`);
    posted.forEach((message, tick) => {
      assert.equal(message.tick, tick);
      assert.equal(message.rate, rate);
      assert.equal(message.channels, channels);
      assert.deepEqual(message.samples, expectedBlock(input, tick, rate, frames), `${rate} Hz, ${frames}, tick ${tick}`);
    });
    // Every block whose frames have all arrived, and no other.
    const ticksDone = posted.length;
    const lastFrame = Math.floor(total / quantum) * quantum;
    assert.ok(Math.floor((ticksDone * rate * tickMs) / 1000) + frames > lastFrame);
  }
});

test('a new transform size applies from the next block; no input moves no time', async () => {
  const Processor = await processorAt(44100);
  const feed = new Processor({ processorOptions: { frames: 1024 } });
  const input = signal(44100, 1);
  for (let at = 0; at < 8192; at += quantum) feed.process([input.map((c) => c.subarray(at, at + quantum))], [[]]);
  feed.process([[]], [[]]);
  const before = feed.port.posted.length;
  feed.port.onmessage({ data: { frames: 256 } });
  feed.port.onmessage({ data: { frames: 1e9 } });
  for (let at = 8192; at < 16384; at += quantum) feed.process([input.map((c) => c.subarray(at, at + quantum))], [[]]);
  const later = feed.port.posted.slice(before);
  assert.ok(later.length > 0);
  for (const message of later) {
    assert.equal(message.samples.length, 256);
    assert.deepEqual(message.samples, expectedBlock(input, message.tick, 44100, 256));
  }
});
