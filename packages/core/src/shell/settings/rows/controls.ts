// The control of one settings row. Only selects and sliders can be disabled: a muted row only looks muted.
import type { ReactNode } from 'react';

import type { CloudAuthRowProps } from './CloudAuthRow';
import type { CloudFolderPickerProps } from './CloudFolderPicker';

export interface SelectOption {
  value: string;
  label: string;
  /** Shown, but cannot be chosen (a stored value that is no longer offered). */
  disabled?: boolean;
}

export type SettingsControl =
  | { type: 'toggle'; value: boolean; onChange(value: boolean): void }
  | {
      type: 'select';
      value: string;
      options: readonly SelectOption[];
      onChange(value: string): void;
      disabled?: boolean;
    }
  | {
      type: 'slider';
      value: number;
      min: number;
      max: number;
      step?: number;
      format?: (value: number) => string;
      onChange(value: number): void;
      disabled?: boolean;
    }
  | { type: 'text'; value: string; placeholder?: string; onChange(value: string): void }
  | { type: 'color'; value: string; onChange(value: string): void }
  | ({ type: 'cloud-auth' } & CloudAuthRowProps)
  | ({ type: 'folder-picker' } & CloudFolderPickerProps)
  | { type: 'info'; value: string }
  | { type: 'custom'; render(): ReactNode };
