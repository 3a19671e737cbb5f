export {
  api,
  CLAUDE_NETWORK_ERROR,
  DESKTOP_TERMINATE_REASON,
  PULL_REQUEST_LIMIT,
  setClaudeLoginRunner,
  UnexpectedAnswerError,
  type Api,
  type ClaudeLoginRunner,
} from './api';
export { cancelUpdateJobOutcome, installUpdateOutcome, prepareUpdateOutcome, readUpdateStatus } from './updateOutcomes';
export * from './types';
