import type { AgentConfigDoc, Json } from '../../../foundation/api/types';
import { getConfigPath, setConfigPath, type ConfigPath } from '../config/configPath';
import type { AgentConfigDocHandle } from '../config/useAgentConfigDoc';
import { useSettingRun, type SettingRun } from './runners';

export interface SetOptions {
  /**
   * What is written at the path: the value itself unless given; undefined removes the member. A
   * function makes it from the member as the save reads it fresh, so what others stored there is kept.
   */
  write?: Json | undefined | ((fresh: Json | undefined) => Json | undefined);
  /** Checks the freshly read document before the write; throwing refuses the save. */
  guard?: (doc: AgentConfigDoc) => void;
  onSuccess?: () => void;
}

export interface DocSetting<T> extends SettingRun<T> {
  /** What the control shows: the value being saved, else the stored one. */
  value: T;
  stored: T;
  set(value: T, description: string, options?: SetOptions): Promise<boolean>;
}

/**
 * One member of the agent's document as a control sees it. A change shows at once; a change the
 * service refuses puts the stored value back, with the service's reason in `error`.
 */
export function useDocSetting<T>(
  config: AgentConfigDocHandle,
  path: ConfigPath,
  read: (raw: Json | undefined) => T,
): DocSetting<T> {
  const runner = useSettingRun<T>(config.save);
  const stored = read(getConfigPath(config.doc, path));
  return {
    ...runner,
    stored,
    value: runner.pending !== undefined ? runner.pending : stored,
    set(value, description, options = {}) {
      const write = 'write' in options ? options.write : (value as unknown as Json);
      return runner.run(
        value,
        (doc) => {
          options.guard?.(doc);
          return setConfigPath(doc, path, typeof write === 'function' ? write(getConfigPath(doc, path)) : write);
        },
        description,
        options.onSuccess,
      );
    },
  };
}
