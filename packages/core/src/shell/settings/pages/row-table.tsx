// A preference page drawn from its table: section headers and rows, each row bound to one key of the section.
import type { ReactNode } from 'react';

import { SettingsRow, SettingsSectionHeader } from '../rows/SettingsRow';
import type { SettingsControl } from '../rows/controls';

type KeysOf<P, V> = { [K in keyof P]: P[K] extends V ? K : never }[keyof P] & string;

/** One choice of a select: the value stored, its label, and the option's text when not the value's own. */
export interface ChoiceOption {
  value: string | number | null;
  label: string;
  text?: string;
  disabled?: boolean;
}

interface RowBase<P> {
  label: string;
  description?: string | ((prefs: P) => string);
  indent?: boolean;
  muted?: (prefs: P) => boolean;
}

export type RowSpec<P> =
  | { header: string }
  | (RowBase<P> & { type: 'toggle'; key: KeysOf<P, boolean> })
  | (RowBase<P> & {
      type: 'select';
      key: keyof P & string;
      options: readonly ChoiceOption[];
      disabled?: (prefs: P) => boolean;
      /** How a stored value shows, where an older value reads as one of today's options. */
      shownAs?: (value: unknown) => unknown;
    })
  | (RowBase<P> & {
      type: 'slider';
      key: KeysOf<P, number>;
      min: number;
      max: number;
      step: number;
      format?: (value: number) => string;
    })
  | (RowBase<P> & { type: 'text'; key: KeysOf<P, string>; placeholder?: string })
  | (RowBase<P> & { type: 'color'; key: KeysOf<P, string> })
  | { type: 'custom'; id: string; label: string; indent?: boolean };

/** A row the page draws itself, such as a readout computed from several sections. */
export interface CustomRow {
  description?: string;
  render(): ReactNode;
}

export interface RowTableProps<P> {
  rows: readonly RowSpec<P>[];
  prefs: P;
  patch(patch: Partial<P>): void;
  custom?: Readonly<Record<string, CustomRow>>;
}

const optionText = (option: ChoiceOption) => option.text ?? String(option.value);

/** Options labelled with their own numbers. */
export const numberOptions = (values: readonly number[]): ChoiceOption[] =>
  values.map((value) => ({ value, label: String(value) }));

function controlOf<P>(row: Exclude<RowSpec<P>, { header: string } | { type: 'custom' }>, props: RowTableProps<P>) {
  const { prefs, patch } = props;
  const set = (value: unknown) => patch({ [row.key]: value } as Partial<P>);
  const stored: unknown = prefs[row.key as keyof P];
  switch (row.type) {
    case 'toggle':
      return { type: 'toggle', value: stored === true, onChange: set } satisfies SettingsControl;
    case 'select': {
      const shown = row.shownAs ? row.shownAs(stored) : stored;
      const match = row.options.find((option) => option.value === shown);
      return {
        type: 'select',
        value: match ? optionText(match) : String(shown),
        options: row.options.map((option) => ({
          value: optionText(option),
          label: option.label,
          disabled: option.disabled,
        })),
        disabled: row.disabled?.(prefs),
        onChange: (text: string) => {
          const chosen = row.options.find((option) => optionText(option) === text);
          if (chosen) set(chosen.value);
        },
      } satisfies SettingsControl;
    }
    case 'slider':
      return {
        type: 'slider',
        value: Number(stored),
        min: row.min,
        max: row.max,
        step: row.step,
        format: row.format,
        onChange: set,
      } satisfies SettingsControl;
    case 'text':
      return {
        type: 'text',
        value: String(stored),
        placeholder: row.placeholder,
        onChange: set,
      } satisfies SettingsControl;
    case 'color':
      return { type: 'color', value: String(stored), onChange: set } satisfies SettingsControl;
  }
}

export function RowTable<P>(props: RowTableProps<P>) {
  const { rows, prefs, custom } = props;
  return (
    <>
      {rows.map((row) => {
        if ('header' in row) return <SettingsSectionHeader key={`header:${row.header}`} title={row.header} />;
        if (row.type === 'custom') {
          const drawn = custom?.[row.id];
          if (!drawn) return null;
          return (
            <SettingsRow
              key={`custom:${row.id}`}
              label={row.label}
              description={drawn.description}
              indent={row.indent}
              control={{ type: 'custom', render: drawn.render }}
            />
          );
        }
        const description = typeof row.description === 'function' ? row.description(prefs) : row.description;
        return (
          <SettingsRow
            key={row.key}
            label={row.label}
            description={description}
            indent={row.indent}
            muted={row.muted?.(prefs)}
            control={controlOf(row, props)}
          />
        );
      })}
    </>
  );
}
