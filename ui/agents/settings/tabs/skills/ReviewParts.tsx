import { useState } from 'react';
import { Markdown } from '../../../../conversations/chat/markdown/Markdown';
import type { OwnSkillVersion } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { lineDiff } from './lineDiff';
import { authorLabel, shortDate, SKILL_MD, stripFrontMatter } from './skillRules';

/** A proposed file: its current text (null when not compared, undefined while loading) and the proposed one. */
export interface ProposedFile {
  path: string;
  before: string | null | undefined;
  after: string;
}

export function DiffView({ before, after }: { before: string; after: string }) {
  const marks = { same: ' ', removed: '-', added: '+' } as const;
  return (
    <div className="skill-diff" role="table" aria-label="Changes">
      {lineDiff(before, after).map((line, index) => (
        <div key={index} className={`skill-diff-line is-${line.kind}`} role="row">
          <span className="skill-diff-mark" role="cell" aria-label={line.kind === 'same' ? 'unchanged' : line.kind}>
            {marks[line.kind]}
          </span>
          <span className="skill-diff-text" role="cell">
            {line.text || ' '}
          </span>
        </div>
      ))}
    </div>
  );
}

/** Each proposed file: a line diff for a change to an existing skill, else the proposed text. */
export function ProposalFiles({ files, patch }: { files: ProposedFile[] | null; patch: boolean }) {
  if (!files) return <p className="settings-note">Loading…</p>;
  return (
    <div className="skill-proposal-files">
      {files.map((file) => (
        <section key={file.path} className="skill-proposal-file" aria-label={file.path}>
          <code className="skill-file-path">{file.path}</code>
          {!patch ? (
            <pre className="skill-text">{file.after}</pre>
          ) : file.before === undefined ? (
            <p className="settings-note">Loading…</p>
          ) : (
            <DiffView before={file.before ?? ''} after={file.after} />
          )}
        </section>
      ))}
    </div>
  );
}

export interface SkillFilesProps {
  files: readonly string[];
  skillText: string | undefined;
  load: (path: string) => Promise<string>;
}

/** SKILL.md rendered, and a row of tabs for the skill's other files, each fetched when chosen. */
export function SkillFiles({ files, skillText, load }: SkillFilesProps) {
  const [chosen, setChosen] = useState(SKILL_MD);
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState('');

  function choose(path: string) {
    setChosen(path);
    setFailure('');
    if (path === SKILL_MD || texts[path] !== undefined) return;
    load(path).then(
      (text) => setTexts((current) => ({ ...current, [path]: text })),
      (error: unknown) => setFailure(errorText(error)),
    );
  }

  const text = chosen === SKILL_MD ? skillText : texts[chosen];
  return (
    <div className="skill-files">
      {files.length > 0 && (
        <div className="skill-file-tabs" role="group" aria-label="Files">
          {[SKILL_MD, ...files].map((path) => (
            <button key={path} type="button" className="skill-file-tab" aria-pressed={chosen === path} onClick={() => choose(path)}>
              {path}
            </button>
          ))}
        </div>
      )}
      {failure ? (
        <p className="settings-error">{failure}</p>
      ) : text === undefined ? (
        <p className="settings-note">Loading…</p>
      ) : chosen === SKILL_MD ? (
        <div className="skill-body">
          <Markdown text={stripFrontMatter(text)} lineBreaks />
        </div>
      ) : (
        <pre className="skill-text">{text}</pre>
      )}
    </div>
  );
}

export interface SkillHistoryProps {
  versions: readonly OwnSkillVersion[];
  current: number;
  agentName: string;
  disabled: boolean;
  onRestore: (n: number) => void;
}

/** The versions, newest first, each kept earlier one with a way back to it. */
export function SkillHistory({ versions, current, agentName, disabled, onRestore }: SkillHistoryProps) {
  const newestFirst = [...versions].sort((a, b) => b.n - a.n);
  return (
    <section className="skill-history" aria-label="History">
      <h4>History</h4>
      <ol>
        {newestFirst.map((version) => (
          <li key={version.n} className="skill-version">
            <div className="skill-version-line">
              <strong>Version {version.n}</strong>
              {shortDate(version.at) && <span>{shortDate(version.at)}</span>}
              <span>{authorLabel(version.by, agentName)}</span>
              {version.kept && version.n !== current && (
                <button type="button" className="button button--quiet button--small" disabled={disabled} onClick={() => onRestore(version.n)}>
                  Restore this version
                </button>
              )}
            </div>
            {version.reason && <p className="skill-version-reason">{version.reason}</p>}
          </li>
        ))}
      </ol>
    </section>
  );
}
