// The audio side of <spectrel2-view>: an AudioWorkletProcessor that turns the
// audio it hears into the control's blocks. As the render command feeds the
// control, tick k's block is the `frames` (WindowArraySize) frames from
// k × 30 ms of audio time on; it is posted, as 16-bit samples interleaved
// left first, as soon as its last frame has arrived.
//
// Messages to the processor: { frames } when the transform size changes.
// Messages from it: { tick, rate, channels, samples: Int16Array }.

const tickMs = 30;
// The ring holds the largest block and a render quantum or two more.
const ringFrames = 32768;
const maxChannels = 2;

// A sample in -1..1 as a 16-bit one: clamped, scaled by full scale and rounded.
function toInt16(x) {
  const clamped = x > 1 ? 1 : x < -1 ? -1 : x;
  return Math.round(clamped * 32767);
}

class Spectrel2Feed extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.frames = options.processorOptions.frames;
    this.ring = [new Int16Array(ringFrames), new Int16Array(ringFrames)];
    this.received = 0; // frames since the start
    this.tick = 0;
    this.channels = 0;
    this.port.onmessage = (event) => {
      if (Number.isInteger(event.data?.frames) && event.data.frames > 0 && event.data.frames <= ringFrames / 2) {
        this.frames = event.data.frames;
      }
    };
  }

  tickStart(tick) {
    return Math.floor((tick * sampleRate * tickMs) / 1000);
  }

  process(inputs) {
    const input = inputs[0];
    if (!input || input.length === 0) return true;
    const channels = Math.min(input.length, maxChannels);
    if (channels !== this.channels) {
      // A new stream: its ticks count from its own start.
      this.channels = channels;
      this.received = 0;
      this.tick = 0;
    }
    const length = input[0].length;
    for (let ch = 0; ch < channels; ch++) {
      const from = input[ch];
      const to = this.ring[ch];
      for (let i = 0; i < length; i++) to[(this.received + i) % ringFrames] = toInt16(from[i]);
    }
    this.received += length;
    // A block that would lie beyond the ring is lost; start from the newest tick.
    while (this.tickStart(this.tick) + ringFrames - 256 < this.received) this.tick++;
    for (let start = this.tickStart(this.tick); start + this.frames <= this.received; start = this.tickStart(this.tick)) {
      const samples = new Int16Array(this.frames * channels);
      for (let i = 0; i < this.frames; i++) {
        const at = (start + i) % ringFrames;
        for (let ch = 0; ch < channels; ch++) samples[i * channels + ch] = this.ring[ch][at];
      }
      this.port.postMessage({ tick: this.tick, rate: sampleRate, channels, samples }, [samples.buffer]);
      this.tick++;
    }
    return true;
  }
}

registerProcessor('spectrel2-feed', Spectrel2Feed);
