// What the Anthropic key block says, by where it runs and which provider is selected.

export const ANTHROPIC_KEY = 'ANTHROPIC_API_KEY';

export interface AnthropicKeyTexts {
  title: string;
  description: string;
  clearTitle: string;
  clearBody: string;
}

export function anthropicKeyTexts(hosted: boolean, authMode: string | null): AnthropicKeyTexts {
  const openrouter = authMode === 'openrouter';
  const named = hosted || openrouter;
  let description: string;
  if (openrouter) description = 'Saved for restoring your previous provider. OpenRouter stays selected until you switch back.';
  else if (hosted && authMode === 'subscription')
    description = 'Saved for switching to API-key billing. Your subscription never switches to this key automatically.';
  else if (hosted) description = 'All your agents run on this key; Anthropic bills you per token.';
  else
    description =
      'Optional. If your subscription is signed out or hits its limit, Quillmoor keeps working using this Anthropic API key. You pay per token for anything that runs on it.';

  let clearBody: string;
  if (openrouter) clearBody = 'Remove the saved Anthropic key? OpenRouter stays connected.';
  else if (hosted && authMode === 'subscription') clearBody = 'Remove the saved API key? Your Claude subscription stays connected.';
  else if (hosted) clearBody = 'Your agents stop working until you add a key again.';
  else clearBody = 'If your subscription is signed out or hits its limit, your agents will stop instead of switching to this key.';

  return {
    title: named ? 'Anthropic API key' : 'Backup API key',
    description,
    clearTitle: named ? 'Remove your Anthropic API key?' : 'Remove the backup API key?',
    clearBody,
  };
}
