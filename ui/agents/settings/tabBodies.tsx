// What each settings tab draws. A tab that is not listed here shows "Coming soon" under its
// catalogue heading; adding a tab's body is one line here.

import type { ComponentType } from 'react';
import type { TabId } from './catalogue';
import type { TabBodyProps } from './frame/types';
import { ChannelsTab } from './tabs/channels/ChannelsTab';
import { ModelTab } from './tabs/model/ModelTab';
import { PermissionsTab } from './tabs/permissions/PermissionsTab';
import { ProvidersTab } from './tabs/providers/ProvidersTab';
import { RoutinesTab } from './tabs/routines/RoutinesTab';
import { SystemTab } from './tabs/system/SystemTab';
import { ToolsTab } from './tabs/tools/ToolsTab';

export const TAB_BODIES: Partial<Record<TabId, ComponentType<TabBodyProps>>> = {
  providers: ProvidersTab,
  model: ModelTab,
  routines: RoutinesTab,
  channels: ChannelsTab,
  system: SystemTab,
  permissions: PermissionsTab,
  tools: ToolsTab,
};
