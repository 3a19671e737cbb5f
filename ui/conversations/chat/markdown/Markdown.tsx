import { Children, isValidElement, lazy, memo, Suspense, useMemo, useRef, type ComponentProps, type ReactElement, type ReactNode } from 'react';
import type { Root } from 'mdast';
import type { Processor } from 'unified';
import ReactMarkdown, { type Components } from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import { remarkGfmParse } from './remarkGfmParse';
import { openExternalUrl } from '../../../foundation/frame/openExternalUrl';
import { renderBlocks, type RenderBlock } from '../markdownSplit';
import { linkTarget, remarkLineBreaks } from './markdownRules';
import { CodeBlock } from './CodeBlock';
import { PlainParagraph, plainParagraph } from './plainParagraph';
import { useMarkdownSplit } from './streamingSplit';

// Charts pull in a large drawing library; only chats that hold one load it.
const InlineChart = lazy(() => import('./InlineChart'));

function MarkdownLink({ href, children, node: _node, ...rest }: ComponentProps<'a'> & { node?: unknown }) {
  const target = linkTarget(href);
  if (target.kind === 'text') {
    // A path of the agent's own files means nothing to the window: it shows as text, with the path.
    return (
      <span className="md-link-text" title={href || undefined}>
        {children}
      </span>
    );
  }
  if (target.kind === 'anchor') {
    return (
      <a {...rest} href={href}>
        {children}
      </a>
    );
  }
  return (
    <a
      {...rest}
      href={target.url}
      onClick={(event) => {
        event.preventDefault();
        void openExternalUrl(target.url);
      }}
    >
      {children}
    </a>
  );
}

function ChartBlock({ body }: { body: string }) {
  let spec: unknown;
  try {
    spec = JSON.parse(body);
  } catch {
    return <CodeBlock language="json" code={body} />;
  }
  return (
    <Suspense fallback={<div className="chart-loading" aria-busy="true" />}>
      <InlineChart spec={spec} />
    </Suspense>
  );
}

function textOf(node: ReactNode): string {
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  if (Array.isArray(node)) return node.map(textOf).join('');
  if (isValidElement(node)) return textOf((node.props as { children?: ReactNode }).children);
  return '';
}

function MarkdownPre({ children }: ComponentProps<'pre'> & { node?: unknown }) {
  const code = Children.toArray(children).find(isValidElement) as ReactElement<{ className?: string; children?: ReactNode }> | undefined;
  const language = /language-([\w+#.-]+)/.exec(code?.props.className ?? '')?.[1] ?? '';
  const body = textOf(code?.props.children ?? children);
  if (language.toLowerCase() === 'chart') return <ChartBlock body={body} />;
  return <CodeBlock language={language} code={body} />;
}

/** The element overrides used wherever the interface draws Markdown. */
export const markdownComponents: Components = {
  table: ({ node: _node, ...props }) => (
    <div className="md-table-scroll">
      <table {...props} />
    </div>
  ),
  pre: MarkdownPre,
  a: MarkdownLink,
};

const rehypePlugins = [rehypeSanitize];

/** The chat's renderer settings: GitHub-flavoured Markdown, the sanitiser and the element overrides. */
export const markdownOptions = { remarkPlugins: [remarkGfmParse], rehypePlugins, components: markdownComponents };

/** The same with the writer's own line breaks kept, as a user's message is shown. */
export const markdownOptionsWithLineBreaks = { ...markdownOptions, remarkPlugins: [remarkGfmParse, remarkLineBreaks] };

/**
 * A remark plugin that puts a tree the parser already made in place of parsing the text again:
 * it takes the parser's place, so not even the empty text is handed to the Markdown parser, whose
 * setting up costs more than a short block.
 */
function parsedAs(tree: Root) {
  return function attachTree(this: Processor) {
    this.parser = () => tree;
  };
}

interface BlockViewProps {
  text: string;
  tree: Root | null;
  lineBreaks: boolean;
}

/**
 * A block draws the same whenever its text does, whichever parse its tree came from (a tree is
 * only ever the parser's reading of that very text), so it is redrawn only when its text changes
 * or it gains or loses its tree.
 */
const sameBlockView = (a: BlockViewProps, b: BlockViewProps) =>
  a.text === b.text && (a.tree === null) === (b.tree === null) && a.lineBreaks === b.lineBreaks;

const MarkdownBlockView = memo(function MarkdownBlockView({ text, tree, lineBreaks }: BlockViewProps) {
  const options = lineBreaks ? markdownOptionsWithLineBreaks : markdownOptions;
  if (!tree) return <ReactMarkdown {...options}>{text}</ReactMarkdown>;
  const paragraph = plainParagraph(tree);
  if (paragraph) return <PlainParagraph paragraph={paragraph} />;
  // The tree was read with GitHub's extensions already. They only teach the parser, and setting
  // them up again for every block drawn cost more than drawing a short block, so a block drawn
  // from its tree goes without them.
  return (
    <ReactMarkdown {...options} remarkPlugins={lineBreaks ? [parsedAs(tree), remarkLineBreaks] : [parsedAs(tree)]}>
      {''}
    </ReactMarkdown>
  );
}, sameBlockView);

export interface KeyedBlocks {
  texts: readonly string[];
  keys: readonly number[];
  /** The key the next new block takes. */
  next: number;
}

/**
 * Keys for the blocks of a new split. A block whose text an earlier block had keeps that block's
 * key, so blocks that only moved are not drawn again (a finished reply's own text can split
 * differently from its streamed pieces); any other block takes the key of the block that stood
 * in its place, when that one is not taken, so the growing last block is updated rather than
 * drawn anew.
 */
export function keyBlocks(previous: KeyedBlocks, texts: readonly string[]): KeyedBlocks {
  // The blocks a streamed piece leaves as they were come first and keep their keys; only the rest
  // is matched by text.
  let same = 0;
  while (same < texts.length && same < previous.texts.length && texts[same] === previous.texts[same]) same += 1;
  if (same === texts.length && same === previous.texts.length) return previous;
  const byText = new Map<string, number[]>();
  for (let i = same; i < previous.texts.length; i += 1) {
    const text = previous.texts[i]!;
    const list = byText.get(text);
    if (list) list.push(previous.keys[i]!);
    else byText.set(text, [previous.keys[i]!]);
  }
  // The first blocks' keys are not among those the rest can take: keys are never repeated.
  const taken = new Set<number>();
  const keys: Array<number | undefined> = texts.map((text, i) => {
    if (i < same) return previous.keys[i];
    const key = byText.get(text)?.shift();
    if (key !== undefined) taken.add(key);
    return key;
  });
  let next = previous.next;
  for (let i = same; i < keys.length; i += 1) {
    if (keys[i] !== undefined) continue;
    const inPlace = previous.keys[i];
    if (inPlace !== undefined && !taken.has(inPlace)) keys[i] = inPlace;
    else keys[i] = next++;
    taken.add(keys[i]!);
  }
  return { texts, keys: keys as number[], next };
}

interface DrawnBlocks {
  keys: readonly number[];
  elements: ReactElement<BlockViewProps>[];
}

/**
 * The blocks' elements. One that draws as before is the very element it was, so React passes over
 * it without comparing its properties. A block is looked for where it stood; only once the keys
 * part from those drawn before (a block moved) are the rest looked up by key.
 */
function drawBlocks(before: DrawnBlocks, blocks: readonly RenderBlock[], keys: readonly number[], lineBreaks: boolean): DrawnBlocks {
  let moved: Map<number, ReactElement<BlockViewProps>> | null = null;
  const elements = blocks.map((block, i) => {
    const key = keys[i]!;
    let old = before.keys[i] === key ? before.elements[i] : undefined;
    if (!old) {
      moved ??= new Map(before.keys.slice(i).map((drawnKey, j) => [drawnKey, before.elements[i + j]!]));
      old = moved.get(key);
    }
    const props = { text: block.text, tree: block.tree, lineBreaks };
    return old && sameBlockView(old.props, props) ? old : <MarkdownBlockView key={key} {...props} />;
  });
  return { keys, elements };
}

/**
 * Once a text has more blocks than this, they are drawn in runs of this many. A long reply is then
 * a short list of runs, and the engine lays out and paints an unchanged run as a whole instead of
 * visiting each of its blocks whenever the last one grows; React, likewise, passes over a run whose
 * blocks are all as they were.
 */
export const RUN_LENGTH = 32;

type RunElement = ReactElement<{ children: ReactElement[] }>;

/** The runs of `elements`, each the very element it was while its blocks stay the same. */
function drawRuns(before: readonly RunElement[], elements: readonly ReactElement[]): RunElement[] {
  const runs: RunElement[] = [];
  for (let start = 0; start < elements.length; start += RUN_LENGTH) {
    const blocks = elements.slice(start, start + RUN_LENGTH);
    const old = before[runs.length];
    const same = old && old.props.children.length === blocks.length && blocks.every((block, i) => block === old.props.children[i]);
    runs.push(
      same ? old : (
        <div key={runs.length} className="md-run">
          {blocks}
        </div>
      ),
    );
  }
  return runs;
}

export interface MarkdownProps {
  text: string;
  /** Half-received tables and charts are held back while the text streams. */
  streaming?: boolean;
  /** Every line break the writer typed shows as one (a user's message). */
  lineBreaks?: boolean;
  className?: string;
}

/** GitHub-flavoured Markdown through the sanitiser, drawn block by block and memoised by content. */
export const Markdown = memo(function Markdown({ text, streaming = false, lineBreaks = false, className }: MarkdownProps) {
  const split = useMarkdownSplit(text, streaming);
  const keys = useRef<KeyedBlocks>({ texts: [], keys: [], next: 0 });
  const blocks = useMemo(() => {
    const shown = renderBlocks(split, streaming);
    keys.current = keyBlocks(keys.current, shown.map((block) => block.text));
    return shown;
  }, [split, streaming]);
  // A block that draws as before keeps its very element, and while the split stands (the text
  // has moved on but the worker's answer has not come yet) so does the whole, so React passes over
  // an unchanged reply without visiting each of its blocks.
  const drawn = useRef<DrawnBlocks>({ keys: [], elements: [] });
  // A text that grows past RUN_LENGTH blocks has its blocks drawn anew in runs, once.
  const runs = useRef<RunElement[]>([]);
  const children = useMemo(() => {
    drawn.current = drawBlocks(drawn.current, blocks, keys.current.keys, lineBreaks);
    const { elements } = drawn.current;
    runs.current = elements.length > RUN_LENGTH ? drawRuns(runs.current, elements) : [];
    return runs.current.length > 0 ? runs.current : elements;
  }, [blocks, lineBreaks]);
  // Emptiness is a class rather than `:empty`, which made WebKit lay out every block again
  // whenever one was added (see the caret's rules in chat.css).
  const classes = ['markdown', blocks.length === 0 ? 'is-empty' : '', className ?? ''].filter(Boolean).join(' ');
  return useMemo(() => <div className={classes}>{children}</div>, [classes, children]);
});
