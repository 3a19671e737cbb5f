export {
  getShellBridge,
  invokeShell,
  isDesktopShell,
  ShellCommandError,
  type AppInfo,
  type HealthRecord,
  type QuillmoorBridge,
  type ShellCommand,
  type ShellCommands,
  type WindowTheme,
} from './bridge';
