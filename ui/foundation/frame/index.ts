export { APPEARANCES, APPEARANCE_LABELS, APPEARANCE_STORAGE_KEY, applyAppearance, isAppearance, resolveTheme } from './appearance';
export type { Appearance, ResolvedTheme } from './appearance';
export { useDeploymentStore, useIsHosted, type DeploymentAnswer, type DeploymentState } from './deploymentStore';
export { openExternalUrl } from './openExternalUrl';
export { PageFrame, mountPage } from './PageFrame';
export { ROUTES, TROUBLESHOOTING_URL } from './routes';
export { WINDOW_BACKGROUND } from './windowTheme';
export { isDesktopShell } from '../shell';
