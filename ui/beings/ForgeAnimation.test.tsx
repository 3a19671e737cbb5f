import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { EmojiPalette, OFF_PALETTE_NOTE } from './EmojiPalette';
import { ForgeAnimation } from './ForgeAnimation';
import { createForgeSound, FORGE_MUTE_KEY, type ForgeAudioContext } from './forgeSound';

describe('ForgeAnimation', () => {
  it('creates no audio context while muted, and turning sound on from the stage primes it without skipping', () => {
    localStorage.setItem(FORGE_MUTE_KEY, '1');
    const resume = vi.fn(() => Promise.resolve());
    const createContext = vi.fn(() => ({ state: 'suspended', resume }) as unknown as ForgeAudioContext);
    const sound = createForgeSound({ createContext, storage: () => localStorage, random: Math.random });
    vi.useFakeTimers();
    try {
      render(<ForgeAnimation emoji="⚡" slug="bolt" work={new Promise<string>(() => {})} sound={sound} />);
      act(() => void vi.advanceTimersByTime(2000));
      expect(createContext).not.toHaveBeenCalled();
      const toggle = screen.getByRole('button', { name: 'Sound' });
      expect(toggle).toHaveAttribute('aria-pressed', 'false');
      fireEvent.click(toggle);
      expect(toggle).toHaveAttribute('aria-pressed', 'true');
      expect(localStorage.getItem(FORGE_MUTE_KEY)).toBe('0');
      expect(createContext).toHaveBeenCalledOnce();
      expect(resume).toHaveBeenCalled();
      expect(document.querySelector('.forge-stage')).toHaveAttribute('data-phase', 'holding');
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the class and trait once revealed, and a click on the stage skips ahead', async () => {
    const onRevealed = vi.fn();
    const silent = { clink: vi.fn(), chime: vi.fn(), boop: vi.fn(), isMuted: () => true, setMuted: vi.fn(), primeForgeSound: vi.fn() };
    const work = Promise.resolve('home');
    const { container } = render(<ForgeAnimation emoji="🏠" slug="home" work={work} onRevealed={onRevealed} sound={silent} />);
    await act(() => work);
    fireEvent.click(container.querySelector('.forge-stage')!);
    expect(onRevealed).toHaveBeenCalledExactlyOnceWith('home');
    expect(screen.getByText('Support · roof')).toBeInTheDocument();
  });
});

describe('EmojiPalette', () => {
  it('selects the same button with or without a variation selector and reports clicks', () => {
    const onChange = vi.fn();
    const { rerender } = render(<EmojiPalette value={'\u2B50\uFE0F'} onChange={onChange} />);
    expect(screen.getByRole('radiogroup', { name: 'Emoji' })).toBeInTheDocument();
    expect(screen.getByRole('radio', { name: '⭐' })).toHaveAttribute('aria-checked', 'true');
    rerender(<EmojiPalette value="🛠" onChange={onChange} />);
    expect(screen.getByRole('radio', { name: '🛠️' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(screen.getByRole('radio', { name: '🧭' }));
    expect(onChange).toHaveBeenCalledWith('🧭');
  });

  it('notes an emoji outside the palette only when asked to', () => {
    const { rerender } = render(<EmojiPalette value="🐙" onChange={() => {}} />);
    expect(screen.queryByText(OFF_PALETTE_NOTE)).toBeNull();
    rerender(<EmojiPalette value="🐙" onChange={() => {}} offPaletteNote />);
    expect(screen.getByText(OFF_PALETTE_NOTE)).toBeInTheDocument();
    rerender(<EmojiPalette value="🤖" onChange={() => {}} offPaletteNote />);
    expect(screen.queryByText(OFF_PALETTE_NOTE)).toBeNull();
  });
});
