import { useEffect, useRef, useState } from 'react';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { appInfo as readAppInfo } from '../../../../foundation/client/commands';
import type { AppInfo } from '../../../../foundation/shell';
import { SettingsSection } from '../../kit';
import { countVersionClick, type VersionClicks } from './systemRules';

/** The version shown until the shell says which program this is. */
export const INITIAL_VERSION = '0.4.32';
const NOTICE_MS = 2_500;

export interface AboutSectionProps {
  hosted: boolean;
  appInfo?: () => Promise<AppInfo | null>;
  now?: () => number;
}

/** What Quillmoor is, its version and build, and the hidden switch for developer mode. */
export function AboutSection({ hosted, appInfo = readAppInfo, now = Date.now }: AboutSectionProps) {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const clicks = useRef<VersionClicks>({ count: 0, at: -Infinity });

  useEffect(() => {
    let live = true;
    void appInfo().then((answer) => live && setInfo(answer));
    return () => {
      live = false;
    };
  }, [appInfo]);

  useEffect(() => {
    if (!notice) return undefined;
    const timer = window.setTimeout(() => setNotice(null), NOTICE_MS);
    return () => window.clearTimeout(timer);
  }, [notice]);

  const onVersionClick = () => {
    const counted = countVersionClick(clicks.current, now());
    clicks.current = counted.clicks;
    if (!counted.toggle) return;
    const store = useChatStore.getState();
    store.setDevMode(!store.devMode);
    setNotice(store.devMode ? 'Developer mode disabled' : 'Developer mode enabled');
  };

  const build = [info?.build && `${info.build[0].toUpperCase()}${info.build.slice(1)} build`, info?.toolkit].filter(Boolean).join(' · ');
  return (
    <SettingsSection heading="About">
      <p className="about-line">
        <strong>Quillmoor</strong>
        {hosted ? '. AI agents that run in your Quillmoor Cloud workspace.' : '. An AI agent desktop app that runs on your computer.'}
      </p>
      <p className="about-line">
        <button type="button" className="about-version" onClick={onVersionClick}>
          Version {info?.version ?? INITIAL_VERSION}
        </button>
        {build && <span className="about-build"> · {build}</span>}
      </p>
      <p className="settings-note">
        {hosted
          ? 'Built with React. It talks to your workspace in Quillmoor Cloud.'
          : 'Built with a C++ desktop shell around the system’s web view (GTK and WebKitGTK on Linux, WebView2 on Windows) and a React interface. It talks to a background service on your computer.'}
      </p>
      <div aria-live="polite">{notice && <p className="about-notice">{notice}</p>}</div>
    </SettingsSection>
  );
}
