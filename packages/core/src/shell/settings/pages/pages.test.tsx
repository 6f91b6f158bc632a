// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import { KEYBOARD_REFERENCE_NOTE, keyboardReferenceFor } from '../../../help/keyboard-reference';
import type { Preferences } from '../../../prefs';
import { mountSettings, type Harness } from '../settings-harness';
import { caretContrastReadout } from './caret-contrast';

let h: Harness | null = null;
afterEach(() => {
  h?.view.unmount();
  h = null;
  vi.restoreAllMocks();
});

const click = (el: Element | null) => act(() => (el as HTMLElement).click());
function setValue(el: HTMLInputElement | HTMLSelectElement, value: string, event = 'change') {
  act(() => {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
    el.dispatchEvent(new Event(event, { bubbles: true }));
  });
}
function open(category: string, initial?: (p: Preferences) => void) {
  h = mountSettings(initial);
  const button = h
    .all('.settings-nav-item')
    .find((b) => b.querySelector('.settings-nav-label')?.textContent === category);
  click(button!);
  return h;
}
const control = (row: HTMLElement) => row.querySelector<HTMLElement>('.setting-row-control > *')!;
const optionLabels = (select: HTMLSelectElement) => [...select.options].map((o) => o.textContent);

type Change = { set: string; expect: unknown } | { click: true; expect: unknown };

describe('sampled rows: control, stored value after a change, muted and disabled', () => {
  const cases: {
    page: string;
    label: string;
    kind: string;
    initial?: (p: Preferences) => void;
    change: Change;
    read: (p: Preferences) => unknown;
    muted?: boolean;
    disabled?: boolean;
  }[] = [
    {
      page: 'General',
      label: 'Auto-save',
      kind: 'setting-toggle on',
      change: { click: true, expect: false },
      read: (p) => p.general.autoSave,
    },
    {
      // Muted rows stay usable: the change is stored.
      page: 'General',
      label: 'Save on Idle',
      kind: 'setting-toggle on',
      initial: (p) => (p.general.autoSave = false),
      change: { click: true, expect: false },
      read: (p) => p.general.autoSaveOnIdle,
      muted: true,
    },
    {
      page: 'General',
      label: 'Idle Timeout',
      kind: 'setting-slider-wrap',
      initial: (p) => (p.general.autoSave = false),
      change: { set: '12', expect: 12 },
      read: (p) => p.general.autoSaveIdleSeconds,
      muted: true,
    },
    {
      page: 'General',
      label: 'Keep Deleted Items For',
      kind: 'setting-select',
      change: { set: 'forever', expect: null },
      read: (p) => p.general.trashRetentionDays,
    },
    {
      page: 'General',
      label: 'Keep Deleted Items For',
      kind: 'setting-select',
      initial: (p) => (p.general.trashEnabled = false),
      change: { set: '90', expect: 90 },
      read: (p) => p.general.trashRetentionDays,
      muted: true,
      disabled: true,
    },
    {
      page: 'Metronome',
      label: 'Default Time Signature (Beats)',
      kind: 'setting-select',
      change: { set: '7', expect: 7 },
      read: (p) => p.metronome.defaultTimeSignatureBeats,
    },
    {
      page: 'Privacy & Security',
      label: 'Session Timeout',
      kind: 'setting-select',
      change: { set: '240', expect: 240 },
      read: (p) => p.privacy.sessionTimeoutMinutes,
    },
    {
      page: 'Notifications',
      label: 'Reminder Time',
      kind: 'setting-text',
      initial: (p) => (p.notifications.dailyWritingReminder = false),
      change: { set: '0', expect: '0' },
      read: (p) => p.notifications.dailyReminderTime,
      muted: true,
    },
    {
      page: 'Metronome',
      label: 'Flash Colour',
      kind: 'setting-color-wrap',
      change: { set: '#00ff88', expect: '#00ff88' },
      read: (p) => p.metronome.flashColor,
      muted: true,
    },
    {
      page: 'AI Assist',
      label: 'Preferred Language',
      kind: 'setting-select',
      initial: (p) => (p.ai.preferredLanguage = 'ja'),
      change: { set: '', expect: '' },
      read: (p) => p.ai.preferredLanguage,
    },
    {
      page: 'Skins',
      label: 'Colour Mode',
      kind: 'setting-select',
      change: { set: 'light', expect: 'light' },
      read: (p) => p.appearance.theme,
    },
  ];

  test.each(cases)('$page: "$label"', ({ page, label, kind, initial, change, read, muted, disabled }) => {
    open(page, initial);
    const row = h!.row(label);
    expect(control(row).className).toBe(kind);
    expect(row.classList.contains('muted')).toBe(muted ?? false);
    const input = row.querySelector<HTMLInputElement | HTMLSelectElement>('select, input');
    if (input) expect(input.disabled).toBe(disabled ?? false);
    if ('click' in change) click(control(row));
    else setValue(input!, change.set, input instanceof HTMLSelectElement ? 'change' : 'input');
    expect(read(h!.store.getSnapshot())).toBe(change.expect);
  });
});

describe('how stored values show', () => {
  test('"Forever" shows for the stored null; numbers stay numbers; the readout shows the value', () => {
    open('General', (p) => (p.general.trashRetentionDays = null));
    const select = h!.row('Keep Deleted Items For').querySelector('select')!;
    expect(select.value).toBe('forever');
    expect(select.selectedOptions[0]!.textContent).toBe('Forever');
    expect(h!.row('Idle Timeout').querySelector('.setting-slider-value')!.textContent).toBe('5s');
  });

  test('"Confirm Before Delete" follows "Recently Deleted" at once', () => {
    open('General');
    const desc = () => h!.row('Confirm Before Delete').querySelector('.setting-row-desc')!.textContent;
    expect(desc()).toBe('Ask before moving a song to Recently Deleted');
    click(control(h!.row('Recently Deleted')));
    expect(desc()).toBe('Ask before permanently deleting a song');
  });

  test('an imported 10 beats shows as an extra disabled option and nothing is written until a choice', () => {
    open('Metronome', (p) => (p.metronome.defaultTimeSignatureBeats = 10));
    const select = h!.row('Default Time Signature (Beats)').querySelector('select')!;
    expect(optionLabels(select)).toEqual(['10', '2', '3', '4', '5', '6', '7', '8', '9', '11', '12']);
    expect(select.options[0]!.disabled).toBe(true);
    expect(select.value).toBe('10');
    expect(h!.changes).toEqual([]);
  });

  test('a stored "confidence" grouping shows as "None"', () => {
    open('Rhyme Engine', (p) => ((p.rhyme as { displayMode: string }).displayMode = 'confidence'));
    const select = h!.row('Group Results By').querySelector('select')!;
    expect(select.selectedOptions[0]!.textContent).toBe('None');
    expect(optionLabels(select)).toEqual(['Type', 'Syllables', 'None']);
  });

  test('a word goal of 10000 beyond the slider shows 10000 words and stays until the slider moves', () => {
    open('Writing Goals', (p) => (p.goals.dailyWordCountGoal = 10000));
    const row = h!.row('Daily Word Count Goal');
    expect(row.querySelector('.setting-slider-value')!.textContent).toBe('10000 words');
    expect(h!.store.getSnapshot().goals.dailyWordCountGoal).toBe(10000);
    setValue(row.querySelector('input')!, '4950', 'input');
    expect(h!.store.getSnapshot().goals.dailyWordCountGoal).toBe(4950);
  });

  test.each([
    ['Writing Goals', 'Daily Word Count Goal', 'goals', 'dailyWordCountGoal', 0, 'Off'],
    ['Writing Goals', 'Weekly Word Count Goal', 'goals', 'weeklyWordCountGoal', 0, 'Disabled'],
    ['Versions', 'Max versions per song', 'versions', 'maxVersionsPerSong', 0, 'Unlimited'],
    ['Versions', 'Min. character change', 'versions', 'minCharDiffForVersion', 25, '25 chars'],
    ['Metronome', 'Default Volume', 'metronome', 'defaultVolume', 0.8, '80%'],
    ['Metronome', 'BPM Scroll Sensitivity', 'metronome', 'bpmScrollSensitivity', 1, '1.0×'],
    ['Notifications', 'Duration', 'notifications', 'notificationDurationMs', 4000, '4.0s'],
    ['Skins', 'Letter Spacing', 'appearance', 'letterSpacing', 30, '+30'],
    ['Skins', 'Letter Spacing', 'appearance', 'letterSpacing', -10, '-10'],
    ['Skins', 'Line Height', 'appearance', 'lineHeight', 1.7, '1.70'],
  ] as const)('%s: "%s" at %s.%s = %d reads %j', (page, label, section, key, value, text) => {
    open(page, (p) => ((p[section] as unknown as Record<string, number>)[key] = value));
    expect(h!.row(label).querySelector('.setting-slider-value')!.textContent).toBe(text);
  });
});

describe('the caret contrast readout', () => {
  test.each([
    [1, '1.0 : 1', true],
    [2.96, '3.0 : 1', false],
    [2.94, '2.9 : 1', true],
    [4.5, '4.5 : 1', false],
    [Number.NaN, '—', false],
  ])('a ratio of %d reads %j, low %s', (ratio, text, low) => {
    const readout = caretContrastReadout(ratio);
    expect(readout.text).toBe(text);
    expect(readout.low).toBe(low);
    expect(readout.description).toBe(
      low
        ? 'Below WCAG 3:1 — the caret may be difficult to see.'
        : 'Contrast ratio of the effective caret colour against the editor background.',
    );
  });

  test('a custom caret in the background colour reads "1.0 : 1", low, with the warning', () => {
    open('Editor', (p) => {
      p.editor.cursorColorMode = 'custom';
      p.editor.cursorColor = '#123456';
      p.appearance.backgroundColor = '#123456';
    });
    const row = h!.row('Caret Contrast');
    const value = row.querySelector('.setting-contrast-value')!;
    expect(value.textContent).toBe('1.0 : 1');
    expect(value.classList.contains('low')).toBe(true);
    expect(row.querySelector('.setting-row-desc')!.textContent).toBe(
      'Below WCAG 3:1 — the caret may be difficult to see.',
    );
    // The default automatic caret shows well.
    setValue(h!.row('Cursor Colour').querySelector('select')!, 'auto');
    expect(value.classList.contains('low')).toBe(false);
  });
});

test('the keyboard page lists the desktop groups: the navigation group with its two arrow rows only', () => {
  open('Keyboard Shortcuts');
  expect(h!.q('.settings-static-note')!.textContent).toBe(KEYBOARD_REFERENCE_NOTE);
  const headers = h!.all('.settings-section-header').map((el) => el.textContent);
  expect(headers).toEqual([
    'Keyboard Reference',
    'Dialogs and Settings',
    'Moving around',
    'In the lyrics editor',
    'When a suggestion popover is open',
    'Rhyme Dictionary',
  ]);
  const navigation = keyboardReferenceFor('desktop').find((group) => group.id === 'navigation')!;
  expect(navigation.bindings.map((b) => b.keys)).toEqual(['← / →', '← / →']);
  expect(keyboardReferenceFor('mobile')).toEqual([]);
  const rhyme = keyboardReferenceFor('desktop').find((group) => group.id === 'rhyme')!;
  expect(rhyme.bindings.map((b) => b.keys)).toEqual(['↑', '↓', 'Enter', 'c', 'b', '→', 'Esc', '/']);
  expect(h!.row('Copy the focused word').querySelector('.setting-info-value')!.textContent).toBe('c');
});
