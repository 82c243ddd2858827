// The inline player of a message's audio: an audio node with `waveform` set (props `src`, and the
// button texts `play`, `pause`, `replay`). The page plays the sound itself from `src`; the core
// hears nothing back, as nothing it keeps depends on where a listener is. The waveform is drawn
// from the sound decoded in the page; when the address cannot be read or decoded (another origin
// that refuses, an unknown format) a plain bar stands in for it and seeking works the same way.

import { type Drawn, textOf } from './drawn';

// Bars across the waveform; each is the loudest sample of its stretch.
const kBars = 64;
const kWaveHeight = 40;

const players = new WeakMap<Drawn, AudioPlayer>();

export function isAudioPlayer(drawn: Drawn): boolean {
  return drawn.props['waveform'] === true;
}

// Minutes, a colon and two-digit seconds: 0:00, 1:05, 12:30.
export function formatPlayTime(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export class AudioPlayer {
  private readonly audio: HTMLAudioElement;
  private readonly canvas: HTMLCanvasElement;
  private readonly times: HTMLElement;
  private readonly button: HTMLElement;
  private readonly icon: HTMLElement;
  private src = '';
  private peaks: number[] | null = null;
  private decoding: AbortController | null = null;

  private constructor(private readonly drawn: Drawn) {
    const root = document.createElement('div');
    root.className = 'tessary-audio-player';
    root.dataset['key'] = drawn.key;
    root.dataset['id'] = String(drawn.id);
    this.audio = document.createElement('audio');
    this.audio.preload = 'metadata';
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'tessary-waveform';
    this.canvas.height = kWaveHeight;
    this.times = document.createElement('span');
    this.times.className = 'tessary-audio-times';
    // The control is an icon like the page's other controls; the core's texts name it for screen readers.
    this.button = document.createElement('ion-button');
    this.button.className = 'tessary-audio-toggle';
    this.button.setAttribute('size', 'small');
    this.button.setAttribute('fill', 'clear');
    this.icon = document.createElement('ion-icon');
    this.icon.setAttribute('slot', 'icon-only');
    this.button.append(this.icon);
    root.append(this.button, this.audio, this.canvas, this.times);
    drawn.el = root;
    drawn.container = root;

    // The player handles its own clicks: a tap on it is not a tap on the media strip around it.
    this.canvas.addEventListener('click', (event) => {
      event.stopPropagation();
      this.seekTo(event.offsetX / Math.max(1, this.canvas.clientWidth));
    });
    this.button.addEventListener('click', (event) => {
      event.stopPropagation();
      this.toggle();
    });
    for (const name of ['loadedmetadata', 'durationchange', 'timeupdate', 'play', 'pause', 'ended', 'seeked']) {
      this.audio.addEventListener(name, () => this.show());
    }
  }

  static attach(drawn: Drawn): void {
    players.set(drawn, new AudioPlayer(drawn));
  }

  static of(drawn: Drawn): AudioPlayer | undefined {
    return players.get(drawn);
  }

  apply(): void {
    const src = textOf(this.drawn.props['src']);
    if (src !== this.src) {
      this.src = src;
      this.audio.src = src;
      this.peaks = null;
      void this.decode(src);
    }
    this.show();
  }

  stop(): void {
    this.decoding?.abort();
    this.decoding = null;
    this.audio.pause();
    this.audio.removeAttribute('src');
    this.audio.load();
  }

  private toggle(): void {
    if (!this.audio.paused) {
      this.audio.pause();
      return;
    }
    if (this.audio.ended) this.audio.currentTime = 0;
    // A sound that cannot play leaves the button as it was; there is nothing else to tell.
    this.audio.play().catch(() => this.show());
  }

  private seekTo(fraction: number): void {
    const duration = this.audio.duration;
    if (!Number.isFinite(duration) || duration <= 0) return;
    this.audio.currentTime = Math.min(1, Math.max(0, fraction)) * duration;
  }

  // The control's meaning now: its core text and its icon.
  private control(): { label: string; icon: string } {
    if (!this.audio.paused) return { label: textOf(this.drawn.props['pause']), icon: 'pause' };
    if (this.audio.ended) return { label: textOf(this.drawn.props['replay']), icon: 'refresh' };
    return { label: textOf(this.drawn.props['play']), icon: 'play' };
  }

  private show(): void {
    const duration = Number.isFinite(this.audio.duration) ? this.audio.duration : 0;
    const times = `${formatPlayTime(this.audio.currentTime)} - ${formatPlayTime(duration)}`;
    if (this.times.textContent !== times) this.times.textContent = times;
    const control = this.control();
    if (this.button.getAttribute('aria-label') !== control.label) this.button.setAttribute('aria-label', control.label);
    if (this.icon.getAttribute('name') !== control.icon) this.icon.setAttribute('name', control.icon);
    this.draw(duration > 0 ? this.audio.currentTime / duration : 0);
  }

  private async decode(src: string): Promise<void> {
    this.decoding?.abort();
    const decoding = new AbortController();
    this.decoding = decoding;
    let context: AudioContext | null = null;
    try {
      const response = await fetch(src, { signal: decoding.signal });
      if (!response.ok) throw new Error(`status ${response.status}`);
      const bytes = await response.arrayBuffer();
      context = new AudioContext();
      const sound = await context.decodeAudioData(bytes);
      if (decoding.signal.aborted) return;
      this.peaks = peaksOf(sound.getChannelData(0));
    } catch {
      if (decoding.signal.aborted) return;
      this.peaks = null;
    } finally {
      void context?.close();
    }
    this.show();
  }

  private draw(played: number): void {
    const width = Math.max(1, this.canvas.clientWidth || 240);
    if (this.canvas.width !== width) this.canvas.width = width;
    const paint = this.canvas.getContext('2d');
    if (!paint) return;
    const style = getComputedStyle(this.canvas);
    const done = style.getPropertyValue('--played').trim() || '#3880ff';
    const rest = style.getPropertyValue('--unplayed').trim() || '#c4c4c4';
    paint.clearRect(0, 0, width, kWaveHeight);
    const split = played * width;
    if (!this.peaks) {
      // The plain bar: played part, then the rest.
      paint.fillStyle = done;
      paint.fillRect(0, kWaveHeight / 2 - 2, split, 4);
      paint.fillStyle = rest;
      paint.fillRect(split, kWaveHeight / 2 - 2, width - split, 4);
      return;
    }
    const step = width / this.peaks.length;
    this.peaks.forEach((peak, index) => {
      const height = Math.max(2, peak * kWaveHeight);
      const x = index * step;
      paint.fillStyle = x < split ? done : rest;
      paint.fillRect(x, (kWaveHeight - height) / 2, Math.max(1, step - 1), height);
    });
  }
}

// The loudest sample of each of kBars equal stretches, scaled so the loudest bar is full height.
function peaksOf(samples: Float32Array): number[] {
  const peaks: number[] = [];
  const stretch = Math.max(1, Math.floor(samples.length / kBars));
  for (let bar = 0; bar < kBars; ++bar) {
    let peak = 0;
    const end = Math.min(samples.length, (bar + 1) * stretch);
    for (let at = bar * stretch; at < end; ++at) peak = Math.max(peak, Math.abs(samples[at]!));
    peaks.push(peak);
  }
  const loudest = Math.max(...peaks);
  return loudest > 0 ? peaks.map((peak) => peak / loudest) : peaks;
}
