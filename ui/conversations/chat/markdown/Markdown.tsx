import { Children, isValidElement, lazy, memo, Suspense, useMemo, type ComponentProps, type ReactElement, type ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';
import { openExternalUrl } from '../../../foundation/frame/openExternalUrl';
import { markdownBlocks } from '../markdownText';
import { CodeBlock } from './CodeBlock';

// Charts pull in a large drawing library; only chats that hold one load it.
const InlineChart = lazy(() => import('./InlineChart'));

const ALLOWED_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

function MarkdownLink({ href, children, node: _node, ...rest }: ComponentProps<'a'> & { node?: unknown }) {
  return (
    <a
      {...rest}
      href={href}
      onClick={(event) => {
        if (!href) return;
        let target: URL;
        try {
          target = new URL(href, window.location.href);
        } catch {
          event.preventDefault();
          return;
        }
        if (target.origin === window.location.origin && target.protocol === window.location.protocol) return;
        // Addresses outside the interface belong in the user's browser, and only web and mail ones.
        event.preventDefault();
        if (ALLOWED_SCHEMES.has(target.protocol)) void openExternalUrl(target.href);
      }}
    >
      {children}
    </a>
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
  return <CodeBlock language={language} code={textOf(code?.props.children ?? children)} />;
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

const remarkPlugins = [remarkGfm];
const rehypePlugins = [rehypeSanitize];

/** One block, redrawn only when its own text changes. */
const MarkdownBlockView = memo(function MarkdownBlockView({ text }: { text: string }) {
  return (
    <ReactMarkdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={markdownComponents}>
      {text}
    </ReactMarkdown>
  );
});

function ChartFallback({ body }: { body: string }) {
  return <CodeBlock language="json" code={body} />;
}

function ChartBlock({ body }: { body: string }) {
  let spec: unknown;
  try {
    spec = JSON.parse(body);
  } catch {
    return <ChartFallback body={body} />;
  }
  return (
    <Suspense fallback={<div className="chart-loading" aria-busy="true" />}>
      <InlineChart spec={spec} />
    </Suspense>
  );
}

export interface MarkdownProps {
  text: string;
  /** Half-received tables are held back while the text streams. */
  streaming?: boolean;
  className?: string;
}

/** GitHub-flavoured Markdown through the sanitiser, split into blocks memoised by content. */
export const Markdown = memo(function Markdown({ text, streaming = false, className }: MarkdownProps) {
  const blocks = useMemo(() => markdownBlocks(text, streaming), [text, streaming]);
  return (
    <div className={['markdown', className ?? ''].filter(Boolean).join(' ')}>
      {blocks.map((block, index) =>
        block.kind === 'chart' ? (
          <ChartBlock key={`chart-${index}`} body={block.body} />
        ) : (
          <MarkdownBlockView key={index} text={block.text} />
        ),
      )}
    </div>
  );
});
