// The Spectrel2 control in WebAssembly: the portable core as the desktop
// library has it, drawn by its raster back end with the built-in font. The
// class's properties come from the control's own property catalogue, so every
// property the control has is here under its automation name in camel case
// (BackColor → backColor, WindowFFTType → windowFFTType).

import createSpectrel2Module from '../dist/spectrel2.mjs';

// The settings statuses, in the order of the control's SettingsStatus.
const settingsStatuses = ['ok', 'unreadable', 'invalid', 'unwritable', 'unsavable', 'not compound', 'unavailable',
  'out of memory'];
// A block is WindowArraySize frames of up to two channels (at most 32768
// samples); anything far larger is a mistake of the caller's.
const maxSamples = 1 << 24;
// Saved sets are a few hundred bytes.
const maxSettingsBytes = 1 << 20;
// The int32 range of the control's numeric arguments.
const int32Min = -2147483648;
const int32Max = 2147483647;

/** BackColor → backColor. */
export function propertyName(automationName) {
  return automationName.charAt(0).toLowerCase() + automationName.slice(1);
}

/** WindowFFTType → window-fft-type, GridYMin → grid-y-min. */
export function attributeName(automationName) {
  return automationName
    .replace(/([a-z0-9])([A-Z])/g, '$1-$2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1-$2')
    .toLowerCase();
}

// The short names of an enumeration's members: the last word of each, in
// lower case (vtFFTFire → fire, bRaised → raised), where those are unique in
// the enumeration; none otherwise.
function shortNames(members) {
  const names = members.map((m) => (m.name.match(/[A-Z][a-z0-9]*$/) ?? [''])[0].toLowerCase());
  const unique = names.every((name, i) => name !== '' && names.indexOf(name) === i);
  return unique ? names : members.map(() => null);
}

function typeTag(value) {
  return Object.prototype.toString.call(value).slice(8, -1);
}

function checkInteger(what, value, min, max) {
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw new TypeError(`Spectrel2: ${what} must be an integer, not ${typeof value === 'number' ? value : typeof value}`);
  }
  if (value < min || value > max) throw new RangeError(`Spectrel2: ${what} ${value} is outside ${min}..${max}`);
}

// The loaded module and what is read from it once: the catalogue, the
// properties' names as C strings, the enumerations by name.
let runtime = null;
let loading = null;
// The live handle of a control (see the class's static block).
let handleOf;

function describe(module) {
  const catalogue = JSON.parse(module.UTF8ToString(module._spectrel2_catalogue()));
  const enumerations = new Map();
  for (const e of catalogue.enumerations) {
    const shorts = shortNames(e.members);
    enumerations.set(e.name, Object.freeze({
      name: e.name,
      members: Object.freeze(e.members.map((m, i) => Object.freeze({ name: m.name, value: m.value, shortName: shorts[i] }))),
    }));
  }
  const properties = catalogue.properties.map((p) => {
    const bytes = module.lengthBytesUTF8(p.name) + 1;
    const cName = module._malloc(bytes);
    module.stringToUTF8(p.name, cName, bytes);
    return Object.freeze({
      ...p,
      enumeration: p.enumeration ? enumerations.get(p.enumeration) : null,
      property: propertyName(p.name),
      attribute: attributeName(p.name),
      cName,
    });
  });
  return { module, properties, enumerations, limits: catalogue.limits };
}

/**
 * Loads the WebAssembly module once; later calls share it. Options go to the
 * module's loader: `wasmBinary` (the module's bytes, e.g. read from disk in
 * Node) or `locateFile(name)` (where spectrel2.wasm is served).
 */
export function load(options = {}) {
  if (!loading) {
    loading = createSpectrel2Module({ ...options }).then((module) => {
      runtime = describe(module);
      defineProperties(runtime);
      return runtime;
    });
    loading.catch(() => { loading = null; });
  }
  return loading.then(() => Spectrel2);
}

function loaded() {
  if (!runtime) throw new Error('Spectrel2: the module is not loaded yet: await Spectrel2.load() first');
  return runtime;
}

// A value as the control's SetProperty takes it, or an exception saying why not.
function toControlValue(info, value) {
  if (info.type === 'boolean') {
    if (typeof value !== 'boolean') throw new TypeError(`Spectrel2: ${info.property} must be true or false`);
    return value ? -1 : 0;
  }
  if (info.type === 'enumeration' && typeof value === 'string') {
    const member = info.enumeration.members.find((m) => m.name === value || m.shortName === value.toLowerCase());
    if (!member) {
      const names = info.enumeration.members.map((m) => m.shortName ?? m.name).join(', ');
      throw new RangeError(`Spectrel2: ${info.property} takes ${names} or a number, not '${value}'`);
    }
    return member.value;
  }
  checkInteger(info.property, value, info.minimum, info.maximum);
  return value;
}

function fromControlValue(info, value) {
  return info.type === 'boolean' ? value !== 0 : value;
}

// Every property of the catalogue on the class; setting a read-only one throws.
function defineProperties({ module, properties }) {
  const out = module._malloc(8);
  for (const info of properties) {
    if (info.type === 'font' || Object.prototype.hasOwnProperty.call(Spectrel2.prototype, info.property)) continue;
    const descriptor = {
      enumerable: true,
      get() {
        const handle = handleOf(this);
        if (!module._spectrel2_property(handle, info.cName, out)) throw new Error(`Spectrel2: ${info.name} cannot be read`);
        return fromControlValue(info, module.HEAPF64[out >> 3]);
      },
    };
    descriptor.set = info.writable
      ? function set(value) {
        const handle = handleOf(this);
        if (!module._spectrel2_set_property(handle, info.cName, toControlValue(info, value))) {
          throw new RangeError(`Spectrel2: ${info.name} does not take ${value}`);
        }
      }
      : function set() {
        handleOf(this);
        throw new TypeError(`Spectrel2: ${info.property} is read-only`);
      };
    Object.defineProperty(Spectrel2.prototype, info.property, descriptor);
  }
}

const finalizer = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry(({ module, handle }) => module._spectrel2_destroy(handle))
  : null;

export class Spectrel2 {
  /** Loads the module (see load) and makes a control. */
  static async create(options) {
    await load(options);
    return new Spectrel2();
  }

  static load(options) {
    return load(options);
  }

  /** Every property: automation name, type, enumeration, writable, saved, default, range, property and attribute names. */
  static get properties() {
    return loaded().properties;
  }

  /** The enumerations by name (VisTypeConstants, …), each member with its value and short name. */
  static get enumerations() {
    return loaded().enumerations;
  }

  /** The largest capture: either side and the pixels in all. */
  static get limits() {
    return loaded().limits;
  }

  #module;
  #handle;
  #token = {};

  /** A control with every property at its default; the module must be loaded (see load). */
  constructor() {
    this.#module = loaded().module;
    this.#handle = this.#module._spectrel2_create();
    finalizer?.register(this, { module: this.#module, handle: this.#handle }, this.#token);
  }

  // The control's handle in the module; throws once disposed.
  #live() {
    if (!this.#handle) throw new Error('Spectrel2: this control has been disposed');
    return this.#handle;
  }

  static {
    handleOf = (control) => control.#live();
  }

  /** Frees the control; every later call throws. Disposing twice does nothing. */
  dispose() {
    if (!this.#handle) return;
    finalizer?.unregister(this.#token);
    this.#module._spectrel2_destroy(this.#handle);
    this.#handle = 0;
  }

  get disposed() {
    return !this.#handle;
  }

  /** Sample rate in Hz and channel count (1 mono, 2 interleaved stereo) of later blocks. */
  setFormat(frequency, channels) {
    checkInteger('the sample rate', frequency, int32Min, int32Max);
    checkInteger('the channel count', channels, int32Min, int32Max);
    this.#module._spectrel2_set_format(this.#live(), frequency, channels);
  }

  /** One block of signed 16-bit samples, interleaved left first in stereo. */
  send(samples) {
    if (typeTag(samples) !== 'Int16Array') {
      throw new TypeError(`Spectrel2: send takes an Int16Array, not ${typeTag(samples)}`);
    }
    if (samples.length > maxSamples) {
      throw new RangeError(`Spectrel2: a block of ${samples.length} samples is more than ${maxSamples}`);
    }
    const handle = this.#live();
    const module = this.#module;
    const at = module._spectrel2_sample_buffer(handle, samples.length);
    module.HEAP16.set(samples, at >> 1);
    module._spectrel2_send(handle, samples.length);
  }

  /** One refresh tick: the displayed levels move toward the latest block's. */
  tick() {
    this.#module._spectrel2_tick(this.#live());
  }

  /** True while the displayed levels still move. */
  get animationPending() {
    return this.#module._spectrel2_animation_pending(this.#live()) !== 0;
  }

  /**
   * The current frame as an ImageData of width × height pixels (in Node,
   * where there is no ImageData, an object of the same shape). With `target`,
   * an ImageData of that size, the frame goes into it instead.
   */
  capture(width, height, target) {
    const { maxSide, maxPixels } = loaded().limits;
    checkInteger('the frame width', width, 1, maxSide);
    checkInteger('the frame height', height, 1, maxSide);
    if (width * height > maxPixels) {
      throw new RangeError(`Spectrel2: a ${width} × ${height} frame is more than ${maxPixels} pixels`);
    }
    if (target !== undefined && (target?.width !== width || target?.height !== height || typeTag(target?.data) !== 'Uint8ClampedArray' || target.data.length !== width * height * 4)) {
      throw new TypeError(`Spectrel2: the target is no ${width} × ${height} ImageData`);
    }
    const module = this.#module;
    const at = module._spectrel2_capture(this.#live(), width, height);
    if (!at) throw new Error(`Spectrel2: no ${width} × ${height} frame (out of memory)`);
    const pixels = module.HEAPU8.subarray(at, at + width * height * 4);
    if (target) {
      target.data.set(pixels);
      return target;
    }
    const data = new Uint8ClampedArray(pixels);
    return typeof ImageData === 'function' ? new ImageData(data, width, height) : { width, height, data, colorSpace: 'srgb' };
  }

  /**
   * The signal under pixel (x, y) of the frame capture(width, height) would
   * draw now: { xValue, yValue } (the frequency in Hz and the level in dB in
   * the spectrum styles, the sample index and the amplitude in dB in the
   * oscilloscope), or null where the frame has none.
   */
  mapPointer(width, height, x, y) {
    checkInteger('the frame width', width, int32Min, int32Max);
    checkInteger('the frame height', height, int32Min, int32Max);
    checkInteger('x', x, int32Min, int32Max);
    checkInteger('y', y, int32Min, int32Max);
    const module = this.#module;
    const out = module._malloc(8);
    try {
      if (!module._spectrel2_map_pointer(this.#live(), width, height, x, y, out)) return null;
      return { xValue: module.HEAP32[out >> 2], yValue: module.HEAP32[(out >> 2) + 1] };
    } finally {
      module._free(out);
    }
  }

  /** The scale font: { face, size (points), weight, charset, italic, underline, strikethrough }. */
  get scaleFont() {
    const module = this.#module;
    const handle = this.#live();
    const out = module._malloc(48);
    try {
      const face = module.UTF8ToString(module._spectrel2_scale_font(handle, out));
      const [size, weight, charset, italic, underline, strikethrough] = module.HEAPF64.subarray(out >> 3, (out >> 3) + 6);
      return { face, size: size / 10000, weight, charset, italic: !!italic, underline: !!underline, strikethrough: !!strikethrough };
    } finally {
      module._free(out);
    }
  }

  set scaleFont(font) {
    const current = this.scaleFont;
    const next = { ...current, ...font };
    if (typeof next.face !== 'string') throw new TypeError('Spectrel2: scaleFont.face must be a string');
    if (typeof next.size !== 'number' || !(next.size >= 0) || next.size > 1e6) {
      throw new RangeError(`Spectrel2: scaleFont.size ${next.size} is no size in points`);
    }
    checkInteger('scaleFont.weight', next.weight, -32768, 32767);
    checkInteger('scaleFont.charset', next.charset, -32768, 32767);
    const module = this.#module;
    const handle = this.#live();
    const bytes = module.lengthBytesUTF8(next.face) + 1;
    const face = module._malloc(bytes);
    try {
      module.stringToUTF8(next.face, face, bytes);
      module._spectrel2_set_scale_font(handle, face, Math.round(next.size * 10000), next.weight, next.charset,
        next.italic ? 1 : 0, next.underline ? 1 : 0, next.strikethrough ? 1 : 0);
    } finally {
      module._free(face);
    }
  }

  /** The saved property set, the same bytes as the desktop control saves. */
  saveSettings() {
    const module = this.#module;
    const handle = this.#live();
    const status = module._spectrel2_save_settings(handle);
    if (status !== 0) throw new Error(`Spectrel2: the settings cannot be saved (${settingsStatuses[status] ?? status})`);
    const at = module._spectrel2_settings_data(handle);
    return module.HEAPU8.slice(at, at + module._spectrel2_settings_size(handle));
  }

  /**
   * Applies a saved property set, as the desktop control loads it. Throws when
   * the set cannot be read or holds a value that does not apply; the values
   * before that stay applied.
   */
  loadSettings(bytes) {
    if (typeTag(bytes) !== 'Uint8Array') throw new TypeError(`Spectrel2: loadSettings takes a Uint8Array, not ${typeTag(bytes)}`);
    if (bytes.length > maxSettingsBytes) throw new RangeError(`Spectrel2: ${bytes.length} bytes are no saved settings`);
    const module = this.#module;
    const handle = this.#live();
    const at = module._spectrel2_settings_buffer(handle, bytes.length);
    module.HEAPU8.set(bytes, at);
    const status = module._spectrel2_load_settings(handle);
    if (status !== 0) throw new Error(`Spectrel2: the settings cannot be loaded (${settingsStatuses[status] ?? status})`);
  }
}

export default Spectrel2;
