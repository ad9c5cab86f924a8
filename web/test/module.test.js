// The WebAssembly module against the native library: the same frames and the
// same saved sets for the same calls, and bad arguments refused without harm.
// The native side is the reference program of the native build
// (SPECTREL2_WEB_REFERENCE), which writes its results at test time.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { Spectrel2, attributeName, propertyName } from '../src/spectrel2.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const reference = process.env.SPECTREL2_WEB_REFERENCE;
const noReference = reference ? false : 'SPECTREL2_WEB_REFERENCE names no native reference program';

const tickMs = 30;

// Every style, window, transform size, border and scale, a few sizes, rates
// and colours, and values outside the enumerations.
const cases = [
  { name: 'analog-mono', width: 320, height: 200, rate: 44100, channels: 1, props: { VisType: 0 } },
  { name: 'analog-stereo-raised', width: 300, height: 180, rate: 44100, channels: 2, props: { VisType: 0, BorderStyle: 3, LineColorLeft: 0x0000ff, LineColorRight: 0xff8000 } },
  { name: 'linear-hanning', width: 320, height: 200, rate: 44100, channels: 2, props: { VisType: 1, WindowFFTType: 3 } },
  { name: 'log-hamming-4096', width: 400, height: 240, rate: 48000, channels: 2, props: { VisType: 2, WindowFFTType: 4, WindowArraySize: 4096 } },
  { name: 'fire-welch-256', width: 320, height: 200, rate: 44100, channels: 1, props: { VisType: 3, WindowFFTType: 1, WindowArraySize: 256 } },
  { name: 'glass-bartlett-64', width: 256, height: 160, rate: 22050, channels: 1, props: { VisType: 4, WindowFFTType: 2, WindowArraySize: 64 } },
  { name: 'kryptonite-16384', width: 320, height: 200, rate: 44100, channels: 2, ticks: 3, props: { VisType: 5, WindowArraySize: 16384 } },
  { name: 'fire-raised', width: 480, height: 240, rate: 44100, channels: 2, props: { BorderStyle: 3, WindowFFTType: 3, VisType: 3 } },
  { name: 'linear-lowered-nogrid', width: 320, height: 200, rate: 44100, channels: 1, props: { BorderStyle: 2, GridVisible: 0, VisType: 1 } },
  { name: 'log-single-noscalex', width: 320, height: 200, rate: 32000, channels: 2, props: { BorderStyle: 1, ScaleXVisible: 0, VisType: 2 } },
  { name: 'glass-noscaley-range', width: 320, height: 200, rate: 44100, channels: 2, props: { ScaleYVisible: 0, GridYMin: 20, GridYMax: 80, VisType: 4 } },
  { name: 'kryptonite-colours', width: 320, height: 200, rate: 44100, channels: 2, props: { BackColor: 0x202020, GridColor: 0x00ff00, ScaleColor: 0x80000012, TextColor: 0xffffff, BorderColor: 0x0000ff, VisType: 5 } },
  { name: 'fire-800x400', width: 800, height: 400, rate: 44100, channels: 2, props: { WindowFFTType: 3, VisType: 3 } },
  { name: 'log-tall', width: 120, height: 400, rate: 44100, channels: 1, props: { VisType: 2 } },
  { name: 'linear-tiny', width: 40, height: 30, rate: 8000, channels: 1, props: { VisType: 1 } },
  { name: 'fire-size-rounded', width: 320, height: 200, rate: 44100, channels: 1, props: { WindowArraySize: 1000, VisType: 3 } },
  { name: 'glass-range-inverted', width: 320, height: 200, rate: 44100, channels: 2, props: { GridYMin: 90, GridYMax: 10, VisType: 4 } },
  { name: 'linear-no-scales-none', width: 320, height: 200, rate: 44100, channels: 2, props: { ScaleXVisible: 0, ScaleYVisible: 0, BorderStyle: 0, WindowFFTType: 4, VisType: 1 } },
  { name: 'fire-silence', width: 320, height: 200, rate: 44100, channels: 2, silent: true, props: { VisType: 3 } },
  { name: 'analog-full-scale', width: 320, height: 200, rate: 44100, channels: 1, square: true, props: { VisType: 0, GridYMin: -50, GridYMax: 150 } },
  { name: 'type-outside-enumeration', width: 320, height: 200, rate: 44100, channels: 1, props: { VisType: 9, BorderStyle: 7, WindowFFTType: 12 } },
];

// A case's samples: two tones and a little noise per channel, or silence, or
// a full-scale square wave; long enough for every tick's block.
function samplesOf(c) {
  const ticks = c.ticks ?? 5;
  const frames = Math.floor(((ticks - 1) * c.rate * tickMs) / 1000) + (c.props.WindowArraySize ?? 1024) + 64;
  const out = new Int16Array(frames * c.channels);
  let noise = 12345;
  for (let i = 0; i < frames; i++) {
    for (let ch = 0; ch < c.channels; ch++) {
      let v = 0;
      if (c.square) {
        v = Math.floor(i / 37) % 2 ? 32767 : -32768;
      } else if (!c.silent) {
        noise = (noise * 1103515245 + 12345) & 0x7fffffff;
        const t = i / c.rate;
        v = 9000 * Math.sin(2 * Math.PI * (440 + 660 * ch) * t) + 4000 * Math.sin(2 * Math.PI * 3150 * t * (ch + 1)) +
          ((noise >> 16) % 2000) - 1000;
      }
      out[i * c.channels + ch] = Math.max(-32768, Math.min(32767, Math.round(v)));
    }
  }
  return out;
}

// What the render command does: per tick the block from k × 30 ms, a tick, a frame.
function blockAt(samples, tick, rate, channels, frames) {
  const start = Math.floor((tick * rate * tickMs) / 1000) * channels;
  const block = new Int16Array(frames * channels);
  block.set(samples.subarray(start, Math.min(samples.length, start + block.length)));
  return block;
}

function controlFor(c) {
  const control = new Spectrel2();
  for (const [name, value] of Object.entries(c.props)) {
    const info = Spectrel2.properties.find((p) => p.name === name);
    control[info.property] = info.type === 'boolean' ? value !== 0 : value;
  }
  control.setFormat(c.rate, c.channels);
  return control;
}

function runCase(c, samples) {
  const control = controlFor(c);
  const frames = [];
  for (let tick = 0; tick < (c.ticks ?? 5); tick++) {
    control.send(blockAt(samples, tick, c.rate, c.channels, control.windowArraySize));
    control.tick();
    frames.push(control.capture(c.width, c.height));
  }
  return { control, frames };
}

// RGBA frames as the native RGB bytes.
function rgbOf(frames) {
  const out = [];
  for (const f of frames) {
    const rgb = Buffer.alloc((f.data.length / 4) * 3);
    for (let i = 0, j = 0; i < f.data.length; i += 4, j += 3) {
      rgb[j] = f.data[i];
      rgb[j + 1] = f.data[i + 1];
      rgb[j + 2] = f.data[i + 2];
    }
    out.push(rgb);
  }
  return Buffer.concat(out);
}

// Where two frame sequences first differ, for a readable failure.
function firstDifference(actual, expected, c) {
  const frameBytes = c.width * c.height * 3;
  for (let i = 0; i < Math.min(actual.length, expected.length); i++) {
    if (actual[i] !== expected[i]) {
      const pixel = Math.floor((i % frameBytes) / 3);
      return `frame ${Math.floor(i / frameBytes)} pixel (${pixel % c.width}, ${Math.floor(pixel / c.width)})`;
    }
  }
  return `lengths ${actual.length} and ${expected.length}`;
}

let work;
before(async () => {
  await Spectrel2.load({ wasmBinary: fs.readFileSync(path.join(here, '../dist/spectrel2.wasm')) });
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'spectrel2-web-'));
});
after(() => fs.rmSync(work, { recursive: true, force: true }));

describe('against the native library', { skip: noReference }, () => {
  const results = new Map();
  before(() => {
    const lines = [];
    for (const c of cases) {
      const samples = samplesOf(c);
      fs.writeFileSync(path.join(work, `${c.name}.raw`), Buffer.from(samples.buffer));
      const props = Object.entries(c.props).map(([k, v]) => `${k}=${v}`);
      lines.push([c.name, c.width, c.height, c.rate, c.channels, c.ticks ?? 5, ...props].join(' '));
      results.set(c.name, { samples });
    }
    fs.writeFileSync(path.join(work, 'cases.txt'), lines.join('\n') + '\n');
    execFileSync(reference, ['frames', work], { stdio: ['ignore', 'ignore', 'inherit'] });
  });

  for (const c of cases) {
    test(`${c.name}: every tick's frame and the saved set are the native ones`, () => {
      const { control, frames } = runCase(c, results.get(c.name).samples);
      try {
        const expected = fs.readFileSync(path.join(work, `${c.name}.rgb`));
        const actual = rgbOf(frames);
        assert.ok(actual.equals(expected), `${c.name}: frames differ at ${firstDifference(actual, expected, c)}`);
        const nativeSet = fs.readFileSync(path.join(work, `${c.name}.settings`));
        assert.deepEqual(Buffer.from(control.saveSettings()), nativeSet);
      } finally {
        control.dispose();
      }
    });
  }

  test('saved sets travel both ways: the module loads the native set, the native library the module\'s', () => {
    for (const c of cases) {
      const nativeSet = new Uint8Array(fs.readFileSync(path.join(work, `${c.name}.settings`)));
      const loaded = new Spectrel2();
      const original = controlFor(c);
      try {
        loaded.loadSettings(nativeSet);
        for (const info of Spectrel2.properties.filter((p) => p.saved && p.type !== 'font')) {
          assert.equal(loaded[info.property], original[info.property], `${c.name}: ${info.name}`);
        }
        assert.deepEqual(loaded.scaleFont, original.scaleFont);
        assert.deepEqual(loaded.saveSettings(), nativeSet, `${c.name}: resaved`);

        const ours = path.join(work, `${c.name}.web-settings`);
        fs.writeFileSync(ours, original.saveSettings());
        execFileSync(reference, ['resave', ours, `${ours}.native`, String(c.width), String(c.height)]);
        assert.deepEqual(fs.readFileSync(`${ours}.native`), fs.readFileSync(ours), `${c.name}: native resave`);
        const frame = rgbOf([loaded.capture(c.width, c.height)]);
        assert.ok(frame.equals(fs.readFileSync(`${ours}.native.rgb`)), `${c.name}: the loaded look's frame`);
      } finally {
        loaded.dispose();
        original.dispose();
      }
    }
  });

  test('frames stay the native ones after the module\'s memory has grown', () => {
    const big = new Spectrel2();
    const frame = big.capture(4096, 4096);
    assert.equal(frame.data.length, 4096 * 4096 * 4);
    big.dispose();
    const c = cases.find((x) => x.name === 'fire-raised');
    const { control, frames } = runCase(c, results.get(c.name).samples);
    control.dispose();
    assert.ok(rgbOf(frames).equals(fs.readFileSync(path.join(work, `${c.name}.rgb`))));
  });
});

test('the module stays within 400 KB, 150 KB compressed', () => {
  const wasm = fs.readFileSync(path.join(here, '../dist/spectrel2.wasm'));
  const compressed = zlib.gzipSync(wasm, { level: 9 }).length;
  assert.ok(wasm.length <= 400 * 1024, `${wasm.length} bytes`);
  assert.ok(compressed <= 150 * 1024, `${compressed} bytes compressed`);
});

describe('the property catalogue', () => {
  test('names follow the automation names mechanically', () => {
    const table = [
      ['BackColor', 'backColor', 'back-color'],
      ['WindowFFTType', 'windowFFTType', 'window-fft-type'],
      ['GridYMin', 'gridYMin', 'grid-y-min'],
      ['ScaleXVisible', 'scaleXVisible', 'scale-x-visible'],
      ['VisType', 'visType', 'vis-type'],
    ];
    for (const [automation, property, attribute] of table) {
      assert.equal(propertyName(automation), property);
      assert.equal(attributeName(automation), attribute);
    }
  });

  test('every property of the catalogue is on the class, at its default, writable as the catalogue says', () => {
    const control = new Spectrel2();
    try {
      for (const info of Spectrel2.properties) {
        const descriptor = Object.getOwnPropertyDescriptor(Spectrel2.prototype, info.property);
        assert.ok(descriptor?.get && descriptor?.set, `${info.name} is on the class`);
        if (info.type === 'font') continue;
        const value = control[info.property];
        assert.equal(value, info.type === 'boolean' ? info.default !== 0 : info.default, info.name);
        if (info.writable) control[info.property] = value;
        else assert.throws(() => { control[info.property] = value; }, /is read-only/, info.name);
      }
    } finally {
      control.dispose();
    }
  });

  test('enumerations take member names, short names and numbers', () => {
    const control = new Spectrel2();
    try {
      const cases = [['visType', 'fire', 3], ['visType', 'vtFFTKryptonite', 5], ['visType', 'Glass', 4], ['visType', 7, 7],
        ['borderStyle', 'raised', 3], ['windowFFTType', 'hamming', 4], ['windowFFTType', 'fftWindowWelch', 1]];
      for (const [property, value, expected] of cases) {
        control[property] = value;
        assert.equal(control[property], expected, `${property} = ${value}`);
      }
    } finally {
      control.dispose();
    }
  });
});

describe('bad arguments', () => {
  // Each call must throw the error named and leave the control as it was.
  const badCalls = [
    ['send(Uint16Array)', (c) => c.send(new Uint16Array(1024)), TypeError],
    ['send(Float32Array)', (c) => c.send(new Float32Array(1024)), TypeError],
    ['send(Array)', (c) => c.send([1, 2, 3]), TypeError],
    ['send(null)', (c) => c.send(null), TypeError],
    ['send(huge)', (c) => c.send(new Int16Array((1 << 24) + 1)), RangeError],
    ['capture(0, 10)', (c) => c.capture(0, 10), RangeError],
    ['capture(-5, 10)', (c) => c.capture(-5, 10), RangeError],
    ['capture(10.5, 10)', (c) => c.capture(10.5, 10), TypeError],
    ['capture("10", 10)', (c) => c.capture('10', 10), TypeError],
    ['capture(32768, 1)', (c) => c.capture(32768, 1), RangeError],
    ['capture(8193, 8192)', (c) => c.capture(8193, 8192), RangeError],
    ['capture(1e12, 1e12)', (c) => c.capture(1e12, 1e12), RangeError],
    ['capture into a wrong target', (c) => c.capture(20, 20, { width: 20, height: 20, data: new Uint8Array(1600) }), TypeError],
    ['setFormat(44100.5, 2)', (c) => c.setFormat(44100.5, 2), TypeError],
    ['setFormat(2^40, 1)', (c) => c.setFormat(2 ** 40, 1), RangeError],
    ['mapPointer(NaN…)', (c) => c.mapPointer(NaN, 10, 1, 1), TypeError],
    ['visType = "sparkle"', (c) => { c.visType = 'sparkle'; }, RangeError],
    ['visType = 2^31', (c) => { c.visType = 2 ** 31; }, RangeError],
    ['windowArraySize = NaN', (c) => { c.windowArraySize = NaN; }, TypeError],
    ['gridVisible = 1', (c) => { c.gridVisible = 1; }, TypeError],
    ['backColor = -1', (c) => { c.backColor = -1; }, RangeError],
    ['backColor = 2^32', (c) => { c.backColor = 2 ** 32; }, RangeError],
    ['arrayFrequency = 8000 (read-only)', (c) => { c.arrayFrequency = 8000; }, TypeError],
    ['scaleFont = { size: -1 }', (c) => { c.scaleFont = { size: -1 }; }, RangeError],
    ['loadSettings(Array)', (c) => c.loadSettings([1, 2, 3]), TypeError],
    ['loadSettings(ArrayBuffer)', (c) => c.loadSettings(new ArrayBuffer(8)), TypeError],
    ['loadSettings(huge)', (c) => c.loadSettings(new Uint8Array((1 << 20) + 1)), RangeError],
  ];

  test('throw clear errors and change nothing', async () => {
    const control = new Spectrel2();
    try {
      control.visType = 'fire';
      control.setFormat(44100, 2);
      const block = new Int16Array(2048).map((_, i) => Math.round(8000 * Math.sin(i / 9)));
      control.send(block);
      control.tick();
      const before = control.capture(200, 120).data;
      const settings = control.saveSettings();
      for (const [name, call, type] of badCalls) {
        assert.throws(() => call(control), (e) => e instanceof type && /^Spectrel2: /.test(e.message), name);
      }
      assert.deepEqual(control.capture(200, 120).data, before);
      assert.deepEqual(control.saveSettings(), settings);
    } finally {
      control.dispose();
    }
  });

  test('sets that cannot be read throw, and the values before the fault stay', () => {
    const source = new Spectrel2();
    source.visType = 'glass';
    const settings = source.saveSettings();
    source.dispose();
    const control = new Spectrel2();
    try {
      for (const bytes of [new Uint8Array(0), new Uint8Array(3), settings.slice(0, settings.length - 1)]) {
        assert.throws(() => control.loadSettings(bytes), /^Error: Spectrel2: the settings cannot be loaded/);
      }
      control.loadSettings(settings);
      assert.equal(control.visType, 4);
    } finally {
      control.dispose();
    }
  });

  test('a disposed control refuses every call; disposing again does nothing', () => {
    const control = new Spectrel2();
    control.dispose();
    control.dispose();
    assert.ok(control.disposed);
    const calls = [(c) => c.tick(), (c) => c.send(new Int16Array(4)), (c) => c.capture(10, 10), (c) => c.saveSettings(),
      (c) => c.loadSettings(new Uint8Array(4)), (c) => c.setFormat(8000, 1), (c) => c.mapPointer(10, 10, 1, 1),
      (c) => c.visType, (c) => { c.backColor = 0; }, (c) => c.scaleFont, (c) => c.animationPending];
    for (const call of calls) assert.throws(() => call(control), /has been disposed/);
  });

  test('a block the control finds too short or of no format is taken silently', () => {
    const control = new Spectrel2();
    try {
      const cases = [[44100, 2, 3], [44100, 0, 2048], [0, 1, 1024], [-8000, -2, 1024], [2147483647, 2147483647, 2048], [44100, 1, 0]];
      for (const [rate, channels, length] of cases) {
        control.setFormat(rate, channels);
        control.send(new Int16Array(length).fill(1000));
        control.tick();
        assert.equal(control.capture(64, 48).data.length, 64 * 48 * 4);
      }
    } finally {
      control.dispose();
    }
  });
});
