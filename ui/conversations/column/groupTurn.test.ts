import { describe, expect, it } from 'vitest';
import { splitGroupTurn } from './groupTurn';

describe('group turns', () => {
  it.each([
    [
      'both markers',
      '[Group messages since your last turn]\nPriya: Empty again\n\nTom: I can fill it\n[Current message — reply to this]\nPriya: @Ada remind us?',
      { earlier: ['Priya: Empty again', 'Tom: I can fill it'], current: 'Priya: @Ada remind us?' },
    ],
    ['no earlier lines', '[Group messages since your last turn]\n[Current message — reply to this]\nHi', { earlier: [], current: 'Hi' }],
    ['only the current marker', '[Current message — reply to this]\nHi', null],
    ['markers the wrong way round', '[Current message — reply to this]\nHi\n[Group messages since your last turn]\nx', null],
    ['a plain message', 'Just a message', null],
  ])('%s', (_name, content, turn) => {
    expect(splitGroupTurn(content)).toEqual(turn);
  });
});
