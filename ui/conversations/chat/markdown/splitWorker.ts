// Splits streaming replies off the page's main thread. Parsing is most of what a streamed piece
// costs the page; here each reply's split is kept and continued, and only the blocks that changed
// go back, so the page's copy stays the same as this one.

import type { MarkdownSplit } from '../markdownSplit';
import { splitStep, type FromSplitWorker, type ToSplitWorker } from './splitProtocol';

interface WorkerScope {
  postMessage: (message: FromSplitWorker) => void;
  onmessage: ((event: MessageEvent<ToSplitWorker>) => void) | null;
}

const scope = self as unknown as WorkerScope;
const splits = new Map<number, MarkdownSplit>();

scope.onmessage = ({ data: request }) => {
  if (request.text === undefined) {
    splits.delete(request.key);
    return;
  }
  const { split, answer } = splitStep(splits.get(request.key), request.text, request.key);
  splits.set(request.key, split);
  scope.postMessage(answer);
};
