// The demo page: an audio file or the microphone through <spectrel2-view>,
// with a selector for every enumerated property and a switch for every
// boolean one, all made from the control's property catalogue.

import { Spectrel2View } from '../src/view.js';

await Spectrel2View.ready;
const view = document.getElementById('view');
const settings = document.getElementById('settings');
const readout = document.getElementById('readout');

// The transform sizes the control takes: the powers of four from 64 to 16384.
const transformSizes = [64, 256, 1024, 4096, 16384];

function labelled(text, input) {
  const label = document.createElement('label');
  label.append(`${text} `, input);
  return label;
}

// vis-type → Vis type, window-fft-type → Window fft type.
function words(attribute) {
  const text = attribute.replace(/-/g, ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

for (const info of view.constructor.observedAttributes.map((a) => view.control.constructor.properties.find((p) => p.attribute === a))) {
  if (info.type === 'enumeration') {
    const select = document.createElement('select');
    select.name = info.attribute;
    for (const member of info.enumeration.members) select.add(new Option(member.shortName ?? member.name, member.name));
    select.value = info.enumeration.members.find((m) => m.value === view.control[info.property])?.name ?? '';
    select.addEventListener('change', () => view.setAttribute(info.attribute, select.value));
    settings.append(labelled(words(info.attribute), select));
  } else if (info.type === 'boolean') {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.name = info.attribute;
    box.checked = view.control[info.property];
    box.addEventListener('change', () => view.setAttribute(info.attribute, String(box.checked)));
    settings.append(labelled(words(info.attribute), box));
  } else if (info.name === 'WindowArraySize') {
    const select = document.createElement('select');
    select.name = info.attribute;
    for (const size of transformSizes) select.add(new Option(String(size), String(size)));
    select.value = String(view.control.windowArraySize);
    select.addEventListener('change', () => view.setAttribute(info.attribute, select.value));
    settings.append(labelled('Transform size', select));
  }
}

let context = null;
let playing = null;
function audioContext() {
  context ??= new AudioContext();
  return context;
}

function stopPlaying() {
  if (!playing) return;
  try { playing.stop?.(); } catch { /* already stopped */ }
  playing.disconnect();
  playing.mediaStream?.getTracks().forEach((track) => track.stop());
  playing = null;
}

document.getElementById('file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  const ctx = audioContext();
  await ctx.resume();
  let buffer;
  try {
    buffer = await ctx.decodeAudioData(await file.arrayBuffer());
  } catch {
    readout.textContent = `${file.name}: this browser cannot decode it`;
    return;
  }
  stopPlaying();
  const source = new AudioBufferSourceNode(ctx, { buffer });
  source.connect(ctx.destination);
  await view.connect(source);
  source.start();
  playing = source;
  readout.textContent = `Playing ${file.name}`;
});

document.getElementById('microphone').addEventListener('click', async () => {
  const ctx = audioContext();
  await ctx.resume();
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (error) {
    readout.textContent = `No microphone: ${error.message}`;
    return;
  }
  stopPlaying();
  const source = new MediaStreamAudioSourceNode(ctx, { mediaStream: stream });
  // Not to the speakers: that would feed back.
  await view.connect(source);
  playing = source;
  readout.textContent = 'Listening to the microphone';
});

view.addEventListener('pointerreading', ({ detail }) => {
  readout.textContent = detail.frequency !== undefined
    ? `${detail.frequency} Hz, ${detail.level} dB`
    : `sample ${detail.sample}, ${detail.amplitude} dB`;
});
