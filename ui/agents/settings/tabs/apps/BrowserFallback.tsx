import { useState } from 'react';

export interface BrowserFallbackProps {
  address: string;
  text?: string;
}

/** Shown when the browser could not be opened: the address to copy by hand, with "Copy link". */
export function BrowserFallback({ address, text = 'Quillmoor couldn’t open your browser. Copy this link into your browser to sign in.' }: BrowserFallbackProps) {
  const [copy, setCopy] = useState<'idle' | 'copied' | 'failed'>('idle');
  async function copyLink() {
    try {
      await navigator.clipboard.writeText(address);
      setCopy('copied');
    } catch {
      setCopy('failed');
    }
  }
  return (
    <div className="warning-box apps-fallback" role="status">
      <p>{text}</p>
      <code className="apps-link">
        {address}
      </code>
      <button type="button" className="button button--small" onClick={() => void copyLink()}>
        {copy === 'copied' ? 'Copied' : 'Copy link'}
      </button>
      {copy === 'failed' && <p>Select the link and copy it.</p>}
    </div>
  );
}
