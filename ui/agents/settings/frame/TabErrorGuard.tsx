import { Component, type ReactNode } from 'react';

interface TabErrorGuardState {
  failed: boolean;
}

/** Keeps a failing tab body from taking the frame down; "Try again" draws it afresh. */
export class TabErrorGuard extends Component<{ children: ReactNode }, TabErrorGuardState> {
  override state: TabErrorGuardState = { failed: false };

  static getDerivedStateFromError(): TabErrorGuardState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error('Settings tab crashed:', error);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="settings-tab-failed" role="alert">
        <p>Something went wrong.</p>
        <button type="button" className="button button--quiet" onClick={() => this.setState({ failed: false })}>
          Try again
        </button>
      </div>
    );
  }
}
