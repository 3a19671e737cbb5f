import { act, render } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { GateChat } from './GateChat';

// The chat page's code fails to load the first time it is asked for.
const loads = vi.hoisted(() => ({ count: 0 }));
vi.mock('../../conversations/chat/ChatPage', async (original) => {
  loads.count += 1;
  if (loads.count === 1) throw new Error('the chat page could not be fetched');
  return original();
});

it('a chat page whose code failed to load while it was held loads again when it is shown', async () => {
  const { container, rerender } = render(<GateChat held />);
  await act(() => vi.waitFor(() => expect(loads.count).toBe(1)));
  // The failure is kept quiet behind the loading screen.
  expect(container.querySelector('[data-gate-state="preparing"]')).toBeEmptyDOMElement();

  rerender(<GateChat />);
  const slot = container.querySelector('[data-gate-state="chat"]');
  expect(slot?.querySelector('.chat-page')).toHaveAttribute('aria-busy', 'true');
  await vi.waitFor(() => expect(slot?.querySelector('.chat-page:not([aria-busy])')).not.toBeNull(), { timeout: 10_000 });
  expect(loads.count).toBe(2);
});
