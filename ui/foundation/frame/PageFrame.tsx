import { StrictMode, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import '../../assets/styles/theme.css';
import '../../assets/styles/app.css';
import { AppearanceApplier } from './AppearanceApplier';
import { ClaudeSignInSlot } from './ClaudeSignInSlot';
import { GatewayOverlay } from './GatewayOverlay';
import { chatStore } from './chatStore';

/**
 * What every page shares around its content: the appearance applier, the hosted gateway's
 * overlay and the Claude sign-in dialog. Language, title, description and the first theme come
 * from the page head.
 */
export function PageFrame({ children }: { children: ReactNode }) {
  return (
    <>
      {children}
      <AppearanceApplier source={chatStore} />
      <GatewayOverlay />
      <ClaudeSignInSlot />
    </>
  );
}

/** Renders a page's content inside the frame into the page's `#root` element. */
export function mountPage(content: ReactNode): void {
  const root = document.getElementById('root');
  if (!root) throw new Error('This page has no #root element to render into.');
  const page = createRoot(root);
  // Drawn now, not in a task of its own: the page's first requests (the start-up gate's first look
  // at the service) go out before the engine turns to anything else.
  flushSync(() =>
    page.render(
      <StrictMode>
        <PageFrame>{content}</PageFrame>
      </StrictMode>,
    ),
  );
}
