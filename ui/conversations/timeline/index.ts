export * from './types';
export { parseStamp, smartAppend, stripLoadSentinels, codePointOffsetToIndex } from './text';
export { prettifyToolName, toolKind, callKind, briefOf, keyField, MAX_BRIEF_BYTES } from './tools';
export { workLabel } from './workLabel';
export { buildTimeline, planCardMessageId, isPlanCall, isDelegateCall } from './buildTimeline';
export { historyToMessages, historyToolCalls } from './history';
