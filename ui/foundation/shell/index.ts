export {
  getShellBridge,
  invokeShell,
  isDesktopShell,
  ShellCommandError,
  type HealthRecord,
  type QuillmoorBridge,
  type ShellCommand,
  type ShellCommands,
  type WindowTheme,
} from './bridge';
