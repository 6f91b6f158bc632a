// The settings reference: one row per catalogued preference, with its label, description and default as text.
import { DEFAULT_PREFERENCES } from '../prefs';
import { SETTINGS_CATALOGUE, type SettingPlatform } from './settings-catalogue';
import { SETTING_LABELS } from './setting-labels';

export interface SettingsReferenceRow {
  category: string;
  field: string;
  label: string;
  description: string;
  defaultValue: string;
  /** Where the setting has a control; rows are never filtered by it. */
  platforms: readonly SettingPlatform[];
}

export function formatSettingDefault(value: unknown): string {
  if (value === true) return 'On';
  if (value === false) return 'Off';
  if (value === '') return '(empty)';
  if (Array.isArray(value)) return value.length === 0 ? '(none)' : value.map(String).join(', ');
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function defaultOf(category: string, field: string): unknown {
  const section = (DEFAULT_PREFERENCES as unknown as Record<string, Record<string, unknown> | undefined>)[
    category
  ];
  return section?.[field];
}

export function buildSettingsReference(): SettingsReferenceRow[] {
  return SETTINGS_CATALOGUE.flatMap(({ category, field, ui }) => {
    const labelled = SETTING_LABELS[`${category}.${field}`];
    if (!labelled) return [];
    return [
      {
        category,
        field,
        label: labelled.label,
        description: labelled.description,
        defaultValue: formatSettingDefault(defaultOf(category, field)),
        platforms: ui,
      },
    ];
  });
}
