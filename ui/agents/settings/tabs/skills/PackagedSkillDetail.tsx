import { useEffect, useRef, useState } from 'react';
import { Markdown } from '../../../../conversations/chat/markdown/Markdown';
import type { PackagedSkill } from '../../../../foundation/api/types';
import { openInEditor } from '../../../../foundation/client/commands';
import { errorText } from '../../../../foundation/client/errors';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { useBackendIsLocal, useLoaded } from '../../kit';
import { NOT_LOCAL_REASON } from '../general/PlacementSections';
import type { SkillsService } from './SkillsTab';

export interface PackagedSkillDetailProps {
  bundle: string;
  skill: PackagedSkill;
  /** A body that fails to load is reported over the list. */
  onProblem: (text: string) => void;
  service: SkillsService;
}

const COPY_NOTICE_MS = 1500;

/** A packaged skill: what it is, its file rendered, and where that file lives. */
export function PackagedSkillDetail({ bundle, skill, onProblem, service }: PackagedSkillDetailProps) {
  const hosted = useIsHosted();
  const local = useBackendIsLocal();
  const body = useLoaded(() => service.getSkillBody(bundle, skill.name), `${bundle}:${skill.name}`);
  useEffect(() => {
    if (body.error) onProblem(errorText(body.error));
  }, [body.error]);
  const path = skill.source_path ?? '';
  return (
    <article className="skill-detail">
      <header className="skill-detail-header">
        <h3>{skill.name}</h3>
        <span className="skill-bundle">{bundle}</span>
        {skill.autoload && <span className="skill-badge">autoload</span>}
      </header>
      {skill.description && <p className="skill-detail-description">{skill.description}</p>}
      {!hosted && path && (
        <button
          type="button"
          className="button button--quiet button--small settings-inline-action"
          disabled={!local}
          title={local ? undefined : NOT_LOCAL_REASON}
          onClick={() => void openInEditor(path)}
        >
          Open in editor
        </button>
      )}
      <div className="skill-body">{body.value === undefined ? <p className="settings-note">Loading…</p> : <Markdown text={body.value} lineBreaks />}</div>
      {path && <CopyPath path={path} />}
    </article>
  );
}

function CopyPath({ path }: { path: string }) {
  const [notice, setNotice] = useState<'copied' | 'failed' | null>(null);
  const [failedOnce, setFailedOnce] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);

  function show(outcome: 'copied' | 'failed') {
    setNotice(outcome);
    if (outcome === 'failed') setFailedOnce(true);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setNotice(null), COPY_NOTICE_MS);
  }

  function copy() {
    const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (!clipboard) {
      show('failed');
      return;
    }
    clipboard.writeText(path).then(
      () => show('copied'),
      () => show('failed'),
    );
  }

  return (
    <footer className="skill-detail-footer">
      <button type="button" className="skill-path" title={failedOnce ? 'Copy failed — clipboard unavailable' : 'Click to copy path'} onClick={copy}>
        {path}
      </button>
      <span className="skill-copy-notice" aria-live="polite">
        {notice === 'copied' ? 'copied ✓' : notice === 'failed' ? 'copy failed' : ''}
      </span>
    </footer>
  );
}
