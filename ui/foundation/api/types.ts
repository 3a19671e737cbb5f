// Answer and request shapes of the service's HTTP API. Members are optional wherever the service
// may leave them out; the views decide what an absent member means. Records whose inner detail
// belongs to one view (pull-request status, learning review, usage) are typed as far as the
// interface reads them and keep the rest as `unknown`.

import type { ToolTextAt } from '../socket/frames';

/** Any JSON value the service may send. */
export type Json = string | number | boolean | null | Json[] | { [member: string]: Json };
export type JsonObject = { [member: string]: Json };

// ---------------------------------------------------------------------------------------------
// Shared records

/** Answer of a write to one agent's settings. */
export interface AgentReloadAnswer {
  /** An object when the running agent took the change at once; null or absent otherwise. */
  reloaded?: { changes?: string[] } | null;
  /** The reload was tried and failed: the agent needs a restart. */
  reload_failed?: boolean;
  /** Settings that prevent a live reload. */
  reload_blocked_by?: string[];
  changes?: string[];
  restart_required?: boolean | null;
}

/** Answer of a write that switches or re-keys the provider of every agent. */
export interface ProviderReloadAnswer {
  /** `failed` lists the agents that could not be updated; empty means all took the change. */
  reload?: { failed?: string[] };
}

export type AgentRunState = 'running' | 'stopped' | 'starting' | 'stopping' | 'crashed';
export type EngineName = 'claude' | 'codex' | 'gemini';

export interface AgentRow {
  slug: string;
  status: AgentRunState | string;
  directory?: string;
  hidden?: boolean;
  engine?: EngineName | string;
  /** "failed" once the service gave up restarting the agent. */
  supervisor_state?: string | null;
  restart_count?: number;
  has_pending_permission?: boolean;
  /** Rises by one with every finished turn. */
  completion_seq?: number;
  busy?: boolean;
}

/** The JSON form of an agent's configuration file, transported whole. */
export interface AgentConfigDoc {
  name?: string;
  emoji?: string;
  engine?: string;
  hidden?: boolean;
  main_human?: { telegram_user_id?: number | string | null } & JsonObject;
  busy_mode?: { desktop?: string } & JsonObject;
  [member: string]: Json | undefined;
}

export interface CreateAgentRequest {
  slug: string;
  name?: string;
  emoji?: string;
  identity?: string;
  persona_axes?: Json;
  voice_samples?: Json;
  register_anchor?: Json;
  engine?: string;
}

export interface CreateAgentAnswer {
  directory?: string;
}

export interface DeleteAgentOptions {
  deleteWorkspace?: boolean;
  copyTo?: string | null;
}

export interface DeleteAgentAnswer {
  /** The folder could not be removed because a file in it is open. */
  files_left?: boolean;
  path?: string;
}

export interface AgentStatusAnswer {
  status?: string;
}

export interface RuntimeModel {
  model: string;
  displayName?: string;
  isDefault?: boolean;
  supportedReasoningEfforts?: string[];
  defaultReasoningEffort?: string | null;
}

export interface RuntimeModelsAnswer {
  engine?: string;
  models?: RuntimeModel[];
}

/** The learning review's record; the settings view reads its members. */
export interface LearningReview {
  enabled?: boolean;
  mode?: string;
  why?: string;
  daily_budget_usd?: number | null;
  today?: {
    reviews_cap?: number;
    reviews?: number;
    triage?: number;
    input_tokens?: number;
    output_tokens?: number;
    metered?: boolean;
    cost_usd?: number;
    capped?: boolean;
  };
  recent?: Array<{
    ts?: string | number;
    title?: string;
    session_slug?: string;
    outcome?: string;
    applied?: unknown;
    proposals?: unknown;
    reason?: string;
  }>;
}

// ---------------------------------------------------------------------------------------------
// Agent configuration

export interface PutAgentConfigOptions {
  /** Text naming the change. */
  description?: string;
  summaryProviderChoice?: string | null;
  /** Dotted member paths that the new document drops. */
  remove?: readonly string[];
}

export interface ConfigError {
  field: string;
  reason?: string;
  effect?: string;
  /** The agent cannot start until the setting is fixed. */
  blocks_start?: boolean;
}

export interface ConfigErrorsAnswer {
  config_errors?: ConfigError[];
}

export interface SoulAnswer {
  content?: string;
  filename?: string;
  exists?: boolean;
  hatched?: boolean;
}

export interface UpdateSoulAnswer {
  filename?: string;
  hatched?: boolean;
}

export interface PromptSection {
  key: string;
  label?: string;
  enabled?: boolean;
  rendered_text?: string;
  has_content_override?: boolean;
  is_overridden?: boolean;
}

export interface PromptSectionsAnswer {
  sections?: PromptSection[];
  /** False when no live text is available (the agent is not running). */
  rendered?: boolean;
}

export type PermissionMode = 'plan' | 'default' | 'acceptEdits' | 'bypassPermissions';

export interface PermissionModeAnswer {
  /** Absent means "default". */
  permission_mode?: PermissionMode | string;
  reloaded?: AgentReloadAnswer['reloaded'];
}

export interface PermissionDecision {
  id: string;
  at?: string;
  tool?: string;
  summary?: string;
  decision?: string;
  basis?: string;
  scope?: string;
  session_applied?: boolean | null;
  granted_by?: string | null;
  surface?: string;
  who_name?: string;
}

export interface PermissionDecisionsQuery {
  limit?: number;
  cursor?: string;
  show?: string;
}

export interface PermissionDecisionsAnswer {
  decisions?: PermissionDecision[];
  next?: string | null;
}

export interface WebSearchSettings {
  enabled?: boolean;
  /** Secret names in the order they are tried. */
  key_order?: string[];
}

export interface WebSearchAnswer extends WebSearchSettings {
  reloaded?: AgentReloadAnswer['reloaded'];
}

// ---------------------------------------------------------------------------------------------
// Turns, chats and history

export interface CancelTurnOptions {
  turnId?: string | null;
  sessionSlug?: string | null;
}

export interface SteerRequest {
  steerId: string;
  message: string;
  sessionSlug: string;
  /** Only an interrupting steer sends `mode: "interrupt"`. */
  interrupt?: boolean;
}

export interface SteerAnswer {
  outcome?: 'no_turn' | 'offered' | string;
}

/** The record of the socket's `turn_result` frame. */
export interface TurnResult {
  type?: 'turn_result';
  turn_id?: string;
  channel?: string;
  session_slug?: string;
  conversation_id?: string;
  timestamp?: string | number;
  response?: string;
  answer?: string;
  tool_text_at?: ToolTextAt;
}

export interface LatestTurnQuery {
  turnId?: string;
  conversationId?: string;
  sessionSlug?: string;
  channel?: string;
}

export interface LatestTurn {
  turn_id?: string;
  result?: TurnResult;
}

export interface UsageQuery {
  sessionSlug?: string;
  conversationId?: string;
  /** IANA time-zone name. */
  tz?: string;
}

export interface UsageTotals {
  input?: number;
  output?: number;
  cache_read?: number;
  cache_creation?: number;
  total?: number;
  cost_usd?: number;
  metered_cost_usd?: number;
  metered_turns?: number;
  estimated_cost_usd?: number;
  estimated_turns?: number;
  unavailable_cost_turns?: number;
  openrouter_turns?: number;
  openrouter_billed_usd?: number;
  openrouter_billed_calls?: number;
  openrouter_pending_calls?: number;
  openrouter_unbilled_calls?: number;
  openrouter_byok_upstream_usd?: number;
  by_engine?: Array<{ engine?: string; cost_reported?: boolean }>;
  [member: string]: unknown;
}

export interface UsageAnswer {
  session?: UsageTotals;
  today?: UsageTotals;
}

export interface SessionRow {
  slug: string;
  display_name?: string | null;
  contact_name?: string | null;
  session_type?: string | null;
  channel?: string | null;
  chat_type?: string | null;
  conversation_id?: string | null;
  last_message_at?: string | null;
  message_count?: number;
  unread?: boolean | number;
  /** The turn in flight, or null. */
  running?: { turn_id?: string } | null;
}

export interface SessionInstance {
  conversation_id: string;
  [member: string]: unknown;
}

/** Status of the pull requests a chat mentions; the pull-request strip reads it. */
export interface PullRequestStatusAnswer {
  [member: string]: unknown;
}

export interface ChatRow {
  id: string;
  live?: boolean;
  home?: boolean;
  renamed?: boolean;
  title?: string | null;
  session_slug?: string | null;
  archived?: boolean;
  running?: boolean | { turn_id?: string } | null;
  conversation_id?: string | null;
}

export interface HistoryQuery {
  afterSeq?: number;
  beforeSeq?: number;
  latest?: boolean;
  limit?: number;
  includeTools?: boolean;
}

export interface HistoryTool {
  id: string;
  name?: string;
  status?: string;
  input?: unknown;
  parent?: string | null;
  text_at?: number | null;
}

export interface HistoryMessage {
  seq: number;
  message_id?: string;
  role: 'user' | 'assistant' | string;
  content?: string;
  created_at?: string;
  tools?: HistoryTool[];
}

export interface TurnedAwayEntry {
  key: string;
  kind?: string;
  channel?: string;
  name?: string;
  subject?: string;
  last_seen?: number;
  last_sender?: string;
  preview?: string;
  can_allow?: boolean;
}

export interface DecideTurnedAwayAnswer {
  /** False when the decision takes effect only when the agent starts. */
  live?: boolean;
}

export interface RoutineRow {
  name: string;
  source?: string;
  kind?: string;
  at?: string | null;
  schedule?: string | null;
  timezone?: string | null;
  enabled?: boolean;
  held?: boolean;
  problem?: string | null;
  status?: string | null;
  waiting_for?: string | null;
  description?: string | null;
  origin_label?: string | null;
  next_run?: string | null;
  last_run_at?: string | null;
  recent?: string[];
}

export interface RoutineRun {
  started_at?: string;
  ended_at?: string | null;
  duration_s?: number | null;
  conversation_id?: string | null;
  message_id?: string | null;
  /** "reported", "quiet", "failed" or "stopped". */
  outcome?: string | null;
}

export interface RoutineDetail extends RoutineRow {
  runs?: RoutineRun[];
  /** What the agent is told to do on each run. */
  instruction?: string | null;
  /** Where results go: null for nowhere, "here", or a channel such as "telegram". */
  deliver_to?: string | null;
}

export interface InboxUploadAnswer {
  /** The name under which the service stored the file. */
  filename: string;
}

// ---------------------------------------------------------------------------------------------
// Rooms and groups

export interface RoomRecord {
  id: string;
  /** "group" for a group room; anything else is an agent room. */
  kind?: string;
  /** "closed" once the room has ended. */
  status?: string;
  goal?: string;
  participants?: string[];
  outcome?: string | null;
  turns_used?: number;
  /** The most turns the room may take; absent or 0 when it has no budget. */
  turn_budget?: number | null;
  speaker?: string | null;
  turn_started_at?: string | null;
  group_id?: string | null;
  /** Room list only: the group room has work in flight. */
  busy?: boolean;
}

export interface StopRoomTurnsAnswer {
  stopped?: unknown;
}

export interface GroupRecord {
  id: string;
  name: string;
  /** Agent slugs. */
  members: string[];
  room_id?: string | null;
}

export interface GroupChanges {
  name?: string;
  members?: string[];
}

export interface GroupNewChatAnswer {
  room: RoomRecord;
}

// ---------------------------------------------------------------------------------------------
// Connected contacts

export type RemoteContactStatus = 'incoming' | 'outgoing' | 'connected';
export type RemoteExchangeStatus = 'queued' | 'processing' | 'answered' | 'cancelled' | 'failed';

export interface RemoteContactsRecord {
  /** False when the installation has no contact relay. */
  configured?: boolean;
  /** This agent's card; absent until created. */
  card?: { name?: string; number?: string } | null;
  context?: string;
  contacts?: Array<{ number: string; name?: string; status?: RemoteContactStatus | string }>;
  exchanges?: Array<{
    id: string;
    sender?: string;
    recipient?: string;
    status?: RemoteExchangeStatus | string;
    [member: string]: unknown;
  }>;
}

// ---------------------------------------------------------------------------------------------
// Skills

export type LearningMode = 'auto' | 'off' | 'ask';

/** One skill as the skills list shows it. */
export interface SkillEntry {
  name?: string;
  [member: string]: unknown;
}

/** A skill shipped in a bundle, as turned on or off for one agent. */
export interface PackagedSkill {
  name: string;
  description?: string;
  /** Turned on for this agent. */
  active?: boolean;
  /** Loads by itself. */
  autoload?: boolean;
  /** Its file on disk. */
  source_path?: string;
}

export interface SkillBundle {
  name: string;
  skills: PackagedSkill[];
}

export type SkillProvenance = 'agent' | 'owner' | 'outside';

export interface OwnSkillProposal {
  id: string;
  /** "patch" for a change to an existing skill. */
  kind?: string;
  files_changed?: string[];
  /** The skill changed after the proposal was made. */
  stale?: boolean;
}

/** One of the agent's own skills: learned, written by the user, or added outside the application. */
export interface OwnSkill {
  name: string;
  description?: string;
  /** "active" for a live skill. */
  status?: string;
  active?: boolean;
  provenance?: SkillProvenance | string;
  locked?: boolean;
  pending?: OwnSkillProposal | null;
  /** The packaged skill this one replaces. */
  overrides?: string | null;
  n?: number;
  uses?: number;
  /** Conversations it was used in. */
  sessions?: number;
  last_used_at?: string | null;
  /** The name written inside its SKILL.md when it differs from the folder's. */
  name_mismatch?: string | null;
  shadowed_legacy?: string[];
  changed_while_locked?: boolean;
  changed_outside?: boolean;
  /** Paths of its files other than SKILL.md. */
  files?: string[];
}

export interface SkillsAnswer {
  bundles: SkillBundle[];
  workspace: OwnSkill[];
  archived: OwnSkill[];
  learning_mode: LearningMode;
  [member: string]: unknown;
}

export interface OwnSkillBodyQuery {
  n?: number;
  proposal?: string;
  file?: string;
}

export interface OwnSkillVersion {
  n: number;
  /** When it was made. */
  at?: string;
  /** "agent", "review", "outside" or the user. */
  by?: string;
  reason?: string;
  /** The version can be restored. */
  kept?: boolean;
}

export interface OwnSkillHistoryAnswer {
  current?: number;
  history?: OwnSkillVersion[];
}

// ---------------------------------------------------------------------------------------------
// Secrets and the operator bot

export interface SecretEntry {
  key: string;
  set?: boolean;
  label?: string;
  provider?: string | null;
  kind?: string | null;
  /** Agent secrets: "agent" for a value only this agent has. */
  scope?: string;
  fallback?: unknown;
}

export interface SecretsAnswer {
  secrets?: SecretEntry[];
}

export interface OperatorBotRecord {
  user_ids?: number[];
  token_set?: boolean;
  running?: boolean;
  error?: string | null;
}

export interface OperatorBotTestAnswer {
  sent?: unknown[];
  failed?: Array<{ user_id: number; error?: string }>;
}

// ---------------------------------------------------------------------------------------------
// Messaging and browser integrations

export interface WhatsAppRecord {
  enabled?: boolean;
  transport?: string;
  paired_senders?: unknown[];
  groups?: unknown[];
  listen_only_groups?: unknown[];
  phone_number_id?: string | null;
  verify_token?: string | null;
  sidecar_url?: string | null;
  callback_url?: string | null;
  crm_capture?: unknown;
  restart_required?: boolean | null;
  /** The transports this installation offers ("cloud", "sidecar"); all when missing. */
  transports?: string[];
  /** The application starts the sidecar itself (default true). */
  sidecar_managed?: boolean;
  /** The service's port for the sidecar's and Meta's webhook calls. */
  webhook_port?: number | null;
  sidecar_repo_path?: string | null;
  [member: string]: unknown;
}

export interface WhatsAppSaveAnswer extends WhatsAppRecord {
  reload_failed?: boolean;
  changes?: string[];
}

export interface RecentUnpairedAnswer {
  senders?: unknown[];
}

export interface RecentBlockedGroupsAnswer {
  groups?: Array<{ group_id: string; [member: string]: unknown }>;
}

export interface WhatsAppSidecarRecord {
  state?: string;
  /** "open", "waiting_qr" or another connection state. */
  connection?: string | null;
  linked_phone?: string | null;
  qr_data_url?: string | null;
  last_error?: string | null;
  crm_capture?: unknown;
}

export interface BrowserProvisionAnswer {
  /** Present when provisioning could not start. */
  error?: string;
}

export interface BrowserProvisionStatus {
  /** "provisioned" when done. */
  state?: string;
  running?: boolean;
  error?: string | null;
}

export interface BrowserCaptureStatus {
  running?: boolean;
  /** Set when a sign-in was saved. */
  saved_path?: string | null;
  error?: string | null;
}

export interface BrowserSession {
  origin?: string;
  [member: string]: unknown;
}

export interface GoogleRecord {
  connected?: boolean;
  enabled?: boolean;
  services?: unknown;
  account?: string | null;
  app_configured?: boolean;
  pending?: boolean;
  needs_reconnect?: boolean;
  /** Why the connection needs a new sign-in. */
  reason?: string | null;
}

export interface AuthUrlAnswer {
  auth_url?: string;
}

export interface GoogleDisconnectAnswer {
  disconnected?: boolean;
  /** Other agents still using the account. */
  still_connected_on?: string[];
}

export interface TeamsRecord {
  connected?: boolean;
  account?: string | null;
  pending?: boolean;
  needs_reconnect?: boolean;
  tenant_id?: string | null;
  client_id?: string | null;
}

// ---------------------------------------------------------------------------------------------
// Provider accounts

export interface OpenRouterRecord {
  key_set?: boolean;
  model?: string | null;
  summary_model?: string | null;
  fast_model?: string | null;
  subagent_model?: string | null;
  auth_error?: string | null;
}

export interface OpenRouterModel {
  id: string;
  name?: string;
  input_modalities?: string[];
  supported_parameters?: string[];
  context_length?: number | null;
  max_completion_tokens?: number | null;
  /** Dollars per token. */
  pricing?: { prompt?: number | string | null; completion?: number | string | null };
  reasoning?: { supported_efforts?: string[] } | null;
}

export interface OpenRouterModelsAnswer {
  models?: OpenRouterModel[];
  /** The catalogue is an older copy. */
  stale?: boolean;
}

export interface OpenRouterSelection {
  model: string;
  summary_model: string | null;
  fast_model: string | null;
  subagent_model: string | null;
}

export interface AuthModeAnswer extends ProviderReloadAnswer {
  auth_mode?: string;
}

export interface SignInAttempt {
  attempt_id?: string;
  /** "starting", "waiting", "verifying", "ready", "connected" or a failure state. */
  state?: string;
  url?: string | null;
  auth_url?: string | null;
  error?: string | null;
}

export interface CloudClaudeAccount {
  auth_mode?: string;
  connected?: boolean;
  api_key_set?: boolean;
  logout_pending?: boolean;
  cleanup_pending?: boolean;
  auth_error?: string | null;
  attempt?: SignInAttempt | null;
}

export interface ClaudeAccount {
  loggedIn?: boolean;
  emailAddress?: string | null;
  authType?: string | null;
}

/** Result of a desktop Claude sign-in. */
export interface ClaudeLoginResult {
  ok: boolean;
  auth?: ClaudeAccount;
  error?: string;
}

export interface ClaudeLogoutAnswer {
  ok: boolean;
  error?: string | null;
}

export interface ClaudeInstallInfo {
  /** The shell command that installs Claude Code. */
  command?: string;
  docsUrl?: string;
}

export interface ClaudeInstallAnswer {
  ok: boolean;
  installed: boolean;
  error?: string | null;
  output?: string | null;
}

export interface ClaudeUpdateCheck {
  installed: string | null;
  latest: string | null;
  updateAvailable: boolean;
  error?: string | null;
}

export interface ClaudeUpdateAnswer {
  ok: boolean;
  updated: boolean;
  from: string | null;
  to: string | null;
  error?: string | null;
  output?: string | null;
}

export interface GeminiAccount {
  available?: boolean;
  installed?: boolean;
  connected?: boolean;
  state?: string;
  attempt_id?: string | null;
}

export interface CodexAccount {
  connected?: boolean;
  state?: string;
  attempt_id?: string | null;
  auth_url?: string | null;
  cli?: { state?: string; message?: string | null };
  install_message?: string | null;
  cleanup_pending?: boolean;
}

// ---------------------------------------------------------------------------------------------
// System

export interface EngineState {
  available?: boolean;
  connected?: boolean;
  auth_state?: string;
  reason?: string | null;
}

export interface AuthStateAnswer {
  auth_state?: string;
  message?: string | null;
  /** "hosted" for a hosted workspace. */
  deployment?: string;
  auth_mode?: 'subscription' | 'api_key' | 'openrouter' | string;
  engines?: { codex?: EngineState; gemini?: EngineState };
  claude_cloud_login?: unknown;
}

export interface Diagnostics extends Omit<AuthStateAnswer, 'message'> {
  claude_auth?: ClaudeAccount;
  /** The entry named "claude" tells whether Claude Code is installed. */
  tools?: Array<{ name: string; available?: boolean }>;
}

export interface VerifyAuthAnswer {
  auth_state?: string;
  /** True when the service really asked Anthropic. */
  checked?: boolean;
}

export interface UpdateJob {
  state: string;
  /** How far the job's current step is, from 0 to 1, when the service says. */
  progress?: number;
  [member: string]: unknown;
}

export interface UpdateDownload {
  /** "downloading", "failed" or "ready". */
  state?: string;
  version?: string;
  reason?: string;
  /** How far a download is, from 0 to 1, when the service says. */
  progress?: number;
}

/** The outcome of the last update. */
export interface UpdateLastResult {
  version?: string;
  from_version?: string;
  /** "done", "rolled_back", "rollback_failed" or "failed". */
  state?: string;
  reason?: string;
  finished_at?: string;
  /** True when a retry of that version was already made. */
  retry?: boolean;
}

/** The update status record; members the service sent with another type are left out. */
export interface UpdateStatus {
  state?: 'available' | 'up_to_date' | 'ahead' | 'unknown' | string;
  reason?: string;
  installed?: string;
  latest?: string | null;
  notes_url?: string;
  installable?: boolean;
  installable_reason?: string;
  download?: UpdateDownload | null;
  last_result?: UpdateLastResult | null;
  /** Automatic checks are on. */
  check?: boolean;
  checked_at?: string;
  job?: UpdateJob | null;
}

export type PrepareUpdateOutcome =
  | { outcome: 'started'; job: UpdateJob }
  | { outcome: 'busy'; busy: string[] }
  | { outcome: 'refused'; reason: string }
  | { outcome: 'error' };

export type InstallUpdateOutcome =
  | { outcome: 'handed_over'; job: UpdateJob; startedBy: 'tolved' | 'app' }
  | { outcome: 'refused'; reason: string }
  | { outcome: 'error' };

export type CancelUpdateJobOutcome =
  | { outcome: 'ok'; job: UpdateJob | null }
  | { outcome: 'refused'; reason: string }
  | { outcome: 'error' };
