// The web module's timings, set up as the native reference program's bench
// mode is (web/reference/reference_frames.cpp): composing an 800 × 400 fire
// frame, and the spectrum path (send) of one 1024-frame stereo block. The
// result goes to window.benchResult and the page, in microseconds.

import { Spectrel2 } from '../src/spectrel2.js';

const width = 800;
const height = 400;
const rate = 44100;
const frames = 1024;
// Rounds of several calls each: a browser's clock ticks in tens of microseconds.
const composeRounds = 30;
const composeCalls = 4;
const spectrumRounds = 40;
const spectrumCalls = 50;

// Stereo: a 1 kHz tone left, 5 kHz right, at half scale, from frame `from` on.
function block(from) {
  const out = new Int16Array(2 * frames);
  for (let i = 0; i < frames; i++) {
    const t = (from + i) / rate;
    out[2 * i] = Math.round(16384 * Math.sin(2 * Math.PI * 1000 * t));
    out[2 * i + 1] = Math.round(16384 * Math.sin(2 * Math.PI * 5000 * t));
  }
  return out;
}

function setUp(control) {
  control.visType = 'fire';
  control.windowFFTType = 'hanning';
  control.borderStyle = 'raised';
  control.setFormat(rate, 2);
}

// Microseconds a call: the minimum and median over the rounds.
function measure(rounds, calls, work) {
  const micros = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    for (let j = 0; j < calls; j++) work(j);
    micros.push(((performance.now() - start) * 1000) / calls);
  }
  micros.sort((a, b) => a - b);
  return { min: Math.round(micros[0] * 100) / 100, median: Math.round(micros[micros.length >> 1] * 100) / 100 };
}

await Spectrel2.load();
const compose = new Spectrel2();
setUp(compose);
for (let tick = 0; tick < 8; tick++) {
  compose.send(block(Math.floor((tick * rate * 30) / 1000)));
  compose.tick();
}
const target = new ImageData(width, height);
const composeTiming = measure(composeRounds, composeCalls, () => compose.capture(width, height, target));
compose.dispose();

const spectrum = new Spectrel2();
setUp(spectrum);
const blocks = [block(0), block(frames)];
const spectrumTiming = measure(spectrumRounds, spectrumCalls, (i) => spectrum.send(blocks[i % 2]));
spectrum.dispose();

window.benchResult = { compose: composeTiming, spectrum: spectrumTiming };
document.getElementById('result').textContent = JSON.stringify(window.benchResult, null, 2);
