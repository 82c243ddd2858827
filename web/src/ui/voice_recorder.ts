// The composer's voice recorder: a box node with the class "tessary-voice-recorder" (props
// `recording`, `name`). While the core says `recording`, the page captures the microphone; when
// recording stops under a name, the page posts what it heard as a WAV file (16-bit PCM, mono) to
// /blob/recording/<name>. A node that leaves without a name was a discarded recording: nothing is
// posted. A microphone that cannot be had is reported as a change of the node, "refused"; the core
// words the toast. The capture is drawn by the core (mark and timer), so the box shows nothing.

import { type Context, type Drawn, emitEvent, textOf } from './drawn';

export const kVoiceRecorderClass = 'tessary-voice-recorder';

// Speech needs no more; a quarter of the bytes of a 48 kHz capture keeps long recordings well
// under the origin's limit for them.
const kRecordingRate = 16000;
// The origin refuses recordings above 64 MiB; samples past this are left out rather than losing
// the whole recording to a refused upload.
const kMaxSamples = Math.floor(((64 << 20) - 44) / 2);
const kProcessorFrames = 4096;

const recorders = new WeakMap<Drawn, VoiceRecorder>();

export function isVoiceRecorder(drawn: Drawn): boolean {
  return textOf(drawn.props['class']).split(' ').includes(kVoiceRecorderClass);
}

// Mono PCM samples as a WAV file's bytes.
export function encodeWav(chunks: readonly Int16Array[], sampleRate: number): ArrayBuffer {
  const samples = chunks.reduce((total, chunk) => total + chunk.length, 0);
  const bytes = new ArrayBuffer(44 + samples * 2);
  const view = new DataView(bytes);
  const text = (at: number, value: string) => {
    for (let i = 0; i < value.length; i += 1) view.setUint8(at + i, value.charCodeAt(i));
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples * 2, true);
  let at = 44;
  for (const chunk of chunks) {
    for (const sample of chunk) {
      view.setInt16(at, sample, true);
      at += 2;
    }
  }
  return bytes;
}

// Brings the capture down to the recording's rate as it arrives: each output sample is the mean of
// the input samples it covers, which also keeps frequencies the lower rate cannot hold from folding
// back as noise.
class Downsampler {
  readonly rate: number;
  private readonly step: number;
  private position = 0;
  private sum = 0;
  private count = 0;

  constructor(inputRate: number) {
    this.rate = Math.min(kRecordingRate, Math.round(inputRate));
    this.step = inputRate / this.rate;
  }

  take(input: Float32Array): Int16Array {
    const out = new Int16Array(Math.ceil(input.length / this.step) + 1);
    let written = 0;
    for (const sample of input) {
      this.sum += sample;
      this.count += 1;
      this.position += 1;
      if (this.position < this.step) continue;
      const mean = Math.max(-1, Math.min(1, this.sum / this.count));
      out[written] = mean < 0 ? mean * 0x8000 : mean * 0x7fff;
      written += 1;
      this.position -= this.step;
      this.sum = 0;
      this.count = 0;
    }
    return out.subarray(0, written);
  }
}

interface Capture {
  stream: MediaStream;
  audio: AudioContext;
  downsampler: Downsampler;
}

export class VoiceRecorder {
  private capture: Capture | null = null;
  private starting: Promise<void> | null = null;
  private readonly chunks: Int16Array[] = [];
  private samples = 0;
  private finishing = false;
  private stopped = false;

  private constructor(
    private readonly drawn: Drawn,
    private readonly context: Context,
  ) {}

  static attach(drawn: Drawn, context: Context): void {
    recorders.set(drawn, new VoiceRecorder(drawn, context));
  }

  static of(drawn: Drawn): VoiceRecorder | undefined {
    return recorders.get(drawn);
  }

  // The core's props: recording starts the capture once; a name after it ends the recording.
  apply(): void {
    if (this.stopped || this.finishing) return;
    if (this.drawn.props['recording'] === true) {
      this.starting ??= this.start();
      return;
    }
    const name = textOf(this.drawn.props['name']);
    if (name) void this.finish(name);
  }

  // The node left the page. With a name the recording is already on its way and is let finish
  // (it releases the microphone itself); without one it was thrown away.
  stop(): void {
    recorders.delete(this.drawn);
    if (this.finishing) return;
    this.stopped = true;
    this.release();
  }

  private async start(): Promise<void> {
    const devices = navigator.mediaDevices as MediaDevices | undefined;
    if (!devices?.getUserMedia) return this.refused();
    let stream: MediaStream;
    try {
      stream = await devices.getUserMedia({ audio: true, video: false });
    } catch {
      return this.refused();
    }
    if (this.stopped) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    try {
      this.capture = this.listen(stream);
    } catch {
      stream.getTracks().forEach((track) => track.stop());
      return this.refused();
    }
  }

  // The microphone through a processor that copies each block out as it passes; the processor
  // writes silence to its output, which goes to the speakers through a muted gain all the same,
  // since a processor that leads nowhere is never run.
  private listen(stream: MediaStream): Capture {
    const audio = new AudioContext();
    const source = audio.createMediaStreamSource(stream);
    const processor = audio.createScriptProcessor(kProcessorFrames, 1, 1);
    const mute = audio.createGain();
    mute.gain.value = 0;
    const downsampler = new Downsampler(audio.sampleRate);
    processor.onaudioprocess = (event) => this.keep(downsampler.take(event.inputBuffer.getChannelData(0)));
    source.connect(processor);
    processor.connect(mute);
    mute.connect(audio.destination);
    // Made outside the user's click (the core answers it), so the context may start suspended.
    void audio.resume().catch(() => undefined);
    return { stream, audio, downsampler };
  }

  private keep(block: Int16Array): void {
    if (this.finishing || this.stopped) return;
    const room = kMaxSamples - this.samples;
    if (room <= 0 || block.length === 0) return;
    const kept = block.length > room ? block.slice(0, room) : block;
    this.chunks.push(kept);
    this.samples += kept.length;
  }

  private async finish(name: string): Promise<void> {
    this.finishing = true;
    // A stop pressed while the microphone was still being asked for waits for the answer.
    await this.starting;
    const capture = this.capture;
    this.release();
    if (!capture) return;
    const wav = encodeWav(this.chunks, capture.downsampler.rate);
    this.chunks.length = 0;
    try {
      await fetch(`/blob/recording/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'audio/wav' },
        // Bytes, never a Blob: WebKitGTK (2.50) crashes reading a Blob body sent to a custom scheme.
        body: wav,
      });
    } catch {
      // The core keeps waiting under this name; the trash button lets the user start over.
    }
  }

  private release(): void {
    const capture = this.capture;
    this.capture = null;
    if (!capture) return;
    capture.stream.getTracks().forEach((track) => track.stop());
    void capture.audio.close().catch(() => undefined);
  }

  private refused(): void {
    if (this.stopped) return;
    emitEvent(this.context, this.drawn, 'change', 'refused');
  }
}
