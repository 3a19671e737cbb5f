import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';

export type DropTarget =
  | { kind: 'stage'; stage: (files: File[]) => void }
  | { kind: 'read-only'; agentName: string }
  | { kind: 'room'; group: boolean; agentName: string };

function carriesFiles(event: { dataTransfer: DataTransfer | null }): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

/** A dragged file never makes the window navigate to it, wherever it is dropped. */
export function useWindowFileDropGuard(): void {
  useEffect(() => {
    const guard = (event: globalThis.DragEvent) => {
      if (carriesFiles(event)) event.preventDefault();
    };
    window.addEventListener('dragover', guard);
    window.addEventListener('drop', guard);
    return () => {
      window.removeEventListener('dragover', guard);
      window.removeEventListener('drop', guard);
    };
  }, []);
}

function overlayTexts(target: DropTarget): { title: string; detail: string; refuses: boolean } {
  switch (target.kind) {
    case 'stage':
      return { title: 'Drop files to attach', detail: 'Staged in the composer — nothing is sent until you hit Send', refuses: false };
    case 'read-only':
      return { title: 'This conversation is read-only', detail: `Open ${target.agentName}’s own chat to send a file`, refuses: true };
    case 'room':
      return {
        title: 'A room takes no attachments',
        detail: `${target.group ? 'A group takes text only' : 'It is a conversation between agents'} — open ${target.agentName}’s own chat to send a file`,
        refuses: true,
      };
  }
}

/** The content area: shows what a drop would do while files hover, and stages them where files are welcome. */
export function DropZone({ target, children, className }: { target: DropTarget; children: ReactNode; className?: string }) {
  const depth = useRef(0);
  const [hovering, setHovering] = useState(false);
  const texts = overlayTexts(target);
  const leave = () => {
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setHovering(false);
  };
  return (
    <div
      className={className}
      onDragEnter={(event: DragEvent) => {
        if (!carriesFiles(event)) return;
        depth.current += 1;
        setHovering(true);
      }}
      onDragLeave={(event: DragEvent) => {
        if (carriesFiles(event)) leave();
      }}
      onDragOver={(event: DragEvent) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = texts.refuses ? 'none' : 'copy';
      }}
      onDrop={(event: DragEvent) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        depth.current = 0;
        setHovering(false);
        if (target.kind === 'stage') target.stage(Array.from(event.dataTransfer.files));
      }}
    >
      {children}
      {hovering && (
        <div className={texts.refuses ? 'drop-overlay is-refused' : 'drop-overlay'} role="status">
          <strong>{texts.title}</strong>
          <span>{texts.detail}</span>
        </div>
      )}
    </div>
  );
}
