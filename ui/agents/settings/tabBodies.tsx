// What each settings tab draws. A tab that is not listed here shows "Coming soon" under its
// catalogue heading; adding a tab's body is one line here.

import type { ComponentType } from 'react';
import type { TabId } from './catalogue';
import type { TabBodyProps } from './frame/types';
import { ChannelsTab } from './tabs/channels/ChannelsTab';
import { ConnectedAppsTab } from './tabs/apps/ConnectedAppsTab';
import { GeneralTab } from './tabs/general/GeneralTab';
import { KeysTab } from './tabs/keys/KeysTab';
import { ModelTab } from './tabs/model/ModelTab';
import { OperatorBotTab } from './tabs/operator/OperatorBotTab';
import { PersonalityTab } from './tabs/personality/PersonalityTab';
import { PromptSectionsTab } from './tabs/prompt/PromptSectionsTab';
import { PermissionsTab } from './tabs/permissions/PermissionsTab';
import { ProvidersTab } from './tabs/providers/ProvidersTab';
import { RemoteContactsTab } from './tabs/contacts/RemoteContactsTab';
import { RoutinesTab } from './tabs/routines/RoutinesTab';
import { SkillsTab } from './tabs/skills/SkillsTab';
import { SystemTab } from './tabs/system/SystemTab';
import { ToolsTab } from './tabs/tools/ToolsTab';

export const TAB_BODIES: Partial<Record<TabId, ComponentType<TabBodyProps>>> = {
  providers: ProvidersTab,
  keys: KeysTab,
  'operator-bot': OperatorBotTab,
  general: GeneralTab,
  personality: PersonalityTab,
  model: ModelTab,
  routines: RoutinesTab,
  channels: ChannelsTab,
  system: SystemTab,
  skills: SkillsTab,
  prompt: PromptSectionsTab,
  permissions: PermissionsTab,
  tools: ToolsTab,
  'remote-contacts': RemoteContactsTab,
  apps: ConnectedAppsTab,
};
