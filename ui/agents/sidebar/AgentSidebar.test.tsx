import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useChatStore } from '../../conversations/store';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import type { GroupRecord } from '../../foundation/api/types';
import { AgentSidebar, type SidebarService } from './AgentSidebar';
import { agentRecord } from '../../test/agents';

function agent(slug: string, hidden = false): AgentRecord {
  return agentRecord(slug, { name: slug[0].toUpperCase() + slug.slice(1), hidden });
}

function service(groups: GroupRecord[] = []) {
  const state = { groups };
  const s = {
    listGroups: vi.fn(async () => state.groups),
    createGroup: vi.fn(async () => {}),
    updateGroup: vi.fn(async () => {}),
    deleteGroup: vi.fn(async (id: string) => {
      state.groups = state.groups.filter((g) => g.id !== id);
    }),
    reorderAgents: vi.fn(async () => {}),
    updateAgentConfig: vi.fn(async () => {}),
  } satisfies SidebarService;
  return s;
}

function seed(agents: AgentRecord[], active = agents[0].id) {
  useChatStore.setState({
    fetchedAgents: agents,
    agentOrder: agents.map((a) => a.id),
    activeAgentId: active,
    activeRoomId: null,
    agentOverrides: {},
    agentNotify: {},
    agentSeenCompletion: {},
    agentPendingPermissions: {},
    agentPendingLimitFallbacks: {},
    agentThinking: {},
    agentMessages: {},
    groups: [],
  });
}

const rowNames = () => screen.getAllByRole('listitem').filter((li) => li.dataset.agentId).map((li) => li.dataset.agentId);

// jsdom has no PointerEvent; a mouse event with a pointer id carries everything the drag reads.
class TestPointerEvent extends MouseEvent {
  readonly pointerId: number;
  constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 1;
  }
}
if (typeof window.PointerEvent === 'undefined') vi.stubGlobal('PointerEvent', TestPointerEvent);

beforeEach(() => {
  seed([agent('ada'), agent('bo'), agent('cy'), agent('dee')]);
});

describe('AgentSidebar', () => {
  it('lists agents in the user order with overrides, leaving out hidden ones unless active or asking', async () => {
    useChatStore.setState({
      fetchedAgents: [agent('ada'), agent('bo', true), agent('cy', true), agent('dee')],
      agentOrder: ['dee', 'ada'],
      agentOverrides: { ada: { name: 'Ada Prime', emoji: '' } },
      agentNotify: { cy: { hasPendingPermission: true, busy: false, completionSeq: 0 } },
    });
    render(<AgentSidebar service={service()} />);
    expect(rowNames()).toEqual(['dee', 'ada', 'cy']);
    expect(screen.getByRole('button', { name: 'Ada Prime: Idle' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cy: Waiting on you' })).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Permission request pending' })).toBeInTheDocument();
    await waitFor(() => expect(useChatStore.getState().groupsLoaded).toBe(true));
  });

  it('reads an agent as working while it thinks and while its reply streams, in any of its chats', () => {
    const reply = (streaming: boolean) => ({ id: 'a1', role: 'assistant' as const, content: '', timestamp: new Date(), streaming });
    useChatStore.setState({
      agentThinking: { ada: true },
      agentMessages: { 'bo::desk-0123456789ab': [reply(true)], cy: [reply(false)] },
    });
    render(<AgentSidebar service={service()} />);
    expect(screen.getByRole('button', { name: 'Ada: Working' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Bo: Working' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Cy: Idle' })).toBeInTheDocument();
  });

  it('hides the active agent from its menu and switches to the next visible one', async () => {
    const svc = service();
    const onSwitchAgent = vi.fn();
    render(<AgentSidebar service={svc} onSwitchAgent={onSwitchAgent} />);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Ada: Idle' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Hide from sidebar' }));
    await waitFor(() => expect(svc.updateAgentConfig).toHaveBeenCalledWith('ada', { hidden: true }));
    expect(onSwitchAgent).toHaveBeenCalledWith('bo');
    expect(useChatStore.getState().fetchedAgents[0].hidden).toBe(true);
  });

  it('shows the error line and restores the flag when hiding fails', async () => {
    const svc = service();
    svc.updateAgentConfig.mockRejectedValueOnce(new Error('The service is not answering.'));
    render(<AgentSidebar service={svc} />);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Bo: Idle' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Hide from sidebar' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The service is not answering.');
    expect(useChatStore.getState().fetchedAgents[1].hidden).toBe(false);
  });

  it('disables hiding the last visible agent and says why', () => {
    seed([agent('ada'), agent('bo', true)]);
    const svc = service();
    render(<AgentSidebar service={svc} />);
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Ada: Idle' }));
    const hide = screen.getByRole('menuitem', { name: 'Hide from sidebar' });
    expect(hide).toHaveAttribute('aria-disabled', 'true');
    expect(hide).toHaveAttribute('title', 'At least one agent has to stay in the sidebar.');
    fireEvent.click(hide);
    expect(svc.updateAgentConfig).not.toHaveBeenCalled();
  });

  it('treats a pointer that moves under 5 pixels as a click, and a drag as a move that swallows its click', async () => {
    const svc = service();
    render(<AgentSidebar service={svc} />);
    const rows = screen.getAllByRole('listitem').filter((li) => li.dataset.agentId);
    rows.forEach((row, i) => {
      row.getBoundingClientRect = () => ({ top: i * 50, bottom: i * 50 + 40, left: 0, right: 200, width: 200, height: 40, x: 0, y: i * 50, toJSON: () => ({}) });
    });
    const cy = screen.getByRole('button', { name: 'Cy: Idle' });
    fireEvent.pointerDown(cy, { pointerId: 1, button: 0, clientX: 10, clientY: 120 });
    fireEvent.pointerMove(cy, { pointerId: 1, clientX: 12, clientY: 123 });
    fireEvent.pointerUp(cy, { pointerId: 1, clientX: 12, clientY: 123 });
    fireEvent.click(cy);
    expect(useChatStore.getState().activeAgentId).toBe('cy');

    const ada = screen.getByRole('button', { name: 'Ada: Idle' });
    fireEvent.pointerDown(ada, { pointerId: 2, button: 0, clientX: 10, clientY: 20 });
    fireEvent.pointerMove(ada, { pointerId: 2, clientX: 10, clientY: 190 });
    fireEvent.pointerUp(ada, { pointerId: 2, clientX: 10, clientY: 190 });
    fireEvent.click(ada);
    expect(useChatStore.getState().agentOrder).toEqual(['bo', 'cy', 'dee', 'ada']);
    expect(useChatStore.getState().activeAgentId).toBe('cy');
    await waitFor(() => expect(svc.reorderAgents).toHaveBeenCalledWith(['bo', 'cy', 'dee', 'ada']), { timeout: 1000 });
  });

  it('a drag that finds no row to drop on changes nothing', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    // Every other agent is hidden: the dragged row is the only one on screen, so there is no target.
    seed([agent('ada'), agent('bo', true), agent('cy', true)]);
    const svc = service();
    render(<AgentSidebar service={svc} />);
    const ada = screen.getByRole('button', { name: 'Ada: Idle' });
    fireEvent.pointerDown(ada, { pointerId: 3, button: 0, clientX: 10, clientY: 20 });
    fireEvent.pointerMove(ada, { pointerId: 3, clientX: 10, clientY: 120 });
    fireEvent.pointerUp(ada, { pointerId: 3, clientX: 10, clientY: 120 });
    act(() => void vi.advanceTimersByTime(1000));
    expect(useChatStore.getState().agentOrder).toEqual(['ada', 'bo', 'cy']);
    expect(svc.reorderAgents).not.toHaveBeenCalled();
    vi.useRealTimers();
  });

  it('moves an agent with Alt and the arrow keys', () => {
    render(<AgentSidebar service={service()} />);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Bo: Idle' }), { key: 'ArrowUp', altKey: true });
    expect(useChatStore.getState().agentOrder).toEqual(['bo', 'ada', 'cy', 'dee']);
    expect(screen.getByText('Moved Bo to position 1 of 4.')).toBeInTheDocument();
  });

  it('opens an agent’s menu from its More actions button, moves the agent with it, and gives the focus back', async () => {
    render(<AgentSidebar service={service()} />);
    const more = screen.getByRole('button', { name: 'More actions for Bo' });
    more.focus();
    fireEvent.click(more);
    const menu = screen.getByRole('menu', { name: 'Bo actions' });
    expect(more).toHaveAttribute('aria-expanded', 'true');
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem', { name: 'Configure agent' }));
    const up = within(menu).getByRole('menuitem', { name: /^Move up/ });
    expect(up).toHaveAttribute('aria-keyshortcuts', 'Alt+ArrowUp');
    expect(up).toHaveTextContent('Alt+↑');
    fireEvent.click(up);
    expect(useChatStore.getState().agentOrder).toEqual(['bo', 'ada', 'cy', 'dee']);
    expect(screen.getByText('Moved Bo to position 1 of 4.')).toBeInTheDocument();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(more);

    // Opened with the Up arrow the focus starts on the last entry; at the top "Move up" is disabled.
    fireEvent.keyDown(more, { key: 'ArrowUp' });
    const again = screen.getByRole('menu', { name: 'Bo actions' });
    expect(document.activeElement).toBe(within(again).getByRole('menuitem', { name: /^Move down/ }));
    expect(within(again).getByRole('menuitem', { name: /^Move up/ })).toHaveAttribute('aria-disabled', 'true');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(more);
  });

  it('after hiding an agent from its menu, the focus goes to the next agent, or the one before for the last', async () => {
    const svc = service();
    render(<AgentSidebar service={svc} />);
    fireEvent.click(screen.getByRole('button', { name: 'More actions for Bo' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Hide from sidebar' })));
    expect(rowNames()).toEqual(['ada', 'cy', 'dee']);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cy: Idle' }));

    fireEvent.click(screen.getByRole('button', { name: 'More actions for Dee' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Hide from sidebar' })));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cy: Idle' }));
  });

  it('shows an empty group with a chat icon and no removal, and deletes a group only after confirming', async () => {
    const groups: GroupRecord[] = [
      { id: 'g1', name: 'Standup', members: ['agent:ada', 'agent:gone'], room_id: 'room-1' },
      { id: 'g2', name: 'Quiet', members: [], room_id: null },
    ];
    const svc = service(groups);
    useChatStore.setState({ activeRoomId: 'room-1' });
    render(<AgentSidebar service={svc} />);
    const quiet = await screen.findByRole('button', { name: 'Open Quiet 0 agents' });
    expect(quiet).toHaveAttribute('title', 'Quiet: no agents yet');
    expect(within(quiet).getByText('0 agents')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /^Open Standup\b/ })).toHaveAttribute('title', 'Standup: Ada, agent:gone');
    fireEvent.contextMenu(quiet);
    expect(screen.getByRole('menuitem', { name: 'Remove agent' })).toHaveAttribute('aria-disabled', 'true');
    fireEvent.keyDown(window, { key: 'Escape' });

    fireEvent.click(quiet);
    expect(screen.getByRole('alert')).toHaveTextContent('Quiet has no room — try restarting Tolve.');

    fireEvent.contextMenu(screen.getByRole('button', { name: /^Open Standup\b/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete Standup?' });
    expect(svc.deleteGroup).not.toHaveBeenCalled();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete group' }));
    await waitFor(() => expect(svc.deleteGroup).toHaveBeenCalledWith('g1'));
    await waitFor(() => expect(screen.queryByRole('button', { name: /^Open Standup\b/ })).toBeNull());
    expect(useChatStore.getState().activeRoomId).toBeNull();
  });

  it('creates a group with the ticked agents in the order ticked', async () => {
    const svc = service();
    render(<AgentSidebar service={svc} />);
    fireEvent.click(screen.getByRole('button', { name: 'New agent or group' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'New group' }));
    const dialog = screen.getByRole('dialog', { name: 'New group' });
    const submit = within(dialog).getByRole('button', { name: 'Create group' });
    expect(submit).toBeDisabled();
    fireEvent.change(within(dialog).getByLabelText('Name'), { target: { value: '  Pair  ' } });
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /Cy/ }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /Ada/ }));
    await act(async () => fireEvent.click(submit));
    expect(svc.createGroup).toHaveBeenCalledWith('Pair', ['cy', 'ada']);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('offers only agents not yet in the group, whichever form its members come in, and adds them after the others', async () => {
    const svc = service([{ id: 'g1', name: 'Crew', members: ['ada', 'agent:bo'], room_id: 'room-1' }]);
    render(<AgentSidebar service={svc} />);
    fireEvent.contextMenu(await screen.findByRole('button', { name: /^Open Crew\b/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Add agents' }));
    const dialog = screen.getByRole('dialog', { name: 'Add agents to Crew' });
    expect(within(dialog).getAllByRole('checkbox').map((box) => box.closest('label')?.textContent)).toEqual([
      expect.stringContaining('Cy'),
      expect.stringContaining('Dee'),
    ]);
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /Dee/ }));
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Add' })));
    expect(svc.updateGroup).toHaveBeenCalledWith('g1', { members: ['ada', 'agent:bo', 'agent:dee'] });
  });
});
