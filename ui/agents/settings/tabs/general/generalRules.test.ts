import { describe, expect, it } from 'vitest';
import { appearanceSave, lookChanged, startingLook, workspacePath } from './appearanceRules';
import { canDelete, deleteOptions, deletionToast, effectiveChoice } from './deleteRules';

const record = { name: 'Ada', emoji: '🦉' };

describe('the appearance editor', () => {
  it('starts from the override, else the agent as displayed, and counts as changed against the displayed agent', () => {
    expect(startingLook(record, { name: 'Ada L' })).toEqual({ name: 'Ada L', emoji: '🦉' });
    expect(startingLook(record, { emoji: '' })).toEqual(record);
    expect(lookChanged({ name: 'Ada', emoji: '🦊' }, record)).toBe(true);
    expect(lookChanged(record, record)).toBe(false);
  });

  it.each([
    ['an empty name', { name: '  ', emoji: '🦉' }, { problem: 'Name can’t be empty.' }],
    ['a rename', { name: ' Ada L ', emoji: '🦉' }, { changes: { name: 'Ada L', emoji: '🦉' }, override: { name: 'Ada L' }, emojiChanged: false }],
    ['a new emoji', { name: 'Ada', emoji: '🦊' }, { changes: { name: 'Ada', emoji: '🦊' }, override: { emoji: '🦊' }, emojiChanged: true }],
    ['no emoji', { name: 'Ada', emoji: ' ' }, { changes: { name: 'Ada' }, override: {}, emojiChanged: false }],
  ])('%s', (_name, fields, save) => {
    expect(appearanceSave(fields, record)).toEqual(save);
  });

  it.each([
    ['C:\\Users\\ada\\Quillmoor\\agents\\ada', 'C:\\Users\\ada\\Quillmoor\\agents\\ada\\workspace'],
    ['/home/ada/agents/ada', '/home/ada/agents/ada/workspace'],
    ['/home/ada/agents/ada/', '/home/ada/agents/ada/workspace'],
  ])('the workspace of %s is %s', (directory, path) => {
    expect(workspacePath(directory)).toBe(path);
  });
});

describe('deleting an agent', () => {
  it.each([
    ['keep', '', { deleteWorkspace: false }],
    ['copy', ' /data/exports ', { copyTo: '/data/exports', deleteWorkspace: true }],
    ['delete', '', { deleteWorkspace: true }],
  ] as const)('%s sends %j', (choice, folder, options) => {
    expect(deleteOptions(choice, folder)).toEqual(options);
  });

  it('needs a folder to copy to, and has no copy choice when hosted', () => {
    expect(canDelete('copy', '  ', false)).toBe(false);
    expect(canDelete('copy', '/x', false)).toBe(true);
    expect(canDelete('keep', '', true)).toBe(false);
    expect(effectiveChoice('copy', true)).toBe('keep');
    expect(effectiveChoice('copy', false)).toBe('copy');
  });

  it.each([
    ['copy', null, 'Ada was deleted. Its files were moved to /data/exports.'],
    ['delete', {}, 'Ada and its files were deleted.'],
    ['keep', { files_left: false }, 'Ada was removed. Its files were archived and can be recovered.'],
    [
      'delete',
      { files_left: true, path: 'C:\\agents\\ada' },
      'Ada was deleted, but its folder is still on disk at C:\\agents\\ada because a program has a file in it open. Quillmoor tries again to remove it the next time it starts, or you can delete it yourself.',
    ],
    [
      'delete',
      { files_left: true },
      'Ada was deleted, but its folder is still on disk because a program has a file in it open. Quillmoor tries again to remove it the next time it starts, or you can delete it yourself.',
    ],
  ] as const)('%s answered %j confirms: %s', (choice, answer, text) => {
    expect(deletionToast(choice, 'Ada', '/data/exports', answer)).toBe(text);
  });
});
