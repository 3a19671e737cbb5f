export {
  BASE_RECONNECT_DELAY,
  MAX_RECONNECT_DELAY,
  NOT_RUNNING_CLOSE_CODE,
  reconnectDelay,
  TolveAgentSocket,
  type AgentSocketDeps,
} from './agentSocket';
export * from './frames';
