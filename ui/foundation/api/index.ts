export {
  api,
  CLAUDE_NETWORK_ERROR,
  DESKTOP_TERMINATE_REASON,
  PULL_REQUEST_LIMIT,
  UnexpectedAnswerError,
  type Api,
} from './api';
export { cancelUpdateJobOutcome, installUpdateOutcome, prepareUpdateOutcome, readUpdateStatus } from './updateOutcomes';
export * from './types';
