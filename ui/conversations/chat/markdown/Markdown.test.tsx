import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { agentRecord } from '../../../test/agents';
import { MessageBubble } from '../MessageBubble';
import { Markdown, RUN_LENGTH } from './Markdown';
import { linkTarget } from './markdownRules';

const openExternalUrl = vi.hoisted(() => vi.fn(async (_url: string) => true));
vi.mock('../../../foundation/frame/openExternalUrl', () => ({ openExternalUrl }));

describe('a user message keeps its line breaks', () => {
  it.each([
    ['two lines', 'first line\nsecond line', ['first line', 'second line']],
    ['the composer’s bullets', '  • milk\n  • eggs\n  • bread', ['• milk', '• eggs', '• bread']],
    ['a line after a blank one', 'Hi\n\nfirst\nsecond', ['first', 'second']],
    ['Windows line endings', 'one\r\ntwo', ['one', 'two']],
  ])('%s', (_name, content, lines) => {
    const { container } = render(
      <MessageBubble message={{ id: 'u1', role: 'user', content, timestamp: new Date(0) }} agentConfig={agentRecord('ada')} />,
    );
    const paragraph = [...container.querySelectorAll('.user-bubble p')].at(-1)!;
    const shown = paragraph.innerHTML.split('<br>').map((line) => line.trim());
    expect(shown).toEqual(lines);
  });

  it('keeps the composer’s numbered items a list', () => {
    const { container } = render(<Markdown text={'  1. milk\n  2. eggs'} lineBreaks />);
    expect([...container.querySelectorAll('ol > li')].map((li) => li.textContent)).toEqual(['milk', 'eggs']);
  });

  it('an agent’s reply joins its lines as Markdown does', () => {
    const { container } = render(<Markdown text={'first line\nsecond line'} />);
    expect(container.querySelector('br')).toBeNull();
  });
});

describe('the streaming caret', () => {
  // The caret stands alone in a reply marked empty; once a block shows, it follows the last one.
  it.each([
    ['no text yet', '', true],
    ['only the start of a table', '| Step | Time |\n|---|', true],
    ['a first word', 'Hello', false],
  ])('%s', (_name, text, empty) => {
    const { container } = render(<Markdown text={text} streaming />);
    expect(container.querySelector('.markdown')!.classList.contains('is-empty')).toBe(empty);
  });

  it('is held by the Markdown of a streaming reply’s last text, and gone when the reply ends', () => {
    const reply = (streaming: boolean) => (
      <MessageBubble
        message={{ id: 'a1', role: 'assistant', content: 'First **part**', timestamp: new Date(0), streaming }}
        agentConfig={agentRecord('ada')}
      />
    );
    const { container, rerender } = render(reply(true));
    expect(container.querySelectorAll('.markdown.has-caret')).toHaveLength(1);
    rerender(reply(false));
    expect(container.querySelector('.has-caret')).toBeNull();
  });
});

describe('links in a message', () => {
  it.each([
    ['notes.md', { kind: 'text' }],
    ['./docs/plan.md', { kind: 'text' }],
    ['/etc/hosts', { kind: 'text' }],
    ['?q=1', { kind: 'text' }],
    ['', { kind: 'text' }],
    ['file:///C:/notes.md', { kind: 'text' }],
    ['#user-content-fn-1', { kind: 'anchor' }],
    ['https://example.org/a b', { kind: 'outside', url: 'https://example.org/a%20b' }],
    ['MAILTO:ada@example.org', { kind: 'outside', url: 'mailto:ada@example.org' }],
  ])('%s', (href, target) => {
    expect(linkTarget(href)).toEqual(target);
  });

  it('a relative link shows as text that names its target and cannot navigate', () => {
    const { container } = render(<Markdown text="Read [notes](notes.md) first." />);
    expect(container.querySelector('a')).toBeNull();
    expect(screen.getByText('notes')).toHaveAttribute('title', 'notes.md');
  });

  it('a web link opens in the user’s browser, not in the window', () => {
    render(<Markdown text="See [the site](https://example.org/docs)." />);
    const link = screen.getByRole('link', { name: 'the site' });
    expect(fireEvent.click(link)).toBe(false);
    expect(openExternalUrl).toHaveBeenCalledWith('https://example.org/docs');
  });
});

describe('GitHub-flavoured Markdown', () => {
  it.each([
    ['a table', '| A | B |\n|---|---|\n| 1 | 2 |', 'table td', '1'],
    ['struck text', 'Keep ~~this~~ one.', 'del', 'this'],
    ['a task list', '- [x] done\n- [ ] open', 'li input[type="checkbox"][checked]', ''],
    ['a footnote', 'A claim.[^1]\n\n[^1]: The source.', 'section li p', 'The source.'],
    ['a bare address', 'See www.example.com today.', 'a', 'www.example.com'],
  ])('%s', (_name, text, selector, shown) => {
    for (const streaming of [false, true]) {
      const { container, unmount } = render(<Markdown text={text} streaming={streaming} />);
      const found = container.querySelector(selector);
      expect(found, `${selector} while ${streaming ? '' : 'not '}streaming`).not.toBeNull();
      expect(found!.textContent!.replace(/\s*↩\s*$/, '')).toBe(shown);
      unmount();
    }
  });
});

describe('blocks drawn again', () => {
  // A text that grows keeps the paragraphs it had; one that gains a block in front keeps them too,
  // matched by their text.
  it.each([
    ['a block added at the end', 'First paragraph.\n\nSecond paragraph.\n\nThird one.'],
    ['a block added in front', 'A new start.\n\nFirst paragraph.\n\nSecond paragraph.'],
  ])('%s leaves the paragraphs that stay as they were', (_name, next) => {
    const { container, rerender } = render(<Markdown text={'First paragraph.\n\nSecond paragraph.'} />);
    const before = [...container.querySelectorAll('p')];
    rerender(<Markdown text={next} />);
    const after = [...container.querySelectorAll('p')];
    for (const paragraph of before) expect(after.find((p) => p.textContent === paragraph.textContent)).toBe(paragraph);
    expect(after.map((p) => p.textContent)).toEqual(next.split('\n\n'));
  });

  it('a long reply is drawn in runs, and a run whose blocks stay is left as it was', () => {
    const paragraphs = (count: number) => Array.from({ length: count }, (_, i) => `Paragraph ${i + 1}.`);
    const text = paragraphs(RUN_LENGTH + 5).join('\n\n');
    const { container, rerender } = render(<Markdown text={text} streaming />);
    const markdown = container.querySelector('.markdown')!;
    const runs = [...markdown.children];
    expect(runs.map((run) => [run.className, run.children.length])).toEqual([
      ['md-run', RUN_LENGTH],
      ['md-run', 5],
    ]);
    rerender(<Markdown text={`${text} And more`} streaming />);
    expect(markdown.children[0]).toBe(runs[0]);
    expect(markdown.lastElementChild!.lastElementChild!.textContent).toBe(`Paragraph ${RUN_LENGTH + 5}. And more`);
    expect([...container.querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      ...paragraphs(RUN_LENGTH + 4),
      `Paragraph ${RUN_LENGTH + 5}. And more`,
    ]);
  });
});
