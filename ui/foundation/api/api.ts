// The one object through which the interface calls the service. Every address the interface
// uses is built here: an agent slug (lower-case letters, digits and "-") goes into a path as it
// is, every other path parameter is percent-encoded.

import { BASE } from '../client/config';
import { ApiError } from '../client/errors';
import { fetchJson, fetchJsonOrNull, fetchStatusBody, fetchText, type RequestOptions } from '../client/http';
import { authHeaders } from '../client/token';
import { desktopClaudeLogin } from '../signin/desktopClaudeLogin';
import type {
  AgentConfigDoc,
  AgentReloadAnswer,
  AgentRow,
  AgentStatusAnswer,
  AuthModeAnswer,
  AuthStateAnswer,
  AuthUrlAnswer,
  BrowserCaptureStatus,
  BrowserProvisionAnswer,
  BrowserProvisionStatus,
  BrowserSession,
  CancelTurnOptions,
  ChatRow,
  ClaudeInstallAnswer,
  ClaudeInstallInfo,
  ClaudeLoginResult,
  ClaudeLogoutAnswer,
  ClaudeUpdateAnswer,
  ClaudeUpdateCheck,
  CloudClaudeAccount,
  CodexAccount,
  ConfigErrorsAnswer,
  CreateAgentAnswer,
  CreateAgentRequest,
  DecideTurnedAwayAnswer,
  DeleteAgentAnswer,
  DeleteAgentOptions,
  Diagnostics,
  GeminiAccount,
  GoogleDisconnectAnswer,
  GoogleRecord,
  GroupChanges,
  GroupNewChatAnswer,
  GroupRecord,
  HistoryMessage,
  HistoryQuery,
  InboxUploadAnswer,
  LatestTurn,
  LatestTurnQuery,
  LearningMode,
  LearningReview,
  OpenRouterModelsAnswer,
  OpenRouterRecord,
  OpenRouterSelection,
  OperatorBotRecord,
  OperatorBotTestAnswer,
  OwnSkill,
  OwnSkillBodyQuery,
  OwnSkillHistoryAnswer,
  PackagedSkill,
  PermissionDecisionsAnswer,
  PermissionDecisionsQuery,
  PermissionMode,
  PermissionModeAnswer,
  PromptSectionsAnswer,
  ProviderReloadAnswer,
  PullRequestStatusAnswer,
  PutAgentConfigOptions,
  RecentBlockedGroupsAnswer,
  RecentUnpairedAnswer,
  RemoteContactsRecord,
  RoomRecord,
  RoutineDetail,
  RoutineRow,
  RuntimeModelsAnswer,
  SecretsAnswer,
  SessionInstance,
  SessionRow,
  SignInAttempt,
  SkillBundle,
  SkillsAnswer,
  SoulAnswer,
  SteerAnswer,
  SteerRequest,
  StopRoomTurnsAnswer,
  TeamsRecord,
  TurnedAwayEntry,
  UpdateSoulAnswer,
  UpdateStatus,
  UsageAnswer,
  UsageQuery,
  VerifyAuthAnswer,
  WebSearchAnswer,
  WebSearchSettings,
  WhatsAppRecord,
  WhatsAppSaveAnswer,
  WhatsAppSidecarRecord,
} from './types';
import {
  cancelUpdateJobOutcome,
  installUpdateOutcome,
  prepareUpdateOutcome,
  readUpdateStatus,
} from './updateOutcomes';

/** At most this many pull-request references are asked about at once. */
export const PULL_REQUEST_LIMIT = 20;
/** The reason the desktop gives when it ends a room. */
export const DESKTOP_TERMINATE_REASON = 'closed from the desktop';
/** The fallback error of the Claude maintenance operations when the service cannot be reached. */
export const CLAUDE_NETWORK_ERROR = 'Network error — is tolved running?';

const enc = encodeURIComponent;
const agent = (slug: string): string => `/agents/${slug}`;

type QueryValue = string | number | boolean | null | undefined;

/** A query string of the members that are given, or nothing at all. */
function query(params: ReadonlyArray<readonly [string, QueryValue]>): string {
  const search = new URLSearchParams();
  for (const [name, value] of params) {
    if (value === undefined || value === null) continue;
    search.append(name, String(value));
  }
  const text = search.toString();
  return text === '' ? '' : `?${text}`;
}

/** A request with a JSON body. */
function json(method: string, body: unknown, extra: RequestOptions = {}): RequestOptions {
  return {
    ...extra,
    method,
    body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json' },
  };
}

/** A request without body and without content type. */
function bare(method: string): RequestOptions {
  return { method };
}

// ---------------------------------------------------------------------------------------------
// Checks at the edge: what the views iterate over must be what they expect.

export class UnexpectedAnswerError extends Error {
  constructor(operation: string) {
    super(`The service sent an unexpected answer to ${operation}. Check that the service is up to date.`);
    this.name = 'UnexpectedAnswerError';
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function expectObject<T>(operation: string, value: unknown): T {
  if (!isObject(value)) throw new UnexpectedAnswerError(operation);
  return value as T;
}

/** A list of records, each of which must carry the text member `key`. */
function expectRows<T>(operation: string, value: unknown, key: string): T[] {
  if (!Array.isArray(value)) throw new UnexpectedAnswerError(operation);
  return value.filter((row) => isObject(row) && typeof row[key] === 'string') as T[];
}

function listOr<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

async function getObject<T>(operation: string, path: string, options?: RequestOptions): Promise<T> {
  return expectObject<T>(operation, await fetchJson(path, options));
}

async function call(path: string, options: RequestOptions): Promise<void> {
  await fetchJson(path, options);
}

/** The given status means "nothing to report"; any other failure still throws. */
async function nullOn<T>(statuses: readonly number[], request: () => Promise<T>): Promise<T | null> {
  try {
    return await request();
  } catch (error) {
    if (error instanceof ApiError && statuses.includes(error.status)) return null;
    throw error;
  }
}

// ---------------------------------------------------------------------------------------------
// Claude maintenance answers: the JSON is returned whatever the status; only an unreachable
// service or an unreadable answer gives the fallback.

async function claudeMaintenance<T>(path: string, options: RequestOptions, fallback: T): Promise<T> {
  const answer = await fetchStatusBody(path, options);
  if (!answer || !isObject(answer.body)) return fallback;
  return answer.body as T;
}

/** Entries that are objects with a text `name`; anything else the service sent is left out. */
function named<T extends { name: string }>(value: unknown): T[] {
  return listOr<Record<string, unknown>>(value).filter((entry) => isObject(entry) && typeof entry.name === 'string') as unknown as T[];
}

function normaliseSkills(raw: unknown): SkillsAnswer {
  const answer = expectObject<Record<string, unknown>>('listSkills', raw);
  const mode = answer.learning_mode;
  const learningMode: LearningMode = mode === 'auto' || mode === 'off' ? mode : 'ask';
  return {
    ...answer,
    bundles: named<SkillBundle>(answer.bundles).map((bundle) => ({ ...bundle, skills: named<PackagedSkill>(bundle.skills) })),
    workspace: named<OwnSkill>(answer.workspace),
    archived: named<OwnSkill>(answer.archived),
    learning_mode: learningMode,
  };
}

export const api = {
  // ------------------------------------------------------------------------------- Agents
  async listAgents(): Promise<AgentRow[]> {
    return expectRows<AgentRow>('listAgents', await fetchJson('/agents'), 'slug');
  },
  createAgent(request: CreateAgentRequest): Promise<CreateAgentAnswer> {
    return getObject('createAgent', '/agents', json('POST', request));
  },
  /** The caller counts a not-found failure as deleted. */
  async deleteAgent(slug: string, options: DeleteAgentOptions = {}): Promise<DeleteAgentAnswer> {
    const body = { delete_workspace: options.deleteWorkspace ?? false, copy_to: options.copyTo ?? null };
    const answer = await fetchJson(agent(slug), json('DELETE', body));
    return answer === null ? {} : expectObject<DeleteAgentAnswer>('deleteAgent', answer);
  },
  reorderAgents(order: readonly string[]): Promise<void> {
    return call('/agents/order', json('PATCH', { order }));
  },
  updateAgentConfig(slug: string, changes: Partial<AgentConfigDoc>): Promise<void> {
    return call(`${agent(slug)}/config`, json('PATCH', changes));
  },
  startAgent(slug: string): Promise<void> {
    return call(`${agent(slug)}/start`, bare('POST'));
  },
  /** A 504 failure means the agent did not stop in time. */
  stopAgent(slug: string): Promise<void> {
    return call(`${agent(slug)}/stop`, bare('POST'));
  },
  disableAgent(slug: string): Promise<void> {
    return call(`${agent(slug)}/disable`, bare('POST'));
  },
  enableAgent(slug: string): Promise<void> {
    return call(`${agent(slug)}/enable`, bare('POST'));
  },
  getAgentStatus(slug: string): Promise<AgentStatusAnswer> {
    return getObject('getAgentStatus', `${agent(slug)}/status`);
  },
  restartSession(slug: string, session = 'main'): Promise<void> {
    return call(`${agent(slug)}/sessions/${enc(session)}/restart`, bare('POST'));
  },
  getRuntimeModels(slug: string): Promise<RuntimeModelsAnswer> {
    return getObject('getRuntimeModels', `${agent(slug)}/runtime/models`);
  },
  /** Names of the models the agent has run; none when the service knows no usage. */
  async getRanModels(slug: string): Promise<string[]> {
    const answer = await nullOn([404], () => fetchJson(`${agent(slug)}/usage/models`));
    if (answer === null) return [];
    const models = expectObject<{ models?: unknown }>('getRanModels', answer).models;
    return listOr<unknown>(models)
      .map((entry) => (isObject(entry) ? entry.model : undefined))
      .filter((model): model is string => typeof model === 'string');
  },
  getAgentLearning(slug: string): Promise<LearningReview> {
    return getObject('getAgentLearning', `${agent(slug)}/learning`);
  },

  // -------------------------------------------------------------------- Agent configuration
  /** An answer without a body counts as an empty document. */
  async getAgentConfig(slug: string): Promise<AgentConfigDoc> {
    const answer = await fetchJson(`${agent(slug)}/config`);
    return answer === null ? {} : expectObject<AgentConfigDoc>('getAgentConfig', answer);
  },
  async putAgentConfig(slug: string, doc: AgentConfigDoc, options: PutAgentConfigOptions = {}): Promise<AgentReloadAnswer> {
    const remove = options.remove ?? [];
    const wrapped =
      options.description !== undefined || options.summaryProviderChoice !== undefined || remove.length > 0;
    let body: unknown = doc;
    if (wrapped) {
      const envelope: Record<string, unknown> = { config: doc };
      if (options.description !== undefined) envelope.description = options.description;
      if (options.summaryProviderChoice !== undefined) envelope.summary_provider_choice = options.summaryProviderChoice;
      if (remove.length > 0) envelope.remove = [...remove];
      body = envelope;
    }
    return reloadAnswer(await fetchJson(`${agent(slug)}/config`, json('PUT', body)));
  },
  getAgentConfigErrors(slug: string): Promise<ConfigErrorsAnswer> {
    return getObject('getAgentConfigErrors', `${agent(slug)}/config/errors`);
  },
  /** A 404 failure means there is no such agent. */
  getSoul(slug: string): Promise<SoulAnswer> {
    return getObject('getSoul', `${agent(slug)}/soul`);
  },
  updateSoul(slug: string, content: string): Promise<UpdateSoulAnswer> {
    return getObject('updateSoul', `${agent(slug)}/soul`, json('PUT', { content }));
  },
  getPromptSections(slug: string): Promise<PromptSectionsAnswer> {
    return getObject('getPromptSections', `${agent(slug)}/prompt-sections`);
  },
  /** An empty `content` restores the section's default text. */
  setPromptSection(slug: string, key: string, enabled: boolean, content: string): Promise<void> {
    return call(`${agent(slug)}/prompt-sections/${enc(key)}`, json('PUT', { enabled, content }));
  },
  getPermissionMode(slug: string): Promise<PermissionModeAnswer> {
    return getObject('getPermissionMode', `${agent(slug)}/permission`);
  },
  setPermissionMode(slug: string, mode: PermissionMode): Promise<PermissionModeAnswer> {
    return getObject('setPermissionMode', `${agent(slug)}/permission`, json('PUT', { permission_mode: mode }));
  },
  permissionDecisions(slug: string, options: PermissionDecisionsQuery = {}): Promise<PermissionDecisionsAnswer> {
    const q = query([
      ['limit', options.limit],
      ['cursor', options.cursor],
      ['show', options.show],
    ]);
    return getObject('permissionDecisions', `${agent(slug)}/permission-decisions${q}`);
  },
  getWebSearch(slug: string): Promise<WebSearchSettings> {
    return getObject('getWebSearch', `${agent(slug)}/web-search`);
  },
  setWebSearch(slug: string, changes: WebSearchSettings): Promise<WebSearchAnswer> {
    return getObject('setWebSearch', `${agent(slug)}/web-search`, json('PUT', changes));
  },

  // ------------------------------------------------------------------ Turns, chats, history
  cancelTurn(slug: string, options: CancelTurnOptions = {}): Promise<void> {
    const body: Record<string, string> = {};
    if (options.turnId) body.turn_id = options.turnId;
    if (options.sessionSlug) body.session_slug = options.sessionSlug;
    const path = `${agent(slug)}/cancel-turn`;
    return call(path, Object.keys(body).length > 0 ? json('POST', body) : bare('POST'));
  },
  steerTurn(slug: string, request: SteerRequest): Promise<SteerAnswer> {
    const body: Record<string, string> = {
      steer_id: request.steerId,
      message: request.message,
      session_slug: request.sessionSlug,
    };
    if (request.interrupt) body.mode = 'interrupt';
    return getObject('steerTurn', `${agent(slug)}/steer`, json('POST', body));
  },
  /** The latest turn's result; null when the service has none to report (204 or 404). */
  async getLatestTurn(slug: string, options: LatestTurnQuery = {}): Promise<LatestTurn | null> {
    const nonEmpty = (value: string | undefined): string | undefined => (value ? value : undefined);
    const q = query([
      ['turn_id', nonEmpty(options.turnId)],
      ['conversation_id', nonEmpty(options.conversationId)],
      ['session_slug', nonEmpty(options.sessionSlug) ?? 'main'],
      ['channel', nonEmpty(options.channel) ?? 'desktop'],
    ]);
    const answer = await nullOn([404], () => fetchJson(`${agent(slug)}/turns/latest${q}`));
    return answer === null ? null : expectObject<LatestTurn>('getLatestTurn', answer);
  },
  /** Usage totals; null when the service has none (404). */
  async getUsage(slug: string, options: UsageQuery = {}): Promise<UsageAnswer | null> {
    const q = query([
      ['session_slug', options.sessionSlug],
      ['conversation_id', options.conversationId],
      ['tz', options.tz],
    ]);
    const answer = await nullOn([404], () => fetchJson(`${agent(slug)}/usage${q}`));
    return answer === null ? null : expectObject<UsageAnswer>('getUsage', answer);
  },
  /** `id` is a permission request's `tool_use_id` or a limit-fallback request's `request_id`. */
  decidePermission(slug: string, id: string, decision: string, scope: string | null = null): Promise<void> {
    return call(`${agent(slug)}/permissions/${enc(id)}`, json('POST', { decision, scope }));
  },
  async listSessions(slug: string): Promise<SessionRow[]> {
    return expectRows<SessionRow>('listSessions', await fetchJson(`${agent(slug)}/sessions`), 'slug');
  },
  async listSessionInstances(slug: string, session: string): Promise<SessionInstance[]> {
    const answer = await fetchJson(`${agent(slug)}/sessions/${enc(session)}/instances`);
    return expectRows<SessionInstance>('listSessionInstances', answer, 'conversation_id');
  },
  markSessionViewed(slug: string, session: string): Promise<void> {
    return call(`${agent(slug)}/sessions/${enc(session)}/viewed`, bare('PUT'));
  },
  getChatPullRequests(slug: string, session: string, references: readonly string[]): Promise<PullRequestStatusAnswer> {
    const q = query(references.slice(0, PULL_REQUEST_LIMIT).map((ref) => ['live', ref] as const));
    return getObject('getChatPullRequests', `${agent(slug)}/sessions/${enc(session)}/pull-requests${q}`);
  },
  async listChats(slug: string): Promise<ChatRow[]> {
    return expectRows<ChatRow>('listChats', await fetchJson(`${agent(slug)}/chats`), 'id');
  },
  /** 422: the name cannot be used; 409: the agent has never been started. */
  renameChat(slug: string, id: string, title: string): Promise<void> {
    return call(`${agent(slug)}/chats/${enc(id)}/title`, json('PUT', { title }));
  },
  archiveChat(slug: string, id: string, archived: boolean): Promise<void> {
    return call(`${agent(slug)}/chats/${enc(id)}/archived`, json('PUT', { archived }));
  },
  /** 409 while a turn runs, 400 while the agent is stopped. */
  deleteChat(slug: string, id: string): Promise<void> {
    return call(`${agent(slug)}/chats/${enc(id)}`, bare('DELETE'));
  },
  async getHistory(slug: string, conversation: string, options: HistoryQuery = {}): Promise<HistoryMessage[]> {
    const q = query([
      ['after_seq', options.afterSeq],
      ['before_seq', options.beforeSeq],
      ['latest', options.latest ? 'true' : undefined],
      ['limit', options.limit],
      ['include_tools', options.includeTools ? 'true' : undefined],
    ]);
    const answer = await fetchJson(`${agent(slug)}/lcm/conversations/${enc(conversation)}/messages${q}`);
    if (!Array.isArray(answer)) throw new UnexpectedAnswerError('getHistory');
    return answer.filter(
      (row): row is HistoryMessage => isObject(row) && typeof row.seq === 'number' && typeof row.role === 'string',
    );
  },
  async listTurnedAway(slug: string): Promise<TurnedAwayEntry[]> {
    const answer = expectObject<{ entries?: unknown }>('listTurnedAway', await fetchJson(`${agent(slug)}/turned-away`));
    return expectRows<TurnedAwayEntry>('listTurnedAway', answer.entries ?? [], 'key');
  },
  decideTurnedAway(slug: string, key: string, action: string): Promise<DecideTurnedAwayAnswer> {
    return getObject('decideTurnedAway', `${agent(slug)}/turned-away/decide`, json('POST', { key, action }));
  },
  async listRoutines(slug: string): Promise<RoutineRow[]> {
    return expectRows<RoutineRow>('listRoutines', await fetchJson(`${agent(slug)}/routines`), 'name');
  },
  /** `agentMade` asks for the routine the agent set with its schedule tool. */
  getRoutine(slug: string, name: string, agentMade = false): Promise<RoutineDetail> {
    const q = agentMade ? '?source=agent' : '';
    return getObject('getRoutine', `${agent(slug)}/routines/${enc(name)}${q}`);
  },
  triggerCron(slug: string, name: string): Promise<void> {
    return call(`${agent(slug)}/cron/${enc(name)}/run`, bare('POST'));
  },
  async uploadToInbox(slug: string, file: Blob, session?: string | null, fileName?: string): Promise<InboxUploadAnswer> {
    const form = new FormData();
    const name = fileName ?? (file instanceof File ? file.name : 'upload');
    form.append('file', file, name);
    if (session) form.append('session', session);
    // The browser sets the multipart content type with its boundary.
    const answer = await getObject<InboxUploadAnswer>('uploadToInbox', `${agent(slug)}/inbox`, {
      method: 'POST',
      body: form,
    });
    if (typeof answer.filename !== 'string') throw new UnexpectedAnswerError('uploadToInbox');
    return answer;
  },

  // ------------------------------------------------------------------------ Rooms and groups
  async listConversations(): Promise<RoomRecord[]> {
    return expectRows<RoomRecord>('listConversations', await fetchJson('/conversations'), 'id');
  },
  /** A 404 failure means the room does not exist. */
  getConversation(id: string): Promise<RoomRecord> {
    return getObject('getConversation', `/conversations/${enc(id)}`);
  },
  terminateConversation(id: string, reason: string = DESKTOP_TERMINATE_REASON): Promise<void> {
    return call(`/conversations/${enc(id)}/terminate`, json('POST', { reason }));
  },
  stopRoomTurns(id: string): Promise<StopRoomTurnsAnswer> {
    return getObject('stopRoomTurns', `/conversations/${enc(id)}/stop-turns`, bare('POST'));
  },
  postRoomMessage(id: string, text: string): Promise<void> {
    return call(`/conversations/${enc(id)}/messages`, json('POST', { text }));
  },
  async listGroups(): Promise<GroupRecord[]> {
    const rows = expectRows<GroupRecord>('listGroups', await fetchJson('/groups'), 'id');
    return rows.map((group) => ({ ...group, members: listOr<string>(group.members) }));
  },
  createGroup(name: string, members: readonly string[]): Promise<void> {
    return call('/groups', json('POST', { name, members }));
  },
  updateGroup(id: string, changes: GroupChanges): Promise<void> {
    return call(`/groups/${enc(id)}`, json('PATCH', changes));
  },
  async groupNewChat(id: string): Promise<GroupNewChatAnswer> {
    const answer = await getObject<GroupNewChatAnswer>('groupNewChat', `/groups/${enc(id)}/new-chat`, bare('POST'));
    if (!isObject(answer.room) || typeof answer.room.id !== 'string') throw new UnexpectedAnswerError('groupNewChat');
    return answer;
  },
  deleteGroup(id: string): Promise<void> {
    return call(`/groups/${enc(id)}`, bare('DELETE'));
  },

  // ---------------------------------------------------------------------- Connected contacts
  remoteContacts(slug: string, signal?: AbortSignal): Promise<RemoteContactsRecord> {
    return getObject('remoteContacts', `${agent(slug)}/remote-contacts`, { cache: 'no-store', signal });
  },
  registerRemoteCard(slug: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/card`, bare('POST'));
  },
  saveRemoteContext(slug: string, context: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/context`, json('POST', { context }));
  },
  requestRemoteContact(slug: string, number: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/${enc(number)}/request`, bare('POST'));
  },
  acceptRemoteContact(slug: string, number: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/${enc(number)}/accept`, bare('POST'));
  },
  /** Declines, withdraws or disconnects. */
  removeRemoteContact(slug: string, number: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/${enc(number)}`, bare('DELETE'));
  },
  /** `id` is made once per question, so the service recognises a resend. */
  askRemoteContact(slug: string, number: string, question: string, id: string): Promise<void> {
    return call(`${agent(slug)}/remote-contacts/${enc(number)}/ask`, json('POST', { question, id }));
  },

  // ---------------------------------------------------------------------------------- Skills
  async listSkills(slug: string): Promise<SkillsAnswer> {
    return normaliseSkills(await fetchJson(`/skills${query([['agent', slug]])}`));
  },
  toggleSkill(slug: string, bundle: string, name: string, active: boolean): Promise<void> {
    return call(`${agent(slug)}/skills`, json('PUT', { bundle, name, active }));
  },
  /** The skill file of a bundled skill. */
  getSkillBody(bundle: string, name: string): Promise<string> {
    return fetchText(`/skills/${enc(`${bundle}:${name}`)}/body`);
  },
  getOwnSkillBody(slug: string, name: string, options: OwnSkillBodyQuery = {}): Promise<string> {
    const q = query([
      ['n', options.n],
      ['proposal', options.proposal],
      ['file', options.file],
    ]);
    return fetchText(`${agent(slug)}/skills/own/${enc(name)}/body${q}`);
  },
  getOwnSkillHistory(slug: string, name: string): Promise<OwnSkillHistoryAnswer> {
    return getObject('getOwnSkillHistory', `${agent(slug)}/skills/own/${enc(name)}/history`);
  },
  lockOwnSkill(slug: string, name: string, locked: boolean): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/lock`, json('POST', { locked }));
  },
  restoreOwnSkill(slug: string, name: string, n: number): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/restore`, json('POST', { n }));
  },
  archiveOwnSkill(slug: string, name: string): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/archive`, json('POST', {}));
  },
  unarchiveOwnSkill(slug: string, name: string): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/unarchive`, bare('POST'));
  },
  markOwnSkillMine(slug: string, name: string): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/mark-mine`, bare('POST'));
  },
  approveOwnSkill(slug: string, name: string, proposalId: string): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/approve`, json('POST', { proposal_id: proposalId }));
  },
  declineOwnSkill(slug: string, name: string, proposalId: string): Promise<void> {
    return call(`${agent(slug)}/skills/own/${enc(name)}/decline`, json('POST', { proposal_id: proposalId }));
  },

  // ------------------------------------------------------------- Secrets and the operator bot
  listSecrets(): Promise<SecretsAnswer> {
    return getObject('listSecrets', '/secrets');
  },
  setSecret(key: string, value: string, provider?: string | null): Promise<void> {
    const body: Record<string, string> = { value };
    if (provider) body.provider = provider;
    return call(`/secrets/${enc(key)}`, json('PUT', body));
  },
  deleteSecret(key: string): Promise<void> {
    return call(`/secrets/${enc(key)}`, bare('DELETE'));
  },
  listAgentSecrets(slug: string): Promise<SecretsAnswer> {
    return getObject('listAgentSecrets', `${agent(slug)}/secrets`);
  },
  async setAgentSecret(slug: string, key: string, value: string): Promise<AgentReloadAnswer> {
    return reloadAnswer(await fetchJson(`${agent(slug)}/secrets/${enc(key)}`, json('PUT', { value })));
  },
  async deleteAgentSecret(slug: string, key: string): Promise<AgentReloadAnswer> {
    return reloadAnswer(await fetchJson(`${agent(slug)}/secrets/${enc(key)}`, bare('DELETE')));
  },
  getOperatorBot(): Promise<OperatorBotRecord> {
    return getObject('getOperatorBot', '/operator-bot');
  },
  setOperatorBot(userIds: readonly number[]): Promise<OperatorBotRecord> {
    return getObject('setOperatorBot', '/operator-bot', json('PUT', { user_ids: userIds }));
  },
  testOperatorBot(): Promise<OperatorBotTestAnswer> {
    return getObject('testOperatorBot', '/operator-bot/test', bare('POST'));
  },

  // ------------------------------------------------------ Messaging and browser integrations
  getWhatsApp(slug: string): Promise<WhatsAppRecord> {
    return getObject('getWhatsApp', `${agent(slug)}/whatsapp`);
  },
  setWhatsApp(slug: string, record: WhatsAppRecord): Promise<WhatsAppSaveAnswer> {
    return getObject('setWhatsApp', `${agent(slug)}/whatsapp`, json('PUT', record));
  },
  getRecentUnpaired(slug: string): Promise<RecentUnpairedAnswer> {
    return getObject('getRecentUnpaired', `${agent(slug)}/whatsapp/recent-unpaired`);
  },
  getRecentBlockedGroups(slug: string): Promise<RecentBlockedGroupsAnswer> {
    return getObject('getRecentBlockedGroups', `${agent(slug)}/whatsapp/recent-blocked-groups`);
  },
  getWhatsAppSidecar(slug: string): Promise<WhatsAppSidecarRecord> {
    return getObject('getWhatsAppSidecar', `${agent(slug)}/whatsapp/sidecar`);
  },
  relinkWhatsAppSidecar(slug: string): Promise<WhatsAppSidecarRecord> {
    return getObject('relinkWhatsAppSidecar', `${agent(slug)}/whatsapp/sidecar/relink`, bare('POST'));
  },
  provisionBrowser(slug: string, force: boolean): Promise<BrowserProvisionAnswer> {
    return getObject('provisionBrowser', `${agent(slug)}/browser/provision`, json('POST', { force }));
  },
  getBrowserProvisionStatus(slug: string): Promise<BrowserProvisionStatus> {
    return getObject('getBrowserProvisionStatus', `${agent(slug)}/browser/provision-status`);
  },
  startBrowserCapture(slug: string, origin: string): Promise<void> {
    return call(`${agent(slug)}/browser/capture`, json('POST', { origin }));
  },
  saveBrowserCapture(slug: string): Promise<void> {
    return call(`${agent(slug)}/browser/capture/save`, bare('POST'));
  },
  cancelBrowserCapture(slug: string): Promise<void> {
    return call(`${agent(slug)}/browser/capture/cancel`, bare('POST'));
  },
  getBrowserCaptureStatus(slug: string): Promise<BrowserCaptureStatus> {
    return getObject('getBrowserCaptureStatus', `${agent(slug)}/browser/capture-status`);
  },
  /** The saved browser sign-ins; anything but a list counts as none. */
  async listBrowserSessions(slug: string): Promise<BrowserSession[]> {
    const answer = await fetchJson(`${agent(slug)}/browser/sessions`);
    return isObject(answer) ? listOr<BrowserSession>(answer.sessions) : [];
  },
  revokeBrowserSession(slug: string, origin: string): Promise<void> {
    return call(`${agent(slug)}/browser/sessions/revoke`, json('POST', { origin }));
  },
  getGoogleStatus(slug: string): Promise<GoogleRecord> {
    return getObject('getGoogleStatus', `${agent(slug)}/google`);
  },
  connectGoogle(slug: string): Promise<AuthUrlAnswer> {
    return getObject('connectGoogle', `${agent(slug)}/google/connect`, bare('POST'));
  },
  /** `redirectUrl` is the address the browser ended on. */
  finishGoogle(slug: string, redirectUrl: string): Promise<GoogleRecord> {
    return getObject('finishGoogle', `${agent(slug)}/google/finish`, json('POST', { redirect_url: redirectUrl }));
  },
  disconnectGoogle(slug: string): Promise<GoogleDisconnectAnswer> {
    return getObject('disconnectGoogle', `${agent(slug)}/google`, bare('DELETE'));
  },
  getTeamsStatus(slug: string): Promise<TeamsRecord> {
    return getObject('getTeamsStatus', `${agent(slug)}/teams`);
  },
  connectTeams(slug: string, tenantId: string, clientId: string): Promise<AuthUrlAnswer> {
    return getObject('connectTeams', `${agent(slug)}/teams/connect`, json('POST', { tenant_id: tenantId, client_id: clientId }));
  },
  disconnectTeams(slug: string): Promise<TeamsRecord> {
    return getObject('disconnectTeams', `${agent(slug)}/teams`, bare('DELETE'));
  },

  // ------------------------------------------------------------------------ Provider accounts
  getOpenRouter(): Promise<OpenRouterRecord> {
    return getObject('getOpenRouter', '/openrouter', { cache: 'no-store' });
  },
  getOpenRouterModels(refresh = false): Promise<OpenRouterModelsAnswer> {
    return getObject('getOpenRouterModels', `/openrouter/models${query([['refresh', refresh ? 'true' : 'false']])}`);
  },
  saveOpenRouterKey(value: string): Promise<ProviderReloadAnswer> {
    return getObject('saveOpenRouterKey', '/openrouter/key', json('POST', { value }));
  },
  selectOpenRouter(selection: OpenRouterSelection): Promise<AuthModeAnswer> {
    const body: OpenRouterSelection = {
      model: selection.model,
      summary_model: selection.summary_model ?? null,
      fast_model: selection.fast_model ?? null,
      subagent_model: selection.subagent_model ?? null,
    };
    return getObject('selectOpenRouter', '/openrouter/select', json('POST', body));
  },
  restoreOpenRouter(): Promise<AuthModeAnswer> {
    return getObject('restoreOpenRouter', '/openrouter/restore', bare('POST'));
  },
  reloadOpenRouter(): Promise<ProviderReloadAnswer> {
    return getObject('reloadOpenRouter', '/openrouter/reload', bare('POST'));
  },
  getCloudClaudeAccount(): Promise<CloudClaudeAccount> {
    return getObject('getCloudClaudeAccount', '/claude/cloud', { cache: 'no-store' });
  },
  startCloudClaudeLogin(): Promise<SignInAttempt> {
    return getObject('startCloudClaudeLogin', '/claude/cloud/login', bare('POST'));
  },
  submitCloudClaudeCode(attempt: string, code: string): Promise<SignInAttempt> {
    return getObject('submitCloudClaudeCode', `/claude/cloud/login/${enc(attempt)}/code`, json('POST', { code }));
  },
  cancelCloudClaudeLogin(attempt: string): Promise<SignInAttempt> {
    return getObject('cancelCloudClaudeLogin', `/claude/cloud/login/${enc(attempt)}`, bare('DELETE'));
  },
  /** `attemptId` only when a ready sign-in attempt is being adopted. */
  selectCloudBilling(mode: 'subscription' | 'api_key', attemptId?: string | null): Promise<ProviderReloadAnswer> {
    const body: Record<string, string> = { mode };
    if (attemptId) body.attempt_id = attemptId;
    return getObject('selectCloudBilling', '/claude/cloud/select', json('POST', body));
  },
  logoutCloudClaude(): Promise<ProviderReloadAnswer> {
    return getObject('logoutCloudClaude', '/claude/cloud/logout', bare('POST'));
  },
  reloadCloudAuth(): Promise<ProviderReloadAnswer> {
    return getObject('reloadCloudAuth', '/claude/cloud/reload', bare('POST'));
  },
  /** The desktop Claude sign-in, streamed; the sign-in flow runs it with this build's base and token. */
  async claudeLogin(): Promise<ClaudeLoginResult> {
    return desktopClaudeLogin(BASE, await authHeaders());
  },
  claudeLogout(): Promise<ClaudeLogoutAnswer> {
    return claudeMaintenance('/claude/logout', bare('POST'), { ok: false, error: CLAUDE_NETWORK_ERROR });
  },
  getClaudeInstallInfo(): Promise<ClaudeInstallInfo> {
    return getObject('getClaudeInstallInfo', '/claude/install-info');
  },
  claudeInstall(): Promise<ClaudeInstallAnswer> {
    return claudeMaintenance('/claude/install', bare('POST'), {
      ok: false,
      installed: false,
      error: CLAUDE_NETWORK_ERROR,
    });
  },
  getClaudeUpdateCheck(): Promise<ClaudeUpdateCheck> {
    return claudeMaintenance('/claude/update-check', {}, {
      installed: null,
      latest: null,
      updateAvailable: false,
      error: CLAUDE_NETWORK_ERROR,
    });
  },
  claudeUpdate(): Promise<ClaudeUpdateAnswer> {
    return claudeMaintenance('/claude/update', bare('POST'), {
      ok: false,
      updated: false,
      from: null,
      to: null,
      error: CLAUDE_NETWORK_ERROR,
    });
  },
  getGeminiAccount(): Promise<GeminiAccount> {
    return getObject('getGeminiAccount', '/system/gemini');
  },
  startGeminiLogin(): Promise<GeminiAccount> {
    return getObject('startGeminiLogin', '/system/gemini/login', bare('POST'));
  },
  cancelGeminiLogin(attempt: string): Promise<GeminiAccount> {
    return getObject('cancelGeminiLogin', `/system/gemini/login/${enc(attempt)}`, bare('DELETE'));
  },
  logoutGemini(): Promise<GeminiAccount> {
    return getObject('logoutGemini', '/system/gemini/logout', bare('POST'));
  },
  getCodexAccount(): Promise<CodexAccount> {
    return getObject('getCodexAccount', '/system/codex');
  },
  installCodex(): Promise<CodexAccount> {
    return getObject('installCodex', '/system/codex/install', bare('POST'));
  },
  startCodexLogin(): Promise<CodexAccount> {
    return getObject('startCodexLogin', '/system/codex/login', bare('POST'));
  },
  cancelCodexLogin(attempt: string): Promise<CodexAccount> {
    return getObject('cancelCodexLogin', `/system/codex/login/${enc(attempt)}`, bare('DELETE'));
  },
  adoptCodexLogin(attempt: string): Promise<CodexAccount> {
    return getObject('adoptCodexLogin', `/system/codex/login/${enc(attempt)}/adopt`, bare('POST'));
  },
  logoutCodex(): Promise<CodexAccount> {
    return getObject('logoutCodex', '/system/codex/logout', bare('POST'));
  },

  // ---------------------------------------------------------------------------------- System
  getDiagnostics(signal?: AbortSignal): Promise<Diagnostics> {
    return getObject('getDiagnostics', '/diagnostics', signal ? { signal } : {});
  },
  getAuthState(): Promise<AuthStateAnswer> {
    return getObject('getAuthState', '/system/auth');
  },
  verifyAuth(): Promise<VerifyAuthAnswer> {
    return getObject('verifyAuth', '/system/auth/verify', bare('POST'));
  },
  getQuillmoorUpdate(): Promise<UpdateStatus | null> {
    return updateStatusOrNull(fetchJsonOrNull('/system/update', { cache: 'no-store' }));
  },
  checkQuillmoorUpdate(): Promise<UpdateStatus | null> {
    return updateStatusOrNull(fetchJsonOrNull('/system/update/check', bare('POST')));
  },
  retryQuillmoorUpdate(version: string): Promise<UpdateStatus | null> {
    return updateStatusOrNull(fetchJsonOrNull('/system/update/retry', json('POST', { version })));
  },
  setQuillmoorUpdateCheck(check: boolean): Promise<UpdateStatus | null> {
    return updateStatusOrNull(fetchJsonOrNull('/system/update/settings', json('PUT', { check })));
  },
  /** `anyway` goes ahead although agents are busy. */
  async prepareQuillmoorUpdate(version: string, anyway = false) {
    return prepareUpdateOutcome(await fetchStatusBody('/system/update/prepare', json('POST', { version, anyway })));
  },
  async installQuillmoorUpdate(version: string) {
    return installUpdateOutcome(await fetchStatusBody('/system/update/install', json('POST', { version })));
  },
  async cancelQuillmoorUpdateJob() {
    return cancelUpdateJobOutcome(await fetchStatusBody('/system/update/job', bare('DELETE')));
  },
};

export type Api = typeof api;

function reloadAnswer(raw: unknown): AgentReloadAnswer {
  // A write the service accepted without saying more (an empty answer) reloaded nothing.
  return raw === null ? {} : expectObject<AgentReloadAnswer>('agent settings write', raw);
}

async function updateStatusOrNull(pending: Promise<unknown>): Promise<UpdateStatus | null> {
  return readUpdateStatus(await pending);
}
