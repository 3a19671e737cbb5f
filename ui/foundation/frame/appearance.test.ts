import { describe, expect, it, vi } from 'vitest';
import { APPEARANCE_STORAGE_KEY, applyAppearance, isAppearance, resolveTheme, type AppearanceEnv } from './appearance';
import { themeWindowWith, type WindowThemeBridge } from './windowTheme';

/** A system colour-scheme preference that a test can flip. */
function fakeSystem(prefersDark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    matches: prefersDark,
    addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
  } as unknown as MediaQueryList;
  return {
    matchMedia: vi.fn(() => query),
    listeners,
    flip(dark: boolean) {
      (query as { matches: boolean }).matches = dark;
      for (const listener of listeners) listener({ matches: dark } as MediaQueryListEvent);
    },
  };
}

function env(overrides: Partial<AppearanceEnv> = {}): AppearanceEnv & { themeWindow: ReturnType<typeof vi.fn> } {
  return {
    storage: () => localStorage,
    root: () => document.documentElement,
    matchMedia: undefined,
    themeWindow: vi.fn(),
    ...overrides,
  } as AppearanceEnv & { themeWindow: ReturnType<typeof vi.fn> };
}

describe('resolveTheme', () => {
  it.each([
    ['vulcan', true, 'vulcan'],
    ['vulcan', false, 'vulcan'],
    ['day', true, 'light'],
    ['day', null, 'light'],
    ['system', true, 'vulcan'],
    ['system', false, 'light'],
    ['system', null, 'vulcan'],
  ] as const)('%s with the system preferring dark = %s → %s', (choice, prefersDark, theme) => {
    expect(resolveTheme(choice, prefersDark)).toBe(theme);
  });

  it.each([
    ['system', true],
    ['day', true],
    ['light', false],
    ['', false],
    [null, false],
    [1, false],
  ])('isAppearance(%o) is %s', (value, expected) => {
    expect(isAppearance(value)).toBe(expected);
  });
});

describe('applyAppearance', () => {
  it('mirrors the choice, sets the theme and themes the window', () => {
    const e = env();
    const stop = applyAppearance('day', e);
    expect(localStorage.getItem(APPEARANCE_STORAGE_KEY)).toBe('day');
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(e.themeWindow).toHaveBeenCalledWith('day', 'light');
    stop();
  });

  it('follows the system preference live for system, until stopped', () => {
    const system = fakeSystem(true);
    const e = env({ matchMedia: system.matchMedia });
    const stop = applyAppearance('system', e);
    expect(document.documentElement.dataset.theme).toBe('vulcan');

    system.flip(false);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(e.themeWindow).toHaveBeenLastCalledWith('system', 'light');

    stop();
    expect(system.listeners.size).toBe(0);
    system.flip(true);
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('does not listen for a fixed choice', () => {
    const system = fakeSystem(false);
    applyAppearance('vulcan', env({ matchMedia: system.matchMedia }))();
    expect(system.listeners.size).toBe(0);
    expect(document.documentElement.dataset.theme).toBe('vulcan');
  });

  it('still applies when storage refuses and the preference cannot be queried', () => {
    const e = env({
      storage: () => {
        throw new DOMException('denied', 'SecurityError');
      },
      matchMedia: () => {
        throw new Error('unsupported');
      },
    });
    expect(() => applyAppearance('system', e)).not.toThrow();
    expect(document.documentElement.dataset.theme).toBe('vulcan');
  });
});

describe('window theming', () => {
  const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
  const windows = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/130.0';

  it.each([
    [linux, 'system', 'light', [null], '#faf9f7'],
    [linux, 'day', 'light', ['light'], '#faf9f7'],
    [linux, 'vulcan', 'vulcan', ['dark'], '#17131a'],
    [linux, 'system', 'vulcan', [null], '#17131a'],
    [windows, 'day', 'light', [], '#faf9f7'],
  ] as const)('%s, %s resolved to %s', async (userAgent, choice, theme, themes, background) => {
    const bridge = { setTheme: vi.fn(async () => {}), setBackgroundColor: vi.fn(async () => {}) };
    await themeWindowWith(bridge, userAgent, choice, theme);
    expect(bridge.setTheme.mock.calls.map((call: unknown[]) => call[0])).toEqual(themes);
    expect(bridge.setBackgroundColor).toHaveBeenCalledWith(background);
  });

  it('logs and carries on when the window refuses', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const bridge: WindowThemeBridge = {
      setTheme: async () => {
        throw new Error('no window');
      },
      setBackgroundColor: vi.fn(async () => {}),
    };
    await expect(themeWindowWith(bridge, linux, 'day', 'light')).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('could not theme the window', expect.any(Error));
  });
});
