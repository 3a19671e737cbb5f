import './frame.css';

/** What the start-up gate shows once it has passed. The chat view replaces this body. */
export function GateChat() {
  return (
    <main className="frame-placeholder" data-gate-state="chat">
      <h1>Chat</h1>
      <p>The service is running and your agents are ready. The chat will appear here.</p>
    </main>
  );
}
