// The slash commands the composer offers; what each does is decided by the connection hook and
// the service.

export interface SlashCommand {
  command: string;
  description: string;
  /** Shown after the name; a command with arguments is put in the box rather than sent. */
  args?: string;
}

export const AGENT_SLASH_COMMANDS: readonly SlashCommand[] = [
  { command: '/new', description: 'Start a new chat' },
  { command: '/reset', description: 'Start a new chat (alias of /new)' },
  { command: '/login', description: 'Sign in to Claude (opens browser)' },
  { command: '/stop', description: 'Abort the current agent run' },
  { command: '/status', description: 'Show session status, usage, and context' },
  { command: '/model', description: 'List available models or switch', args: '[name|number]' },
  { command: '/model list', description: 'Show numbered model picker' },
  { command: '/model status', description: 'Detailed model + provider info' },
  { command: '/verbose', description: 'Show or hide work groups' },
  { command: '/compact', description: 'Summarize older context to free space', args: '[instructions]' },
  { command: '/context list', description: 'Show what’s in the system prompt' },
  { command: '/context detail', description: 'Detailed context breakdown with sizes' },
  { command: '/send on', description: 'Allow outbound messages for this session' },
  { command: '/send off', description: 'Block outbound messages for this session' },
  { command: '/send inherit', description: 'Use default send config' },
  { command: '/debug show', description: 'Show current debug overrides' },
  { command: '/debug set', description: 'Set a debug override', args: '<key>=<value>' },
  { command: '/debug reset', description: 'Clear all debug overrides' },
];

export const GROUP_SLASH_COMMANDS: readonly SlashCommand[] = [
  { command: '/stop', description: 'Stop the turns in flight in this group' },
];

export const SLASH_MENU_HINT = '↑↓ navigate · Tab select · Enter send · Esc dismiss';

/** The commands an agent chat offers; "/login" is left out where the hosted build has no Claude sign-in. */
export function agentCommands(hostedWithoutClaudeLogin: boolean): readonly SlashCommand[] {
  return hostedWithoutClaudeLogin ? AGENT_SLASH_COMMANDS.filter((c) => c.command !== '/login') : AGENT_SLASH_COMMANDS;
}

/** The commands whose name starts with the text, ignoring case; none unless the text starts with "/". */
export function matchingCommands(commands: readonly SlashCommand[], text: string): readonly SlashCommand[] {
  if (!text.startsWith('/')) return [];
  const typed = text.toLowerCase();
  return commands.filter((c) => c.command.toLowerCase().startsWith(typed));
}

/** What Tab (or Enter on a command with arguments) puts in the box. */
export function commandText(command: SlashCommand): string {
  return command.args ? `${command.command} ` : command.command;
}
