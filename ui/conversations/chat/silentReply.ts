// Replies an agent gives only to say it has nothing to tell the user.

function strip(text: string, marks: string): string {
  const edges = new RegExp(`^[${marks}]+|[${marks}]+$`, 'g');
  let current = text.trim();
  for (;;) {
    const next = current.replace(edges, '').replace(/[.!]+$/, '').trim();
    if (next === current) return current;
    current = next;
  }
}

export function isSilentReply(content: string): boolean {
  return strip(content, '*_`~') === 'HEARTBEAT_OK' || strip(content, '*`~') === '__SILENT__';
}
