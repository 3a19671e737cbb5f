import { Children, isValidElement, lazy, memo, Suspense, useMemo, useRef, type ComponentProps, type ReactElement, type ReactNode } from 'react';
import type { Root } from 'mdast';
import ReactMarkdown, { type Components } from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import { openExternalUrl } from '../../../foundation/frame/openExternalUrl';
import { renderBlocks, splitMarkdown, type MarkdownSplit } from '../markdownSplit';
import { linkTarget, remarkLineBreaks } from './markdownRules';
import { CodeBlock } from './CodeBlock';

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
export const markdownOptions = { remarkPlugins: [remarkGfm], rehypePlugins, components: markdownComponents };

/** The same with the writer's own line breaks kept, as a user's message is shown. */
const withLineBreaks = { ...markdownOptions, remarkPlugins: [remarkGfm, remarkLineBreaks] };

/** A remark plugin that puts a tree the parser already made in place of parsing the text again. */
function parsedAs(tree: Root) {
  return () => () => tree;
}

interface BlockViewProps {
  text: string;
  tree: Root | null;
  lineBreaks: boolean;
}

/** One block, redrawn only when its own text or tree changes. */
const MarkdownBlockView = memo(function MarkdownBlockView({ text, tree, lineBreaks }: BlockViewProps) {
  const options = lineBreaks ? withLineBreaks : markdownOptions;
  if (!tree) return <ReactMarkdown {...options}>{text}</ReactMarkdown>;
  return (
    <ReactMarkdown {...options} remarkPlugins={[parsedAs(tree), ...options.remarkPlugins]}>
      {''}
    </ReactMarkdown>
  );
});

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
  // The split of the text's previous version, so a streamed piece parses only what it can change.
  const split = useRef<MarkdownSplit | undefined>(undefined);
  const blocks = useMemo(() => {
    split.current = splitMarkdown(text, split.current);
    return renderBlocks(split.current, streaming);
  }, [text, streaming]);
  return (
    <div className={['markdown', className ?? ''].filter(Boolean).join(' ')}>
      {blocks.map((block, index) => (
        <MarkdownBlockView key={index} text={block.text} tree={block.tree} lineBreaks={lineBreaks} />
      ))}
    </div>
  );
});
