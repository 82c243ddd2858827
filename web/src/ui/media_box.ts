// A picture or video takes its box before it loads, so nothing around it moves when it arrives:
// the ratio of the size the core gave (read from the stored file's name), else the style sheet's
// fixed box. Sizes that cannot be a picture's (none, zero, not numbers) give no ratio; extreme
// ones are held within kMaxRatio either way, the picture cropped to its box.

import { type Drawn, textOf } from './drawn';

const kMaxRatio = 4;

function pixels(value: unknown): number {
  const match = /^([0-9]+(?:\.[0-9]+)?)px$/.exec(textOf(value).trim());
  return match ? Number(match[1]) : 0;
}

export function mediaRatio(width: unknown, height: unknown): number | null {
  const w = pixels(width);
  const h = pixels(height);
  if (!(w > 0 && h > 0)) return null;
  return Math.min(kMaxRatio, Math.max(1 / kMaxRatio, w / h));
}

export function applyMediaBox(drawn: Drawn): void {
  const ratio = mediaRatio(drawn.props['width'], drawn.props['height']);
  if (ratio === null) drawn.el.style.removeProperty('--tessary-media-ratio');
  else drawn.el.style.setProperty('--tessary-media-ratio', ratio.toFixed(4));
}
