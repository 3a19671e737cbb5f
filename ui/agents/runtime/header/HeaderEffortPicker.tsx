import { useCallback, useEffect, useState } from 'react';
import { api } from '../../../foundation/api';
import { errorText } from '../../../foundation/client/errors';
import { useChatStore } from '../../../conversations/store/useChatStore';
import { getConfigPath, readText } from '../../settings/config/configPath';
import { configSaves } from '../../settings/config/configSaves';
import { EFFORT_LABELS, EFFORT_LEVELS, HEADER_DEFAULT_EFFORT, isEffortLevel, type EffortLevel } from '../modelRules';
import { claudeWrite } from './HeaderModelPicker';
import { Chevron, HeaderMenuItem, HeaderPopover } from './HeaderPopover';
import { effortTooltip } from './headerTexts';

/** The chat header's thinking-effort control for a Claude agent on the user's plan or key. */
export function HeaderEffortPicker({ slug, service = api }: { slug: string; service?: Pick<typeof api, 'getAgentConfig'> }) {
  const effort = useChatStore((s) => s.agentEffort[slug]);
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    if (effort !== undefined) return undefined;
    let live = true;
    service.getAgentConfig(slug).then(
      (doc) => {
        if (!live) return;
        const engine = readText(doc.engine, 'claude') || 'claude';
        const store = useChatStore.getState();
        store.setAgentEngine(slug, engine);
        if (engine === 'claude') store.setAgentEffort(slug, readText(getConfigPath(doc, ['claude', 'effort']), ''));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [slug, effort, service]);

  const onOpenChange = useCallback((next: boolean) => {
    setOpen(next);
    if (!next) setError('');
  }, []);

  if (effort === undefined) return null;
  const explicit = isEffortLevel(effort);
  const shown: EffortLevel = explicit ? effort : HEADER_DEFAULT_EFFORT;

  async function choose(level: EffortLevel) {
    if (saving || (explicit && level === effort)) return;
    const previous = effort ?? '';
    useChatStore.getState().setAgentEffort(slug, level);
    setSaving(true);
    setError('');
    try {
      await configSaves.save(slug, claudeWrite(['claude', 'effort'], level), 'Switch Claude effort');
      setOpen(false);
    } catch (failure) {
      useChatStore.getState().setAgentEffort(slug, previous);
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  }

  const text = saving ? 'Saving…' : EFFORT_LABELS[shown];
  return (
    <HeaderPopover
      open={open}
      onOpenChange={onOpenChange}
      kind="menu"
      label={`Effort ${text}`}
      panelLabel="Effort"
      title={effortTooltip(shown, explicit)}
      className="header-effort"
      error={error}
      button={
        <>
          {/* The blank keeps the shown words apart, as the button's name has them. */}
          <span className="header-effort-word">Effort</span> <span>{text}</span>
          <Chevron />
        </>
      }
    >
      {EFFORT_LEVELS.map((level) => (
        <HeaderMenuItem
          key={level}
          checked={level === shown}
          mark={level === shown && explicit}
          note={level === shown && !explicit ? 'default' : undefined}
          disabled={saving}
          onSelect={() => void choose(level)}
        >
          {EFFORT_LABELS[level]}
        </HeaderMenuItem>
      ))}
    </HeaderPopover>
  );
}
