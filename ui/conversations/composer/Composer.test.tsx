import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import { ApiError } from '../../foundation/client/errors';
import type { AgentRecord } from '../store/agentRecord';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import { Composer, type ComposerProps } from './Composer';
import { agentRecord } from '../../test/agents';

const ada: AgentRecord = agentRecord('ada', { name: 'Ada', emoji: '🦉', busyModeDesktop: 'steer' });

function setup(patch: Partial<ComposerProps> = {}) {
  const props: ComposerProps = {
    onSend: vi.fn(() => Promise.resolve()),
    onStop: vi.fn(),
    disabled: false,
    isGenerating: false,
    agentConfig: ada,
    activeAgentId: 'ada',
    ...patch,
  };
  const view = render(<Composer {...props} />);
  const box = screen.getByRole('combobox', { name: 'Message Ada' }) as HTMLTextAreaElement;
  return { props, box, view, user: userEvent.setup() };
}

beforeEach(() => {
  resetChatStore();
  useChatStore.setState({ activeAgentId: 'ada' });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('keys and sending', () => {
  it('Enter sends and clears; Shift+Enter continues a list instead', async () => {
    const { props, box, user } = setup();
    await user.type(box, '1. milk{Shift>}{Enter}{/Shift}eggs');
    expect(box.value).toBe('  1. milk\n  2. eggs');
    await user.keyboard('{Enter}');
    expect(props.onSend).toHaveBeenCalledWith('  1. milk\n  2. eggs', 'ada');
    expect(box.value).toBe('');
  });

  it('a blank text sends nothing', async () => {
    const { props, box, user } = setup();
    await user.type(box, '   {Enter}');
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it.each([
    ['steer', 'hello', 1, 0],
    ['queue', 'hello', 0, 1],
    ['steer', '/status', 0, 1],
  ] as const)('while the agent works in mode %s, Enter on %j steers %i times and sends %i times', async (mode, text, steers, sends) => {
    const steer = vi.spyOn(api, 'steerTurn').mockResolvedValue({ outcome: 'offered' });
    const { props, box, user } = setup({ isGenerating: true, agentConfig: { ...ada, busyModeDesktop: mode } });
    fireEvent.change(box, { target: { value: text } });
    await user.click(box);
    // For "/status" the slash menu is open, and Enter sends the highlighted command.
    await act(async () => {
      fireEvent.keyDown(box, { key: 'Enter' });
    });
    expect(steer).toHaveBeenCalledTimes(steers);
    expect(props.onSend).toHaveBeenCalledTimes(sends);
    if (steers) {
      const added = useChatStore.getState().agentMessages.ada ?? [];
      expect(added.at(-1)?.steer).toMatchObject({ mode: 'steer', state: 'waiting' });
    }
  });

  it('Escape while the agent works stops it', async () => {
    const { props, box } = setup({ isGenerating: true });
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(props.onStop).toHaveBeenCalledTimes(1);
  });

  it('Ctrl+B wraps the selection, and again removes the markers', async () => {
    const { box } = setup();
    fireEvent.change(box, { target: { value: 'a word' } });
    box.setSelectionRange(2, 6);
    fireEvent.keyDown(box, { key: 'b', ctrlKey: true });
    expect(box.value).toBe('a **word**');
    fireEvent.keyDown(box, { key: 'b', ctrlKey: true });
    expect(box.value).toBe('a word');
  });
});

describe('slash menu', () => {
  it('lists the matching commands and sends one without arguments at once', async () => {
    const { props, box, user } = setup();
    await user.type(box, '/ne');
    expect(screen.getByRole('listbox', { name: 'Commands' })).toHaveTextContent('/newStart a new chat');
    await user.keyboard('{Enter}');
    expect(props.onSend).toHaveBeenCalledWith('/new', 'ada');
    expect(box.value).toBe('');
  });

  it('is a combobox for the list: it points at the list and the highlighted command, and a first Escape only closes the list', async () => {
    const { props, box, user } = setup();
    expect(box).toHaveAttribute('aria-expanded', 'false');
    await user.type(box, '/mo');
    const list = screen.getByRole('listbox', { name: 'Commands' });
    expect(box).toHaveAttribute('aria-expanded', 'true');
    expect(box).toHaveAttribute('aria-controls', list.id);
    expect(document.getElementById(box.getAttribute('aria-activedescendant')!)).toHaveTextContent(/^\/model\[name\|number\]/);
    await user.keyboard('{ArrowDown}');
    expect(document.getElementById(box.getAttribute('aria-activedescendant')!)).toHaveTextContent(/^\/model list/);

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(box).toHaveAttribute('aria-expanded', 'false');
    expect(box).not.toHaveAttribute('aria-activedescendant');
    expect(box.value).toBe('/mo');
    // Typing on opens it again; Alt+Down too, after another Escape; a second Escape clears the box.
    await user.type(box, 'd');
    expect(screen.getByRole('listbox', { name: 'Commands' })).toBeInTheDocument();
    await user.keyboard('{Escape}{Alt>}{ArrowDown}{/Alt}');
    expect(screen.getByRole('listbox', { name: 'Commands' })).toBeInTheDocument();
    await user.keyboard('{Escape}{Escape}');
    expect(box.value).toBe('');
    expect(props.onSend).not.toHaveBeenCalled();
  });

  it('puts a command that takes arguments in the box', async () => {
    const { props, box, user } = setup();
    await user.type(box, '/comp{Enter}');
    expect(box.value).toBe('/compact ');
    expect(props.onSend).not.toHaveBeenCalled();
  });
});

describe('drafts and restored text', () => {
  it('keeps a draft per chat and loads the other chat’s draft on a switch', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    useChatStore.setState({ agentDrafts: { 'ada::desk-aaaaaaaaaaaa': 'other draft' } });
    const { box } = setup();
    fireEvent.change(box, { target: { value: 'main draft' } });
    expect(useChatStore.getState().agentDrafts.ada).toBeUndefined();
    act(() => useChatStore.getState().setActiveChat('ada', 'ada::desk-aaaaaaaaaaaa'));
    // The pending write is flushed on the switch rather than lost.
    expect(useChatStore.getState().agentDrafts.ada).toBe('main draft');
    expect(box.value).toBe('other draft');
    fireEvent.change(box, { target: { value: 'other draft, more' } });
    act(() => void vi.advanceTimersByTime(300));
    expect(useChatStore.getState().agentDrafts['ada::desk-aaaaaaaaaaaa']).toBe('other draft, more');
  });

  it('a restored text replaces the box, is acknowledged and takes focus', () => {
    const onRestoreConsumed = vi.fn();
    const { box } = setup({ restoreText: 'my lost words', onRestoreConsumed });
    expect(box.value).toBe('my lost words');
    expect(onRestoreConsumed).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(box);
  });
});

describe('files', () => {
  it('a pasted unnamed image is staged as pasted-image-1.png', () => {
    const { box } = setup();
    const image = new File(['x'], '', { type: 'image/png' });
    fireEvent.paste(box, { clipboardData: { files: [image] } });
    const staged = useChatStore.getState().agentStaged.ada ?? [];
    expect(staged.map((s) => s.file.name)).toEqual(['pasted-image-1.png']);
  });

  it('uploads staged files and sends them as attachments; a failed upload keeps them with the error', async () => {
    const upload = vi.spyOn(api, 'uploadToInbox').mockRejectedValueOnce(new ApiError(413, '{"detail":"File too large"}'));
    const { props, box, user } = setup();
    act(() => useChatStore.getState().stageFiles('ada', [new File(['x'], 'notes.txt', { type: 'text/plain' })]));
    await user.type(box, 'see file{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Upload failed: File too large');
    expect(useChatStore.getState().agentStaged.ada).toHaveLength(1);
    expect(props.onSend).not.toHaveBeenCalled();

    upload.mockResolvedValueOnce({ filename: 'notes-1.txt' });
    await user.click(screen.getByRole('button', { name: 'Send' }));
    expect(upload).toHaveBeenLastCalledWith('ada', expect.any(File), 'main', 'notes.txt');
    expect(props.onSend).toHaveBeenCalledWith(
      'see file',
      'ada',
      [{ filename: 'notes.txt', filepath: 'notes-1.txt', type: 'text/plain' }],
      undefined,
    );
    expect(useChatStore.getState().agentStaged.ada).toBeUndefined();
  });
});

describe('sending while an upload runs', () => {
  /** An upload that answers only when the test says so. */
  function heldUpload() {
    const answers: Array<(value: { filename: string }) => void> = [];
    const upload = vi.spyOn(api, 'uploadToInbox').mockImplementation(() => new Promise((done) => answers.push(done)));
    return { upload, finish: (filename = 'notes-1.txt') => act(async () => answers.shift()!({ filename })) };
  }

  function stageNotes(chatKey = 'ada') {
    act(() => useChatStore.getState().stageFiles(chatKey, [new File(['x'], 'notes.txt', { type: 'text/plain' })]));
  }

  const sent = [{ filename: 'notes.txt', filepath: 'notes-1.txt', type: 'text/plain' }];

  it('sends nothing when the connection drops during the upload, keeps the text and files, and sends once it is back', async () => {
    const { finish } = heldUpload();
    const { props, box, view, user } = setup();
    stageNotes();
    await user.type(box, 'see file{Enter}');
    view.rerender(<Composer {...props} disabled />);
    await finish();
    expect(props.onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent('Not sent — the connection dropped during the upload.');
    expect(box.value).toBe('see file');
    expect(useChatStore.getState().agentStaged.ada).toHaveLength(1);

    view.rerender(<Composer {...props} disabled={false} />);
    const send = screen.getByRole('button', { name: 'Send' });
    expect(send).toBeEnabled();
    await user.click(send);
    await finish();
    expect(props.onSend).toHaveBeenCalledWith('see file', 'ada', sent, undefined);
    expect(box.value).toBe('');
  });

  it('keeps what was typed during the upload and clears only what was sent', async () => {
    const { finish } = heldUpload();
    const { props, box, user } = setup();
    stageNotes();
    await user.type(box, 'see file{Enter}');
    await user.type(box, ' and one more thing');
    await finish();
    expect(props.onSend).toHaveBeenCalledWith('see file', 'ada', sent, undefined);
    expect(box.value).toBe('and one more thing');
  });

  it('after a switch to another agent, leaves that agent’s box alone and keeps the rest in the sending chat’s draft', async () => {
    const { finish } = heldUpload();
    useChatStore.setState({ agentDrafts: { bruno: 'bruno’s draft' } });
    const { props, box, view, user } = setup();
    stageNotes();
    await user.type(box, 'see file{Enter}');
    await user.type(box, ' P.S.');
    const bruno = agentRecord('bruno', { name: 'Bruno', emoji: '🐙' });
    act(() => useChatStore.getState().setActiveAgent('bruno'));
    view.rerender(<Composer {...props} activeAgentId="bruno" agentConfig={bruno} />);
    expect(box.value).toBe('bruno’s draft');
    await finish();
    expect(props.onSend).toHaveBeenCalledWith('see file', 'ada', sent, 'ada');
    expect(box.value).toBe('bruno’s draft');
    expect(useChatStore.getState().agentDrafts).toMatchObject({ ada: 'P.S.', bruno: 'bruno’s draft' });
  });

  it('keeps a slash command picked during the upload in the box, to send once the upload is done', async () => {
    const { finish } = heldUpload();
    const { props, box, user } = setup();
    stageNotes();
    await user.type(box, 'see file{Enter}');
    await user.clear(box);
    await user.type(box, '/stat{Enter}');
    expect(box.value).toBe('/status');
    await finish();
    expect(props.onSend).toHaveBeenCalledTimes(1);
    expect(box.value).toBe('/status');
    await user.keyboard('{Enter}');
    expect(props.onSend).toHaveBeenLastCalledWith('/status', 'ada');
  });

  it('a send the connection refuses ends the send, says so and hands the text back', async () => {
    const onSend = vi.fn(() => Promise.reject(new Error('The agent is not connected.')));
    const { box, user } = setup({ onSend });
    await user.type(box, 'hello{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Not sent: The agent is not connected.');
    expect(box.value).toBe('hello');
  });
});

describe('in a group room', () => {
  const group = (send: (text: string) => Promise<void>) => ({
    roomId: 'room-1',
    groupName: 'Home team',
    participants: ['agent:ada', 'agent:bruno', 'human:me'],
    agentsBySlug: { ada: { name: 'Ada', emoji: '🦉' }, bruno: { name: 'Bruno', emoji: '🐙' } },
    send,
  });

  it('shows whom the message reaches, picks a mention with Tab, and gives the text back when sending fails', async () => {
    const send = vi.fn(() => Promise.reject(new Error('The room is closed.')));
    render(<Composer onSend={vi.fn()} onStop={vi.fn()} disabled={false} isGenerating={false} agentConfig={ada} activeAgentId="ada" group={group(send)} />);
    const box = screen.getByRole('combobox', { name: 'Message Home team' }) as HTMLTextAreaElement;
    const user = userEvent.setup();
    expect(screen.getByText(/^Goes to everyone in Home team \(2 agents\)\./)).toBeInTheDocument();
    await user.type(box, 'hi @br');
    expect(screen.getByRole('listbox', { name: 'Agents in this group' })).toHaveTextContent('Bruno@bruno');
    await user.keyboard('{Tab}');
    expect(box.value).toBe('hi @bruno ');
    expect(screen.getByText(/^Goes to Bruno only\./)).toBeInTheDocument();
    await user.keyboard('{Enter}');
    expect(send).toHaveBeenCalledWith('hi @bruno ');
    expect(await screen.findByRole('alert')).toHaveTextContent('The room is closed.');
    expect(box.value).toBe('hi @bruno ');
  });
});
