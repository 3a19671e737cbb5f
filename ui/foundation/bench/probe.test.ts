import { describe, expect, it } from 'vitest';
import { workPerFrame } from './probe';

describe('work per frame', () => {
  it.each([
    ['a span inside one frame counts there', [0, 16, 32], [2, 5], [3, 0]],
    ['a span across frames is split at their boundaries', [0, 16, 32, 48], [10, 40], [6, 16, 8]],
    ['spans before the first frame and after the last count nowhere', [10, 20], [0, 5, 25, 30], [0]],
    ['several spans in one frame add up', [0, 16], [1, 2, 4, 8, 15, 20], [6]],
  ])('%s', (_name, frames, spans, expected) => {
    expect(workPerFrame(frames, spans)).toEqual(expected);
  });
});
