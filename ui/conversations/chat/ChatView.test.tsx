import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import { ApiError } from '../../foundation/client/errors';
import type { AgentRecord } from '../store/agentRecord';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import type { ChatMessage } from '../timeline/types';
import { ChatView, type ChatViewConnection } from './ChatView';
import { Markdown } from './markdown/Markdown';
import { useTaskbarAttention } from './useTaskbarAttention';
import { agentRecord } from '../../test/agents';

const ada: AgentRecord = agentRecord('ada', { name: 'Ada', emoji: '🦉' });

// Counts the avatars drawn, by size: the header's is the 32-pixel one.
const avatarDraws = vi.hoisted(() => new Map<number, number>());
vi.mock('../../beings/Avatar', async (original) => {
  const { default: Avatar } = await original<typeof import('../../beings/Avatar')>();
  return {
    default: (props: Parameters<typeof Avatar>[0]) => {
      avatarDraws.set(props.size ?? 0, (avatarDraws.get(props.size ?? 0) ?? 0) + 1);
      return Avatar(props);
    },
  };
});

function connection(patch: Partial<ChatViewConnection> = {}): ChatViewConnection {
  return {
    connected: true,
    connecting: false,
    agentNotRunning: false,
    thinking: false,
    messages: [],
    activeAgentId: 'ada',
    activeAgent: ada,
    gate: { kind: 'stopped', retryCount: 0 },
    authSignedOut: false,
    authMessage: null,
    signingIn: false,
    handleClaudeLogin: vi.fn(async () => true),
    handleSend: vi.fn(async () => true),
    handleStop: vi.fn(),
    handleSwitchAgent: vi.fn(),
    handleStartAgent: vi.fn(async () => {}),
    handleEmergencyStop: vi.fn(async () => {}),
    handleReEnable: vi.fn(async () => {}),
    restoreText: null,
    handleRestoreConsumed: vi.fn(),
    forceScrollCounter: 0,
    attentionScrollCounter: 0,
    history: { hasOlder: false, loading: false, error: null },
    loadOlderHistory: vi.fn(),
    ...patch,
  };
}

const reply = (extra: Partial<ChatMessage>): ChatMessage => ({ id: 'r1', role: 'assistant', content: '', timestamp: new Date(0), ...extra });

beforeEach(() => {
  resetChatStore();
  useChatStore.setState({ activeAgentId: 'ada', fetchedAgents: [ada] });
  vi.spyOn(api, 'getAgentConfigErrors').mockResolvedValue({ config_errors: [] });
  vi.spyOn(api, 'listConversations').mockResolvedValue([]);
});
afterEach(() => vi.restoreAllMocks());

describe('main column', () => {
  it('an empty chat asks what the agent should work on, with the composer ready', () => {
    render(<ChatView connection={connection()} />);
    expect(screen.getByRole('heading', { name: 'What should Ada work on?' })).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Message Ada' })).toBeEnabled();
  });

  it.each([
    ['stopped', 'Ada is not running', 'Start Ada', 'handleStartAgent'],
    ['failed', 'Ada couldn’t stay running', 'Retry', 'handleStartAgent'],
    ['crashed', 'Crashed · retrying', 'Restart now', 'handleStartAgent'],
    ['disabled', 'Stopped by you', 'Re-enable', 'handleReEnable'],
  ] as const)('a %s agent’s card runs its button and shows the service’s refusal under the card', async (kind, heading, button, handler) => {
    const action = vi.fn(async () => {
      throw new ApiError(409, '{"detail":"The agent folder is missing."}');
    });
    render(<ChatView connection={connection({ connected: false, agentNotRunning: true, gate: { kind, retryCount: 0 }, [handler]: action })} />);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(screen.queryByText('Disconnected from agent')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(action).toHaveBeenCalledWith('ada');
    expect(await screen.findByRole('alert')).toHaveTextContent(/^The agent folder is missing\.$/);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: button })).toBeEnabled();
  });

  it('a start-up failure without a message reads “Action failed”', async () => {
    const handleStartAgent = vi.fn(async () => {
      throw new Error('');
    });
    render(<ChatView connection={connection({ connected: false, agentNotRunning: true, handleStartAgent })} />);
    await userEvent.click(screen.getByRole('button', { name: 'Start Ada' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Action failed$/);
  });

  it('a crashed agent lists the errors that block its start', async () => {
    vi.spyOn(api, 'getAgentConfigErrors').mockResolvedValue({
      config_errors: [
        { field: 'runtime.model', reason: 'unknown model', effect: 'the agent cannot start', blocks_start: true },
        { field: 'voice', reason: 'ignored', blocks_start: false },
      ],
    });
    render(<ChatView connection={connection({ connected: false, agentNotRunning: true, gate: { kind: 'crashed', retryCount: 2 } })} />);
    expect(screen.getByRole('heading', { name: 'Crashed · retrying (2)' })).toBeInTheDocument();
    expect(await screen.findByText('Ada can’t start because of what is in its tolve.yaml:')).toBeInTheDocument();
    expect(screen.getByText(/unknown model\. the agent cannot start\./)).toBeInTheDocument();
    expect(screen.queryByText(/ignored/)).toBeNull();
  });

  it('while the connection is down the banner says so and the composer is disabled', () => {
    render(<ChatView connection={connection({ connected: false, connecting: true })} />);
    expect(screen.getByText('Reconnecting…')).toBeInTheDocument();
    expect(screen.getByRole('combobox', { name: 'Message Ada' })).toBeDisabled();
  });

  it('draws messages, the pending question, and offers Stop while a reply streams', () => {
    useChatStore.getState().addPermissionRequest('ada', {
      event_type: 'PermissionRequest',
      tool_use_id: 'tu-1',
      tool_name: 'WebFetch',
      input_summary: 'https://example.com',
      tool_input: {},
      timestamp: new Date(0),
    });
    const messages: ChatMessage[] = [
      { id: 'u1', role: 'user', content: 'Fetch it', timestamp: new Date(0) },
      reply({ streaming: true, streamPreview: 'Working on **it**' }),
    ];
    render(<ChatView connection={connection({ messages, thinking: true })} />);
    expect(screen.getByText('it', { selector: 'strong' })).toBeInTheDocument();
    expect(screen.getByText('Ada wants to run WebFetch', { exact: false })).toBeInTheDocument();
    expect(screen.getByText('Waiting on you')).toBeInTheDocument();
    expect(screen.getByTitle('Stop generating (sends /stop)')).toBeInTheDocument();
  });

  it('a streamed piece draws the reply again, not the chat’s header', () => {
    const base = connection({ thinking: true });
    const view = render(<ChatView connection={{ ...base, messages: [reply({ streaming: true, streamPreview: 'One' })] }} />);
    const drawn = avatarDraws.get(32) ?? 0;
    expect(drawn).toBeGreaterThan(0);
    view.rerender(<ChatView connection={{ ...base, messages: [reply({ streaming: true, streamPreview: 'One two' })] }} />);
    expect(screen.getByText('One two')).toBeInTheDocument();
    expect(avatarDraws.get(32)).toBe(drawn);
  });

  it('offers the agent’s Stop only while it works, named apart from the composer’s Stop', () => {
    const view = render(<ChatView connection={connection()} />);
    expect(screen.queryByRole('button', { name: 'Stop Ada' })).toBeNull();
    view.rerender(<ChatView connection={connection({ thinking: true })} />);
    expect(screen.getByRole('button', { name: 'Stop Ada' })).toHaveTextContent('Stop');
    expect(screen.getByRole('button', { name: 'Stop generating' })).toHaveTextContent('Stop');
    view.rerender(<ChatView connection={connection()} />);
    act(() => useChatStore.setState({ agentNotify: { ada: { busy: true, hasPendingPermission: false, completionSeq: 0 } } }));
    expect(screen.getByRole('button', { name: 'Stop Ada' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Stop generating' })).toBeNull();
  });
});

describe('sending', () => {
  it('a text the connection did not deliver goes back into the box, with the reason', async () => {
    const handleSend = vi.fn(async () => false);
    render(<ChatView connection={connection({ handleSend })} />);
    const box = screen.getByRole('combobox', { name: 'Message Ada' });
    await userEvent.type(box, 'hello{Enter}');
    expect(handleSend).toHaveBeenCalledWith('hello', 'ada');
    expect(await screen.findByRole('alert')).toHaveTextContent('Not sent: The agent is not connected.');
    expect(box).toHaveValue('hello');
  });
});

describe('earlier messages', () => {
  const talk: ChatMessage[] = [
    { id: 'u1', role: 'user', content: 'question', timestamp: new Date(0) },
    reply({ id: 'a1', content: 'answer' }),
  ];
  const loaded = { hasOlder: true, loading: false, error: null };

  it('are offered above the oldest message, and asked for when the list nears its top', () => {
    const loadOlderHistory = vi.fn();
    render(<ChatView connection={connection({ messages: talk, history: loaded, loadOlderHistory })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Load earlier messages' }));
    // Asked for the chat on screen: a click event passed on would be taken for a chat key.
    expect(loadOlderHistory).toHaveBeenCalledTimes(1);
    expect(loadOlderHistory).toHaveBeenCalledWith();
    const list = screen.getByRole('log', { name: 'Messages' });
    list.scrollTop = 100;
    fireEvent.scroll(list);
    // Only a way up asks: the list's own scroll towards the end passes near the top too.
    expect(loadOlderHistory).toHaveBeenCalledTimes(1);
    list.scrollTop = 2000;
    fireEvent.scroll(list);
    list.scrollTop = 200;
    fireEvent.scroll(list);
    expect(loadOlderHistory).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['loading', { ...loaded, loading: true }, 'status', 'Loading earlier messages…'],
    ['failed', { ...loaded, error: 'Service unavailable' }, 'alert', 'Couldn’t load earlier messages: Service unavailable'],
  ] as const)('say when they are %s, and a scroll does not ask again', (_name, history, role, text) => {
    const loadOlderHistory = vi.fn();
    render(<ChatView connection={connection({ messages: talk, history, loadOlderHistory })} />);
    expect(screen.getByRole(role)).toHaveTextContent(text);
    fireEvent.scroll(screen.getByRole('log', { name: 'Messages' }));
    expect(loadOlderHistory).not.toHaveBeenCalled();
    if (role === 'alert') {
      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      expect(loadOlderHistory).toHaveBeenCalledTimes(1);
      expect(loadOlderHistory).toHaveBeenCalledWith();
    }
  });

  it('are not offered when the chat holds the beginning', () => {
    render(<ChatView connection={connection({ messages: talk })} />);
    expect(screen.queryByRole('button', { name: 'Load earlier messages' })).toBeNull();
  });
});

describe('dropping files', () => {
  const files = (list: File[]) => ({ dataTransfer: { types: ['Files'], files: list, dropEffect: 'none' } });

  it('over the agent’s own chat the overlay invites the drop, which stages the files', () => {
    const { container } = render(<ChatView connection={connection()} />);
    const area = container.querySelector('.chat-content')!;
    const notes = new File(['x'], 'notes.txt', { type: 'text/plain' });
    fireEvent.dragEnter(area, files([notes]));
    fireEvent.dragEnter(area.firstElementChild!, files([notes]));
    fireEvent.dragLeave(area.firstElementChild!, files([notes]));
    expect(screen.getByText('Drop files to attach')).toBeInTheDocument();
    fireEvent.drop(area, files([notes]));
    expect(screen.queryByText('Drop files to attach')).toBeNull();
    expect(useChatStore.getState().agentStaged.ada?.map((s) => s.file.name)).toEqual(['notes.txt']);
  });

  it('a read-only conversation refuses the drop', () => {
    useChatStore.setState({ activeSessionSlug: 'telegram' });
    const { container } = render(<ChatView connection={connection()} />);
    const area = container.querySelector('.chat-content')!;
    fireEvent.dragEnter(area, files([new File(['x'], 'a.txt')]));
    expect(screen.getByText('This conversation is read-only')).toBeInTheDocument();
    expect(screen.getByText('Open Ada’s own chat to send a file')).toBeInTheDocument();
    fireEvent.drop(area, files([new File(['x'], 'a.txt')]));
    expect(useChatStore.getState().agentStaged.ada).toBeUndefined();
  });
});

describe('Markdown', () => {
  it('a streamed table shows nothing of itself until its separator row arrives', () => {
    const { container, rerender } = render(<Markdown text={'Results:\n\n| Name | Score |'} streaming />);
    expect(container.querySelector('table')).toBeNull();
    expect(container).not.toHaveTextContent('Name');
    rerender(<Markdown text={'Results:\n\n| Name | Score |\n|---|---|\n| Ada | 3 |'} streaming />);
    expect(container.querySelector('table')).not.toBeNull();
  });

  it('strips unsafe HTML and shows a chart block with invalid JSON as JSON code', () => {
    const { container } = render(<Markdown text={'<img src=x onerror="alert(1)">hi\n\n```chart\n{not json\n```'} />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('figure.code-block')).toHaveTextContent('json');
    expect(container.querySelector('code')).toHaveTextContent('{not json');
  });
});

describe('taskbar attention through the store', () => {
  function Probe({ send }: { send: (on: boolean) => void }) {
    useTaskbarAttention(send);
    return null;
  }

  it('is sent once when an inactive agent asks, not on redraws, and once more when the user opens that agent', () => {
    const send = vi.fn();
    const { rerender } = render(<Probe send={send} />);
    const notify = (pending: boolean) => ({ slug: 'bruno', hasPendingPermission: pending, completionSeq: 0, busy: false });
    act(() => useChatStore.getState().syncAgentNotify([notify(true)]));
    rerender(<Probe send={send} />);
    act(() => useChatStore.getState().setVerbose(false));
    expect(send.mock.calls).toEqual([[true]]);
    act(() => useChatStore.getState().setActiveAgent('bruno'));
    expect(send.mock.calls).toEqual([[true], [false]]);
  });
});

describe('following the end', () => {
  const talk = (n: number): ChatMessage[] =>
    Array.from({ length: n }, (_, i) => reply({ id: `a${i}`, content: `answer ${i}` }));
  const wait = (ms: number) => act(() => new Promise((done) => setTimeout(done, ms)));

  // A change while the user is at the end asks for a scroll, delivered at most every 100 ms; the
  // user scrolling up before it lands keeps their place.
  it.each([
    ['stays at the end', 1500, true],
    ['scrolls up meanwhile', 100, false],
  ])('a follow asked for while the user is at the end lands only if the user %s', async (_name, userTop, lands) => {
    const { rerender } = render(<ChatView connection={connection({ messages: talk(2) })} />);
    const list = screen.getByRole('log', { name: 'Messages' });
    Object.defineProperty(list, 'scrollHeight', { configurable: true, value: 2000 });
    Object.defineProperty(list, 'clientHeight', { configurable: true, value: 500 });
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo;
    // Past the jump to the end that a chat's first messages make.
    await wait(100);
    list.scrollTop = 1500;
    fireEvent.scroll(list);
    // Two changes: the first is followed at once, the second waits for the end of the window.
    rerender(<ChatView connection={connection({ messages: talk(3) })} />);
    rerender(<ChatView connection={connection({ messages: talk(4) })} />);
    await wait(20);
    scrollTo.mockClear();
    list.scrollTop = userTop;
    fireEvent.scroll(list);
    await wait(200);
    expect(scrollTo.mock.calls.length > 0).toBe(lands);
  });
});
