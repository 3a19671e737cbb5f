import { useChatStore } from '../../../../conversations/store/useChatStore';
import { APPEARANCE_LABELS, APPEARANCES } from '../../../../foundation/frame/appearance';
import { RadioCards, SettingsSection } from '../../kit';

const OPTIONS = APPEARANCES.map((value) => ({ value, label: APPEARANCE_LABELS[value] }));

/** Light, dark or the computer's setting; the page and the window follow the choice at once. */
export function AppearanceSection() {
  const appearance = useChatStore((s) => s.appearance);
  return (
    <SettingsSection heading="Appearance">
      <RadioCards legend="Appearance" value={appearance} options={OPTIONS} onChoose={(choice) => useChatStore.getState().setAppearance(choice)} row />
      <p className="settings-note">Match system follows your computer’s light or dark setting.</p>
    </SettingsSection>
  );
}
