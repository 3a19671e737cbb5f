import { describe, expect, it } from 'vitest';
import { configErrorText, fixingAdvice, segmentsText } from './startupTexts';

const advice = (fields: string[], ending: 'crashed' | 'failed' | 'stopped') => fixingAdvice(fields, ending, 'Ada').map(segmentsText);

describe('start-up card texts', () => {
  it('gives reason and effect a final full stop unless they end in one already', () => {
    expect(configErrorText({ field: 'x', reason: 'not a number', effect: 'The agent cannot start!' })).toBe(
      'not a number. The agent cannot start!',
    );
  });

  it('one top-level field to write back', () => {
    expect(advice(['telegram'], 'stopped')).toEqual([
      'Open tolve.yaml and write telegram back as a block of settings (indented key: value lines), then start Ada.',
      'Deleting it is not a fix: Ada would start on default settings, without what it held.',
    ]);
  });

  it('fields to correct and fields to write back, one of several top-level', () => {
    expect(advice(['engine', 'runtime.model', 'skills'], 'crashed')).toEqual([
      'Open tolve.yaml and correct engine, runtime.model as their lines above say, and write skills back as a block of settings ' +
        '(indented key: value lines). Each automatic retry reads the file again, so once it is fixed Ada starts by itself — no click needed.',
      'Deleting any of them is not a fix: Ada would start on default settings, without what they held.',
    ]);
    expect(advice(['runtime.model', 'skills'], 'failed')[1]).toBe(
      'Deleting skills is not a fix: Ada would start on default settings, without what it held.',
    );
  });

  it('only nested fields need no warning about deleting', () => {
    expect(advice(['runtime.model'], 'failed')).toEqual([
      'Open tolve.yaml and correct runtime.model as its line above says, then click Retry. Fixing the file alone won’t start Ada now: automatic retrying has paused.',
    ]);
  });
});
