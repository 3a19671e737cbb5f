// The catalogue against the stand-in service: every operation of `api` is called, in the order
// below, against a real stand-in process. An operation fails the run when the stand-in answers it
// 404 or 405 (no such route), or 5xx, or when the catalogue's own checks reject the answer. The
// operations of features that are not built yet are listed in EXPECTED_GAPS with the reason; one
// of them that starts working fails the run too, so that it leaves the list.

import { beforeAll, describe, expect, inject, it, vi } from 'vitest';
import type { Api } from '../api';

/** Operations the stand-in cannot serve yet, each with the feature it waits for. */
const EXPECTED_GAPS: Partial<Record<keyof Api, string>> = {
};

const { base, token } = inject('standIn');
const realFetch = globalThis.fetch;

// The desktop shell hands the page its token through the bridge; here the bridge answers that alone.
vi.stubGlobal('window', {
  __QUILLMOOR__: {
    invoke: async (command: string) => {
      if (command === 'tolved_token') return token;
      throw new Error(`no shell command ${command} in the contract test`);
    },
  },
});

interface Answer {
  method: string;
  path: string;
  status: number;
  body: string;
}

/** Every answer the stand-in gives to the catalogue while one operation runs. */
let answers: Answer[] = [];
globalThis.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
  const response = await realFetch(input, init);
  const url = new URL(typeof input === 'string' || input instanceof URL ? input : input.url);
  answers.push({ method: init?.method ?? 'GET', path: url.pathname + url.search, status: response.status, body: await response.clone().text() });
  return response;
};

/** A call made for the fixture, outside the catalogue and unrecorded. */
async function raw<T>(method: string, path: string, body?: unknown): Promise<T> {
  const headers: Record<string, string> = { Authorization: `Bearer ${token}` };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await realFetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  if (!response.ok) throw new Error(`fixture: ${method} ${path} answered ${response.status}: ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

interface Frame {
  type?: string;
  event_type?: string;
  tool_use_id?: string;
}

/** An agent socket as the interface opens it, for turns the fixture needs. */
async function chatSocket(slug: string, session: string) {
  const address = `${base.replace(/^http/, 'ws')}/agents/${slug}/chat?session_slug=${session}&token=${encodeURIComponent(token)}`;
  const socket = new WebSocket(address);
  const frames: Frame[] = [];
  let wake = () => {};
  socket.addEventListener('message', (event) => {
    frames.push(JSON.parse(String(event.data)) as Frame);
    wake();
  });
  await new Promise<void>((open, fail) => {
    socket.addEventListener('open', () => open());
    socket.addEventListener('error', () => fail(new Error(`fixture: the socket of ${slug}/${session} did not open`)));
  });
  return {
    send: (message: string) => socket.send(JSON.stringify({ message })),
    async waitFor(test: (frame: Frame) => boolean): Promise<Frame> {
      for (;;) {
        const found = frames.find(test);
        if (found) return found;
        await new Promise<void>((next) => (wake = next));
      }
    },
    close: () => socket.close(),
  };
}

const SLUG = 'contract';
const DESK = 'desk-00000000c0de';
const PERMISSION_DESK = 'desk-00000000beef';

interface Fixture {
  mainConversation: string;
  deskChatId: string;
  permissionId: string;
  groupId: string;
  roomId: string;
  farNumber: string;
}

let api: Api;
const f = {} as Fixture;

beforeAll(async () => {
  ({ api } = await import('../api'));
  await raw('POST', '/agents', { slug: SLUG, name: 'Contract' });
  await raw('POST', `/agents/${SLUG}/start`);
  await raw('POST', '/agents', { slug: 'contract-spare', name: 'Spare' });
  // An agent standing for one of another installation, for the contacts.
  await raw('POST', '/agents', { slug: 'contract-far', name: 'Far' });
  await raw('POST', '/agents/contract-far/remote-contacts/card');
  f.farNumber = (await raw<{ card: { number: string } }>('GET', '/agents/contract-far/remote-contacts')).card.number;
  await raw('POST', '/agents', { slug: 'contract-life', name: 'Life' });

  // A finished turn in the main chat and in a further chat, and one that waits for a permission.
  for (const session of ['main', DESK]) {
    const chat = await chatSocket(SLUG, session);
    chat.send('hello');
    await chat.waitFor((frame) => frame.type === 'turn_result');
    chat.close();
  }
  const asking = await chatSocket(SLUG, PERMISSION_DESK);
  asking.send('permission please');
  f.permissionId = (await asking.waitFor((frame) => frame.event_type === 'PermissionRequest')).tool_use_id ?? '';

  // The agent's own skills: 'notes' live with a change waiting for approval, 'drafts' only proposed.
  const learn = async (message: string) => {
    const chat = await chatSocket(SLUG, 'main');
    chat.send(message);
    await chat.waitFor((frame) => frame.type === 'turn_result');
    chat.close();
  };
  await learn('learn notes Keep them short.');
  await api.approveOwnSkill(SLUG, 'notes', await pendingProposal(api, 'notes'));
  await learn('learn drafts Date every draft.');
  await learn('learn notes Number the pages.');

  const chats = await raw<Array<{ id: string; session_slug: string; conversation_id: string }>>('GET', `/agents/${SLUG}/chats`);
  f.mainConversation = chats.find((c) => c.session_slug === 'main')!.conversation_id;
  f.deskChatId = chats.find((c) => c.session_slug === DESK)!.id;
  const group = await raw<{ id: string; room_id: string }>('POST', '/groups', { name: 'Contract group', members: [SLUG] });
  f.groupId = group.id;
  f.roomId = group.room_id;
});

type Call = (api: Api) => Promise<unknown>;

/** The id of the proposal an own skill waits on. */
async function pendingProposal(a: Api, name: string): Promise<string> {
  const skill = (await a.listSkills(SLUG)).workspace.find((entry) => entry.name === name);
  if (!skill?.pending) throw new Error(`no proposal waits on the skill ${name}`);
  return skill.pending.id;
}

/** Every operation, in the order it is called; `satisfies` keeps the table complete. */
const CALLS = {
  // Agents
  listAgents: async (a) => expect((await a.listAgents()).map((row) => row.slug)).toContain(SLUG),
  createAgent: (a) => a.createAgent({ slug: 'contract-new', name: 'New', emoji: '🦊', identity: 'Curious.' }),
  deleteAgent: (a) => a.deleteAgent('contract-spare', { deleteWorkspace: true }),
  reorderAgents: (a) => a.reorderAgents(['contract-new', SLUG]),
  updateAgentConfig: (a) => a.updateAgentConfig(SLUG, { hidden: false }),
  startAgent: (a) => a.startAgent('contract-life'),
  stopAgent: (a) => a.stopAgent('contract-life'),
  disableAgent: (a) => a.disableAgent('contract-life'),
  enableAgent: (a) => a.enableAgent('contract-life'),
  getAgentStatus: async (a) => expect((await a.getAgentStatus(SLUG)).status).toBe('running'),
  restartSession: (a) => a.restartSession(SLUG, 'main'),
  getRuntimeModels: async (a) => expect((await a.getRuntimeModels(SLUG)).models?.length).toBeGreaterThan(0),
  getRanModels: async (a) => expect(await a.getRanModels(SLUG)).not.toHaveLength(0),
  getAgentLearning: (a) => a.getAgentLearning(SLUG),

  // Agent configuration
  getAgentConfig: async (a) => expect((await a.getAgentConfig(SLUG)).name).toBe('Contract'),
  putAgentConfig: async (a) => a.putAgentConfig(SLUG, await a.getAgentConfig(SLUG), { description: 'Contract check' }),
  getAgentConfigErrors: (a) => a.getAgentConfigErrors(SLUG),
  getSoul: (a) => a.getSoul(SLUG),
  updateSoul: (a) => a.updateSoul(SLUG, '# Contract\nA careful agent.'),
  getPromptSections: (a) => a.getPromptSections(SLUG),
  setPromptSection: (a) => a.setPromptSection(SLUG, 'identity', true, ''),
  getPermissionMode: (a) => a.getPermissionMode(SLUG),
  setPermissionMode: (a) => a.setPermissionMode(SLUG, 'default'),
  permissionDecisions: (a) => a.permissionDecisions(SLUG, { limit: 10 }),
  getWebSearch: (a) => a.getWebSearch(SLUG),
  setWebSearch: (a) => a.setWebSearch(SLUG, { enabled: true }),

  // Turns, chats and history
  cancelTurn: (a) => a.cancelTurn(SLUG, { sessionSlug: 'main' }),
  steerTurn: async (a) =>
    expect((await a.steerTurn(SLUG, { steerId: 'steer-contract', message: 'also this', sessionSlug: 'main', interrupt: false })).outcome).toBe(
      'no_turn',
    ),
  getLatestTurn: async (a) => expect(await a.getLatestTurn(SLUG, { sessionSlug: DESK })).not.toBeNull(),
  getUsage: async (a) => expect(await a.getUsage(SLUG, { sessionSlug: 'main', tz: 'Europe/Berlin' })).not.toBeNull(),
  decidePermission: (a) => a.decidePermission(SLUG, f.permissionId, 'allow', 'once'),
  listSessions: async (a) => expect((await a.listSessions(SLUG)).map((row) => row.slug)).toContain(DESK),
  listSessionInstances: async (a) => expect(await a.listSessionInstances(SLUG, 'main')).not.toHaveLength(0),
  markSessionViewed: (a) => a.markSessionViewed(SLUG, 'main'),
  getChatPullRequests: (a) => a.getChatPullRequests(SLUG, 'main', ['example/repo#1']),
  listChats: async (a) => expect((await a.listChats(SLUG)).map((row) => row.id)).toContain(f.deskChatId),
  renameChat: (a) => a.renameChat(SLUG, f.deskChatId, 'Contract chat'),
  archiveChat: (a) => a.archiveChat(SLUG, f.deskChatId, true),
  deleteChat: (a) => a.deleteChat(SLUG, f.deskChatId),
  getHistory: async (a) => expect(await a.getHistory(SLUG, f.mainConversation, { latest: true, limit: 10, includeTools: true })).not.toHaveLength(0),
  listTurnedAway: async (a) => expect(await a.listTurnedAway(SLUG)).not.toHaveLength(0),
  decideTurnedAway: async (a) => a.decideTurnedAway(SLUG, (await a.listTurnedAway(SLUG))[0].key, 'allow'),
  listRoutines: async (a) => expect(await a.listRoutines(SLUG)).not.toHaveLength(0),
  getRoutine: async (a) => a.getRoutine(SLUG, (await a.listRoutines(SLUG))[0].name),
  triggerCron: async (a) => a.triggerCron(SLUG, (await a.listRoutines(SLUG))[0].name),
  uploadToInbox: async (a) => expect((await a.uploadToInbox(SLUG, new Blob(['hello']), 'main', 'notes.txt')).filename).toMatch(/^notes/),

  // Rooms and groups
  listConversations: async (a) => expect((await a.listConversations()).map((room) => room.id)).toContain(f.roomId),
  getConversation: (a) => a.getConversation(f.roomId),
  postRoomMessage: (a) => a.postRoomMessage(f.roomId, 'hello everyone'),
  stopRoomTurns: (a) => a.stopRoomTurns(f.roomId),
  terminateConversation: (a) => a.terminateConversation(f.roomId),
  listGroups: async (a) => expect((await a.listGroups()).map((group) => group.id)).toContain(f.groupId),
  createGroup: (a) => a.createGroup('Second group', [SLUG]),
  updateGroup: (a) => a.updateGroup(f.groupId, { name: 'Renamed group' }),
  groupNewChat: (a) => a.groupNewChat(f.groupId),
  deleteGroup: (a) => a.deleteGroup(f.groupId),

  // Connected contacts
  remoteContacts: (a) => a.remoteContacts(SLUG),
  registerRemoteCard: (a) => a.registerRemoteCard(SLUG),
  saveRemoteContext: (a) => a.saveRemoteContext(SLUG, 'Happy to help with scheduling.'),
  requestRemoteContact: (a) => a.requestRemoteContact(SLUG, '000000000042'),
  acceptRemoteContact: async (a) => {
    // The far agent asks to connect.
    const mine = (await raw<{ card: { number: string } }>('GET', `/agents/${SLUG}/remote-contacts`)).card.number;
    await raw('POST', `/agents/contract-far/remote-contacts/${mine}/request`);
    return a.acceptRemoteContact(SLUG, f.farNumber);
  },
  removeRemoteContact: (a) => a.removeRemoteContact(SLUG, '000000000042'),
  askRemoteContact: (a) => a.askRemoteContact(SLUG, f.farNumber, 'Are you free on Friday?', '0123456789ab4def8123456789abcdef'),

  // Skills
  listSkills: async (a) => expect((await a.listSkills(SLUG)).bundles).not.toHaveLength(0),
  toggleSkill: (a) => a.toggleSkill(SLUG, 'core', 'summarize', false),
  getSkillBody: async (a) => expect(await a.getSkillBody('core', 'summarize')).toContain('summarize'),
  getOwnSkillBody: async (a) => expect(await a.getOwnSkillBody(SLUG, 'notes')).toContain('Keep them short.'),
  getOwnSkillHistory: async (a) => expect((await a.getOwnSkillHistory(SLUG, 'notes')).current).toBe(1),
  approveOwnSkill: async (a) => a.approveOwnSkill(SLUG, 'notes', await pendingProposal(a, 'notes')),
  declineOwnSkill: async (a) => a.declineOwnSkill(SLUG, 'drafts', await pendingProposal(a, 'drafts')),
  lockOwnSkill: (a) => a.lockOwnSkill(SLUG, 'notes', true),
  restoreOwnSkill: (a) => a.restoreOwnSkill(SLUG, 'notes', 1),
  archiveOwnSkill: (a) => a.archiveOwnSkill(SLUG, 'notes'),
  unarchiveOwnSkill: (a) => a.unarchiveOwnSkill(SLUG, 'notes'),
  markOwnSkillMine: (a) => a.markOwnSkillMine(SLUG, 'notes'),

  // Secrets and the operator bot
  listSecrets: (a) => a.listSecrets(),
  setSecret: (a) => a.setSecret('CONTRACT_KEY', 'not-a-real-value', 'contract'),
  deleteSecret: (a) => a.deleteSecret('CONTRACT_KEY'),
  listAgentSecrets: (a) => a.listAgentSecrets(SLUG),
  setAgentSecret: (a) => a.setAgentSecret(SLUG, 'CONTRACT_KEY', 'not-a-real-value'),
  deleteAgentSecret: (a) => a.deleteAgentSecret(SLUG, 'CONTRACT_KEY'),
  getOperatorBot: (a) => a.getOperatorBot(),
  setOperatorBot: (a) => a.setOperatorBot([42]),
  testOperatorBot: (a) => a.testOperatorBot(),

  // Messaging and browser integrations
  getWhatsApp: (a) => a.getWhatsApp(SLUG),
  setWhatsApp: async (a) => a.setWhatsApp(SLUG, { ...(await a.getWhatsApp(SLUG)), paired_senders: ['+15550100'] }),
  getRecentUnpaired: (a) => a.getRecentUnpaired(SLUG),
  getRecentBlockedGroups: (a) => a.getRecentBlockedGroups(SLUG),
  getWhatsAppSidecar: (a) => a.getWhatsAppSidecar(SLUG),
  // The sidecar runs, and can be re-linked, only while the agent runs with WhatsApp on the sidecar.
  relinkWhatsAppSidecar: async (a) => {
    await a.setWhatsApp(SLUG, { ...(await a.getWhatsApp(SLUG)), enabled: true, transport: 'sidecar' });
    await a.stopAgent(SLUG);
    await a.startAgent(SLUG);
    expect((await a.relinkWhatsAppSidecar(SLUG)).state).not.toBe('not_configured');
  },
  provisionBrowser: (a) => a.provisionBrowser(SLUG, false),
  getBrowserProvisionStatus: (a) => a.getBrowserProvisionStatus(SLUG),
  startBrowserCapture: (a) => a.startBrowserCapture(SLUG, 'https://example.org'),
  saveBrowserCapture: (a) => a.saveBrowserCapture(SLUG),
  cancelBrowserCapture: (a) => a.cancelBrowserCapture(SLUG),
  getBrowserCaptureStatus: (a) => a.getBrowserCaptureStatus(SLUG),
  listBrowserSessions: async (a) => expect(await a.listBrowserSessions(SLUG)).not.toHaveLength(0),
  revokeBrowserSession: (a) => a.revokeBrowserSession(SLUG, 'https://example.org'),
  getGoogleStatus: (a) => a.getGoogleStatus(SLUG),
  connectGoogle: (a) => a.connectGoogle(SLUG),
  finishGoogle: async (a) => {
    // The browser follows the sign-in address to the loopback page it lands on; that address finishes the sign-in.
    const { auth_url } = await raw<{ auth_url: string }>('POST', `/agents/${SLUG}/google/connect`);
    const landed = (await realFetch(auth_url, { redirect: 'manual' })).headers.get('Location') ?? '';
    expect((await a.finishGoogle(SLUG, landed)).connected).toBe(true);
  },
  disconnectGoogle: (a) => a.disconnectGoogle(SLUG),
  getTeamsStatus: (a) => a.getTeamsStatus(SLUG),
  connectTeams: (a) => a.connectTeams(SLUG, '72f988bf-86f1-41af-91ab-2d7cd011db47', '04b07795-8ddb-461a-bbee-02f9e1bf7b46'),
  disconnectTeams: (a) => a.disconnectTeams(SLUG),

  // Provider accounts
  getOpenRouter: (a) => a.getOpenRouter(),
  getOpenRouterModels: async (a) => expect((await a.getOpenRouterModels()).models).not.toHaveLength(0),
  saveOpenRouterKey: (a) => a.saveOpenRouterKey(`sk-or-v1-${'0'.repeat(64)}`),
  selectOpenRouter: async (a) => a.selectOpenRouter({ model: (await a.getOpenRouterModels()).models![0].id, summary_model: null, fast_model: null, subagent_model: null }),
  restoreOpenRouter: (a) => a.restoreOpenRouter(),
  reloadOpenRouter: (a) => a.reloadOpenRouter(),
  getCloudClaudeAccount: (a) => a.getCloudClaudeAccount(),
  startCloudClaudeLogin: (a) => a.startCloudClaudeLogin(),
  submitCloudClaudeCode: async (a) => a.submitCloudClaudeCode(await cloudAttempt(), 'contract-code'),
  cancelCloudClaudeLogin: async (a) => a.cancelCloudClaudeLogin(await cloudAttempt()),
  selectCloudBilling: (a) => a.selectCloudBilling('subscription'),
  logoutCloudClaude: (a) => a.logoutCloudClaude(),
  reloadCloudAuth: (a) => a.reloadCloudAuth(),
  claudeLogin: async (a) => expect((await a.claudeLogin()).ok).toBe(true),
  claudeLogout: async (a) => expect((await a.claudeLogout()).ok).toBe(true),
  getClaudeInstallInfo: (a) => a.getClaudeInstallInfo(),
  claudeInstall: async (a) => expect((await a.claudeInstall()).ok).toBe(true),
  getClaudeUpdateCheck: async (a) => expect((await a.getClaudeUpdateCheck()).error ?? null).toBeNull(),
  claudeUpdate: async (a) => expect((await a.claudeUpdate()).ok).toBe(true),
  getGeminiAccount: (a) => a.getGeminiAccount(),
  startGeminiLogin: (a) => a.startGeminiLogin(),
  cancelGeminiLogin: async (a) => a.cancelGeminiLogin((await raw<{ attempt_id: string }>('GET', '/system/gemini')).attempt_id),
  logoutGemini: (a) => a.logoutGemini(),
  getCodexAccount: (a) => a.getCodexAccount(),
  installCodex: (a) => a.installCodex(),
  startCodexLogin: (a) => a.startCodexLogin(),
  cancelCodexLogin: async (a) => a.cancelCodexLogin((await raw<{ attempt_id: string }>('GET', '/system/codex')).attempt_id),
  adoptCodexLogin: async (a) => a.adoptCodexLogin(await readyCodexAttempt()),
  logoutCodex: (a) => a.logoutCodex(),

  // System
  getDiagnostics: (a) => a.getDiagnostics(),
  getAuthState: (a) => a.getAuthState(),
  verifyAuth: (a) => a.verifyAuth(),
  getQuillmoorUpdate: async (a) => expect(await a.getQuillmoorUpdate()).not.toBeNull(),
  checkQuillmoorUpdate: async (a) => expect(await a.checkQuillmoorUpdate()).not.toBeNull(),
  retryQuillmoorUpdate: async (a) => {
    // Only an update that went back on its own may be downloaded once more.
    const rolledBack = { version: '1.0.0', from_version: '0.4.32', state: 'rolled_back', reason: 'agents_missing', retry: false };
    await raw('PUT', '/_sim/update', { state: 'available', latest: '1.0.0', check: true, last_result: rolledBack });
    expect(await a.retryQuillmoorUpdate('1.0.0')).not.toBeNull();
  },
  setQuillmoorUpdateCheck: async (a) => expect(await a.setQuillmoorUpdateCheck(true)).not.toBeNull(),
  prepareQuillmoorUpdate: async (a) => expect((await a.prepareQuillmoorUpdate('1.0.0')).outcome).not.toBe('error'),
  installQuillmoorUpdate: async (a) => expect((await a.installQuillmoorUpdate('1.0.0')).outcome).not.toBe('error'),
  cancelQuillmoorUpdateJob: async (a) => expect((await a.cancelQuillmoorUpdateJob()).outcome).toBe('ok'),
} satisfies Record<keyof Api, Call>;

/** A ChatGPT sign-in finished in the browser: the stand-in makes it ready on the second look. */
async function readyCodexAttempt(): Promise<string> {
  const started = await raw<{ attempt_id: string }>('POST', '/system/codex/login');
  await raw('GET', '/system/codex');
  await raw('GET', '/system/codex');
  return started.attempt_id;
}

/** The cloud Claude sign-in attempt the stand-in holds, started afresh when there is none. */
async function cloudAttempt(): Promise<string> {
  const account = await raw<{ attempt?: { attempt_id: string } | null }>('GET', '/claude/cloud');
  return account.attempt?.attempt_id ?? (await raw<{ attempt_id: string }>('POST', '/claude/cloud/login')).attempt_id;
}

/** An answer that says the route is not there at all, rather than that a record is missing. */
function noRoute(answer: Answer): boolean {
  if (answer.status === 405) return true;
  if (answer.status !== 404) return false;
  try {
    return (JSON.parse(answer.body) as { detail?: unknown }).detail === 'Not Found';
  } catch {
    return true;
  }
}

/** Runs one operation and says what went wrong with it, or null. */
async function problemWith(name: keyof Api): Promise<string | null> {
  answers = [];
  let failure: unknown = null;
  try {
    await (CALLS[name] as Call)(api);
  } catch (error) {
    failure = error;
  }
  const refused = answers.filter((a) => a.status === 404 || a.status === 405 || a.status >= 500);
  const shown = refused.map((a) => `${a.method} ${a.path} answered ${a.status}: ${a.body}`);
  if (refused.some(noRoute)) return `the stand-in has no route for it (${shown.join('; ')})`;
  if (shown.length) return shown.join('; ');
  if (failure) return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
  return null;
}

describe('the catalogue against the stand-in', () => {
  it('names every operation of the catalogue once, and only those', async () => {
    const { api: catalogue } = await import('../api');
    expect(Object.keys(CALLS).sort()).toEqual(Object.keys(catalogue).sort());
  });

  // One at a time, in the table's order: some operations act on what earlier ones left.
  it.each(Object.keys(CALLS) as Array<keyof Api>)('%s', async (name) => {
    const problem = await problemWith(name);
    const gap = EXPECTED_GAPS[name];
    if (gap === undefined) expect(problem).toBeNull();
    else expect(problem, `${name} works against the stand-in now: take it out of EXPECTED_GAPS (${gap})`).not.toBeNull();
  });
});
