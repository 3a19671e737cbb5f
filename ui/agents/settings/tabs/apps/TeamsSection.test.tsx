import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { TeamsSection, type TeamsService } from './TeamsSection';

const TENANT = '72f988bf-86f1-41af-91ab-2d7cd011db47';
const CLIENT = '04b07795-8ddb-461a-bbee-02f9e1bf7b46';

function service(authUrl: string): TeamsService {
  return {
    getTeamsStatus: vi.fn(async () => ({ connected: false, pending: false, tenant_id: TENANT, client_id: CLIENT })),
    connectTeams: vi.fn(async () => ({ auth_url: authUrl })),
    disconnectTeams: vi.fn(async () => ({ connected: false, pending: false })),
  };
}

describe('the Teams section', () => {
  it.each([
    ['a sign-in address from another origin is refused and nothing opens', 'https://login.evil.example/authorize', true, 'Quillmoor received an invalid Microsoft sign-in link.'],
    ['a browser that does not open leaves the link to the sign-in', `https://login.microsoftonline.com/${TENANT}/oauth2/v2.0/authorize`, false, 'Open Microsoft sign-in'],
  ])('%s', async (_case, address, opens, shown) => {
    const user = userEvent.setup();
    const openUrl = vi.fn(async () => opens);
    const teams = service(address);
    render(<TeamsSection slug="ada" service={teams} openUrl={openUrl} local />);
    // The fields start from the stored ids.
    expect((await screen.findByLabelText('Directory (tenant) ID')) as HTMLInputElement).toHaveProperty('value', TENANT);
    await user.click(screen.getByRole('button', { name: 'Connect Microsoft Teams' }));
    await screen.findByText(shown);
    expect(teams.connectTeams).toHaveBeenCalledWith('ada', TENANT, CLIENT);
    expect(openUrl).toHaveBeenCalledTimes(opens ? 0 : 1);
  });

  it('offers only a note away from the computer running the service', async () => {
    render(<TeamsSection slug="ada" service={service('')} openUrl={vi.fn()} local={false} />);
    await screen.findByText('Connect Microsoft Teams on the computer running Quillmoor’s backend.');
    expect(screen.queryByLabelText('Directory (tenant) ID')).toBeNull();
  });
});
