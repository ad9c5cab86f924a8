// <spectrel2-view>: the control in a page. Its attributes are the control's
// properties in kebab case (vis-type="fire", window-fft-type="hanning",
// grid-visible="false", back-color="#102030"), taken from the property
// catalogue; connect(audioNode) feeds it from any Web Audio node; its canvas
// fills the element's box at the screen's pixel density; a pointer over it
// raises `pointerreading` with the signal under it.

import { Spectrel2, load } from './spectrel2.js';

const workletUrl = new URL('./worklet.js', import.meta.url);
// The worklet's module, added once per audio context.
const workletModules = new WeakMap();

function addWorklet(context) {
  let added = workletModules.get(context);
  if (!added) {
    added = context.audioWorklet.addModule(workletUrl);
    workletModules.set(context, added);
  }
  return added;
}

const falseWords = new Set(['false', '0', 'off', 'no']);

// An attribute's text as the property's value: booleans are on unless the
// text says otherwise, colours take #rrggbb besides numbers, enumerations
// their members' names.
function attributeValue(info, text) {
  if (info.type === 'boolean') return !falseWords.has(text.trim().toLowerCase());
  const trimmed = text.trim();
  if (info.type === 'colour') {
    const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(trimmed);
    if (hex) return parseInt(hex[1], 16) | (parseInt(hex[2], 16) << 8) | (parseInt(hex[3], 16) << 16);
  }
  if (/^[-+]?(0x[0-9a-f]+|\d+)$/i.test(trimmed)) return Number(trimmed);
  return info.type === 'enumeration' ? trimmed : NaN;
}

const template = `
<style>
  :host { display: block; position: relative; width: 400px; height: 200px; contain: size layout; }
  canvas { display: block; width: 100%; height: 100%; image-rendering: pixelated; }
</style>
<canvas part="canvas"></canvas>`;

export class Spectrel2View extends HTMLElement {
  static #writable = [];
  // The style whose readings are sample and amplitude rather than frequency and level.
  static #oscilloscope;

  static get observedAttributes() {
    return Spectrel2View.#writable.map((info) => info.attribute);
  }

  static #define() {
    Spectrel2View.#writable = Spectrel2.properties.filter((p) => p.writable && p.type !== 'font');
    Spectrel2View.#oscilloscope = Spectrel2.enumerations.get('VisTypeConstants').members.find((m) => m.name === 'vtAnalog').value;
    if (!customElements.get('spectrel2-view')) customElements.define('spectrel2-view', Spectrel2View);
  }

  /** Resolves once the module is loaded and the element defined. */
  static ready = load().then(() => Spectrel2View.#define());

  #control = new Spectrel2();
  #canvas;
  #context2d;
  #image = null;
  #drawPending = false;
  #resize;
  #feed = null;
  #source = null;
  #density = null;

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = template;
    this.#canvas = root.querySelector('canvas');
    this.#context2d = this.#canvas.getContext('2d', { alpha: false });
    this.#resize = new ResizeObserver((entries) => this.#fit(entries[entries.length - 1]));
    this.#canvas.addEventListener('pointermove', (event) => this.#reading(event));
    this.#canvas.addEventListener('pointerdown', (event) => this.#reading(event));
  }

  /** The element's control: every property, saveSettings, loadSettings, … */
  get control() {
    return this.#control;
  }

  // The attributes reach the control through attributeChangedCallback, which
  // the browser calls for each one an element starts with.
  connectedCallback() {
    try {
      this.#resize.observe(this, { box: 'device-pixel-content-box' });
    } catch {
      this.#resize.observe(this);
    }
    this.#watchDensity();
    this.#scheduleDraw();
  }

  disconnectedCallback() {
    this.#resize.disconnect();
    this.#density?.removeEventListener('change', this.#densityChanged);
    this.#density = null;
    this.disconnect();
  }

  attributeChangedCallback(name, _old, text) {
    const info = Spectrel2View.#writable.find((p) => p.attribute === name);
    if (!info || this.#control.disposed) return;
    // A removed attribute puts the property back to its default.
    if (text === null) this.#control[info.property] = info.type === 'boolean' ? info.default !== 0 : info.default;
    else this.#apply(info, text);
    if (info.name === 'WindowArraySize') this.#feed?.port.postMessage({ frames: this.#control.windowArraySize });
    this.#scheduleDraw();
  }

  #apply(info, text) {
    try {
      this.#control[info.property] = attributeValue(info, text);
    } catch (error) {
      console.warn(`<spectrel2-view ${info.attribute}="${text}">: ${error.message}`);
    }
  }

  /**
   * Feeds the control from `node` (any Web Audio node, in place of an earlier
   * one): its audio, up to two channels, in blocks of the transform size, one
   * tick per 30 ms of audio time.
   */
  async connect(node) {
    if (!(node instanceof AudioNode)) throw new TypeError('spectrel2-view: connect takes an AudioNode');
    this.disconnect();
    const context = node.context;
    await addWorklet(context);
    const feed = new AudioWorkletNode(context, 'spectrel2-feed', {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      channelCount: 2,
      channelCountMode: 'clamped-max',
      channelInterpretation: 'speakers',
      processorOptions: { frames: this.#control.windowArraySize },
    });
    feed.port.onmessage = (event) => this.#block(event.data);
    node.connect(feed);
    // Its output is silence; being connected keeps the graph pulling it.
    feed.connect(context.destination);
    this.#feed = feed;
    this.#source = node;
  }

  /** Stops feeding the control; the picture stays. */
  disconnect() {
    if (!this.#feed) return;
    this.#feed.port.onmessage = null;
    try {
      this.#source.disconnect(this.#feed);
    } catch {
      // The source was disconnected already.
    }
    this.#feed.disconnect();
    this.#feed = null;
    this.#source = null;
  }

  #block({ rate, channels, samples }) {
    const control = this.#control;
    if (control.disposed) return;
    if (control.arrayFrequency !== rate || control.arrayChannels !== channels) control.setFormat(rate, channels);
    // A block of an older transform size is still a block; the control takes
    // what it needs of it as the desktop does.
    control.send(samples);
    control.tick();
    this.#scheduleDraw();
  }

  // The canvas at the element's size in device pixels: the CSS size times the
  // density, or exactly the browser's device-pixel size where it agrees
  // within rounding (an emulated density reports CSS pixels there).
  #fit(entry) {
    const ratio = window.devicePixelRatio || 1;
    const css = entry ? entry.contentRect : this.#canvas.getBoundingClientRect();
    let width = Math.round(css.width * ratio);
    let height = Math.round(css.height * ratio);
    const box = entry?.devicePixelContentBoxSize?.[0];
    if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
      width = box.inlineSize;
      height = box.blockSize;
    }
    width = Math.max(1, width);
    height = Math.max(1, height);
    if (width === this.#canvas.width && height === this.#canvas.height) return;
    this.#canvas.width = width;
    this.#canvas.height = height;
    this.#image = null;
    this.#draw();
  }

  // A change of the screen's density (another screen, zoom) refits the canvas.
  #watchDensity() {
    this.#density?.removeEventListener('change', this.#densityChanged);
    this.#density = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    this.#density.addEventListener('change', this.#densityChanged);
  }

  #densityChanged = () => {
    this.#fit(null);
    this.#watchDensity();
  };

  #scheduleDraw() {
    if (this.#drawPending) return;
    this.#drawPending = true;
    requestAnimationFrame(() => {
      this.#drawPending = false;
      this.#draw();
    });
  }

  #draw() {
    const { width, height } = this.#canvas;
    const { maxSide, maxPixels } = Spectrel2.limits;
    if (this.#control.disposed || width > maxSide || height > maxSide || width * height > maxPixels) return;
    if (!this.#image) this.#image = this.#context2d.createImageData(width, height);
    this.#control.capture(width, height, this.#image);
    this.#context2d.putImageData(this.#image, 0, 0);
  }

  // The canvas pixel under a pointer event and the signal there.
  #reading(event) {
    const rect = this.#canvas.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return;
    const { width, height } = this.#canvas;
    const x = Math.floor(((event.clientX - rect.left) * width) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * height) / rect.height);
    const value = this.#control.mapPointer(width, height, x, y);
    if (!value) return;
    const detail = { x, y, ...value };
    if (this.#control.visType === Spectrel2View.#oscilloscope) Object.assign(detail, { sample: value.xValue, amplitude: value.yValue });
    else Object.assign(detail, { frequency: value.xValue, level: value.yValue });
    this.dispatchEvent(new CustomEvent('pointerreading', { detail, bubbles: true, composed: true }));
  }
}
