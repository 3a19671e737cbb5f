// The kit every settings tab is built from: the document and its save queue, the two runners,
// the field pieces and the save status line with its restart offer.

export { getConfigPath, setConfigPath, readFlag, readNumber, readText, type ConfigPath } from '../config/configPath';
export { configSaves, type ConfigChange } from '../config/configSaves';
export { saveOutcome, saveOutcomeText, type SaveOutcome } from '../config/saveOutcome';
export { useAgentConfigDoc, type AgentConfigDocHandle, type SaveConfig } from '../config/useAgentConfigDoc';
export { useSettingRun, useFormRun, useActionRun, type ActionRun, type FormRun, type SaveState, type SettingRun } from './runners';
export { useDocSetting, type DocSetting, type SetOptions } from './useDocSetting';
export { useBackendIsLocal } from './useBackendIsLocal';
export { useLoaded, type Loaded } from './useLoaded';
export { useBusyAction, type BusyAction } from './useBusyAction';
export { useFormFields } from './useFormFields';
export { ErrorLine } from './ErrorLine';
export { WithConfigDoc } from './WithConfigDoc';
export { SettingsSection } from './Section';
export { SettingsField } from './Field';
export { SwitchRow } from './SwitchRow';
export { SaveStatus } from './SaveStatus';
export { FormSave } from './FormSave';
export { SelectField } from './SelectField';
export { RestartBanner, RestartOffer } from './RestartBanner';
export { marksAfterRestart, marksAfterSave, NO_RESTART, useRestartOffer, type RestartMarks, type RestartOfferHandle } from './restartOffer';
export { AGENT_SECRETS, secretPlace, type AgentSecretDefinition } from './agentSecrets';
export { AgentSecretField } from './AgentSecretField';
export { SecretInput, SECRET_MASK } from './SecretInput';
export { useAgentSecretKeys, type StoredSecretKeys } from './useAgentSecretKeys';
export { ChipList } from './ChipList';
export { EntryInput, type EntryInputProps } from './EntryInput';
export { usePolling, pageAttention, windowTimers, type PageAttention, type PollTimers } from './usePolling';
export { useSharedStatus } from './useSharedStatus';
export { RadioCards, type RadioCardOption } from './RadioCards';
export { TimeZoneSelect, DEFAULT_TIME_ZONE } from './TimeZoneSelect';
export { onEnter } from './onEnter';
export { useRefocus } from './useRefocus';
export { Collapsible } from './Collapsible';
