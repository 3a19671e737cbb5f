export { useTolveConnection } from './useTolveConnection';
export { pendingGreetings, getUserLocale, getUserTimeZone, formatTokens } from './helpers';
export { ConnectionController, type ConnectionDeps, type ChatSocket, type ConnectionApi } from './controller';
export type * from './types';
