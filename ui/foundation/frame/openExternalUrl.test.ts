import { describe, expect, it, vi } from 'vitest';
import { openExternalUrlWith } from './openExternalUrl';

describe('openExternalUrl', () => {
  it('opens a new browsing context without opener or referrer in a plain browser', async () => {
    const openWindow = vi.fn();
    await expect(openExternalUrlWith({ opener: null, openWindow }, 'https://example.org/')).resolves.toBe(true);
    expect(openWindow).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener,noreferrer');
  });

  it('gives false when the browser refuses', async () => {
    const openWindow = () => {
      throw new Error('blocked');
    };
    await expect(openExternalUrlWith({ opener: null, openWindow }, 'https://example.org/')).resolves.toBe(false);
  });

  it('hands the address to the shell inside the desktop window', async () => {
    const opener = { openUrl: vi.fn(async () => {}) };
    const openWindow = vi.fn();
    await expect(openExternalUrlWith({ opener, openWindow }, 'https://example.org/')).resolves.toBe(true);
    expect(opener.openUrl).toHaveBeenCalledWith('https://example.org/');
    expect(openWindow).not.toHaveBeenCalled();
  });

  it('logs and gives false when the shell cannot open it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const opener = { openUrl: async () => Promise.reject('no handler') };
    await expect(openExternalUrlWith({ opener, openWindow: vi.fn() }, 'https://example.org/')).resolves.toBe(false);
    expect(warn).toHaveBeenCalledWith('openExternalUrl failed', 'no handler');
  });
});
