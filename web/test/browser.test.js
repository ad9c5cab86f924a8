// The demo page in headless Chromium: it loads without a console error, an
// oscillator through <spectrel2-view> peaks at its frequency's column, a
// pointer over the peak reads that frequency, and the benchmark page's
// timings are printed beside the native library's.
//
// Environment: SPECTREL2_CHROMIUM (default /usr/bin/chromium),
// SPECTREL2_WEB_REFERENCE (the native reference program, for the benchmark),
// SPECTREL2_WEB_SCREENSHOT (where to save a screenshot of the demo page).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const httpServer = require('http-server');

const webRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const chromium = process.env.SPECTREL2_CHROMIUM || '/usr/bin/chromium';
const missing = fs.existsSync(chromium) ? false : `no Chromium at ${chromium}`;

// The tone the oscillator plays, well inside the linear axis.
const toneHz = 5000;

let server;
let browser;
let origin;
let work;
const problems = [];

before(async () => {
  if (missing) return;
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'spectrel2-browser-'));
  server = httpServer.createServer({ root: webRoot, cache: -1, showDir: false, silent: true });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.server.address().port}`;
  // Chromium's sandbox cannot start as root.
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--autoplay-policy=no-user-gesture-required', '--mute-audio', ...(asRoot ? ['--no-sandbox'] : [])],
  });
});

after(async () => {
  await browser?.close();
  // Chromium's helpers may still be closing files in the profile for a moment.
  if (work) fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  // The browser's keep-alive connections would hold the server open.
  server?.server.closeAllConnections();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

async function open(page, file) {
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`${file}: console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`${file}: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`${file}: ${request.url()} failed`));
  await page.goto(`${origin}/${file}`, { waitUntil: 'load' });
}

describe('the demo page', { skip: missing }, () => {
  let page;
  before(async () => {
    page = await browser.newPage();
    await page.setViewport({ width: 900, height: 640, deviceScaleFactor: 1 });
    await open(page, 'demo/index.html');
    await page.waitForFunction(() => customElements.get('spectrel2-view') && document.querySelector('#settings select'));
  });

  test('loads with no console error and draws the view at its box\'s size', async () => {
    const size = await page.$eval('#view', (view) => {
      const canvas = view.shadowRoot.querySelector('canvas');
      const box = view.getBoundingClientRect();
      return { canvas: [canvas.width, canvas.height], box: [Math.round(box.width) - 2, Math.round(box.height) - 2] };
    });
    assert.deepEqual(size.canvas, size.box);

    assert.deepEqual(problems, []);
  });

  test('an oscillator peaks at its frequency\'s column, and the pointer there reads that frequency', async () => {
    const found = await page.evaluate(async (toneHz) => {
      const view = document.getElementById('view');
      view.setAttribute('vis-type', 'linear');
      view.setAttribute('grid-visible', 'false');
      const context = new AudioContext();
      await context.resume();
      const tone = new OscillatorNode(context, { frequency: toneHz });
      await view.connect(tone);
      tone.start();
      // Half a second of audio time: the levels have risen and settled.
      const started = context.currentTime;
      while (context.currentTime - started < 0.5) await new Promise((resolve) => setTimeout(resolve, 50));
      view.disconnect();
      tone.stop();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

      const canvas = view.shadowRoot.querySelector('canvas');
      const { width, height } = canvas;
      const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
      const line = view.control.lineColorLeft;
      const rgb = [line & 0xff, (line >> 8) & 0xff, (line >> 16) & 0xff];
      // The curve's highest pixel in each column.
      let best = { y: height, from: -1, to: -1 };
      for (let x = 0; x < width; x++) {
        for (let y = 0; y < best.y + 1 && y < height; y++) {
          const at = (y * width + x) * 4;
          if (pixels[at] === rgb[0] && pixels[at + 1] === rgb[1] && pixels[at + 2] === rgb[2]) {
            if (y < best.y) best = { y, from: x, to: x };
            else if (y === best.y && best.to === x - 1) best.to = x;
            break;
          }
        }
      }
      // The column whose frequency the control names nearest the tone.
      let expected = -1;
      let nearest = Infinity;
      for (let x = 0; x < width; x++) {
        const value = view.control.mapPointer(width, height, x, Math.floor(height / 2));
        if (value && Math.abs(value.xValue - toneHz) < nearest) {
          nearest = Math.abs(value.xValue - toneHz);
          expected = x;
        }
      }
      const rect = canvas.getBoundingClientRect();
      return {
        peak: Math.round((best.from + best.to) / 2), peakY: best.y, expected,
        rate: context.sampleRate, frames: view.control.windowArraySize, width, height,
        client: { x: rect.left + ((best.from + best.to) / 2 + 0.5) * (rect.width / width), y: rect.top + (best.y + 0.5) * (rect.height / height) },
      };
    }, toneHz);

    const columnsPerBin = found.width / (found.frames / 2);
    assert.ok(found.peakY < found.height / 2, `the curve rises at the tone: ${JSON.stringify(found)}`);
    assert.ok(Math.abs(found.peak - found.expected) <= columnsPerBin + 2,
      `peak at column ${found.peak}, the tone's column is ${found.expected}`);

    const reading = page.evaluate(() => new Promise((resolve) => {
      document.getElementById('view').addEventListener('pointerreading', (event) => resolve(event.detail), { once: true });
    }));
    await page.mouse.move(found.client.x, found.client.y);
    const detail = await reading;
    const binHz = found.rate / found.frames;
    assert.ok(Math.abs(detail.frequency - toneHz) <= 2 * binHz, `the pointer reads ${detail.frequency} Hz`);
    assert.ok(detail.level > -40, `at a level of ${detail.level} dB`);
    assert.equal(typeof detail.level, 'number');
    assert.deepEqual(problems, []);

    if (process.env.SPECTREL2_WEB_SCREENSHOT) {
      await page.evaluate(() => {
        const view = document.getElementById('view');
        view.setAttribute('vis-type', 'fire');
        view.setAttribute('grid-visible', 'true');
      });
      await page.screenshot({ path: process.env.SPECTREL2_WEB_SCREENSHOT });
    }
  });
});

describe('on a screen of twice the density', { skip: missing }, () => {
  test('the canvas has twice the pixels each way', async () => {
    const page = await browser.newPage();
    await page.bringToFront();
    await page.setViewport({ width: 900, height: 640, deviceScaleFactor: 2 });
    await open(page, 'demo/index.html');
    await page.waitForFunction(() => document.querySelector('#view')?.shadowRoot?.querySelector('canvas')?.width > 1000);
    const size = await page.$eval('#view', (view) => {
      const canvas = view.shadowRoot.querySelector('canvas');
      const box = view.getBoundingClientRect();
      return { canvas: [canvas.width, canvas.height], box: [Math.round(box.width) - 2, Math.round(box.height) - 2] };
    });
    await page.close();
    assert.deepEqual(size.canvas, size.box.map((side) => 2 * side));
    assert.deepEqual(problems, []);
  });
});

describe('the benchmark page', { skip: missing }, () => {
  test('composes an 800 × 400 frame and runs the spectrum path; the timings beside the native ones', async () => {
    const page = await browser.newPage();
    await open(page, 'demo/bench.html');
    const web = await page.waitForFunction(() => window.benchResult, { timeout: 120000 }).then((h) => h.jsonValue());
    const reference = process.env.SPECTREL2_WEB_REFERENCE;
    const native = reference ? JSON.parse(execFileSync(reference, ['bench'], { encoding: 'utf8' })) : null;
    const line = (name, what) => {
      const ratio = native ? ` (${(web[what].median / native[what].median).toFixed(2)}× native ${native[what].min}/${native[what].median})` : '';
      return `${name}: web min ${web[what].min} µs, median ${web[what].median} µs${ratio}`;
    };
    console.log(`bench: ${line('compose 800x400', 'compose')}`);
    console.log(`bench: ${line('spectrum N=1024', 'spectrum')}`);
    const wasm = fs.statSync(path.join(webRoot, 'dist/spectrel2.wasm')).size;
    console.log(`bench: spectrel2.wasm ${wasm} bytes`);
    assert.ok(web.compose.median > 0 && web.spectrum.median > 0);
    assert.deepEqual(problems, []);
  });
});
