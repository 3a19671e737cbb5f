export * from './useChatStore';
export * from './chatKeys';
export * from './agentRecord';
export * from './roomTurns';
export * from './claudeModel';
export * from './turnStarts';
export type * from './types';
export { CHAT_STORE_KEY, CHAT_STORE_MAX_CHARS } from './persistence';
