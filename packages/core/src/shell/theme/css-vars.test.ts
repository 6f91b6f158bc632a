import { describe, expect, test } from 'vitest';

import { defaultSection, type AppearancePreferences, type Preferences } from '../../prefs';
import { appCssVars, editorCssVars, resolveCursorColor } from './css-vars';
import type { ResolvedTheme } from './palette';
import { themeSwitchAttributes } from './switch-attributes';

const look = (patch: Partial<AppearancePreferences> = {}): AppearancePreferences => ({
  ...defaultSection('appearance'),
  ...patch,
});
const editorPrefs = (patch: Partial<Preferences['editor']> = {}): Preferences['editor'] => ({
  ...defaultSection('editor'),
  ...patch,
});
// Preferences may arrive with keys the tables lack (older or newer documents); they take the default entry.
const loose = (patch: Record<string, unknown>) => look(patch as Partial<AppearancePreferences>);

const APP_VARIABLES = [
  '--surface-0', '--surface-1', '--surface-2', '--surface-3', '--surface-4',
  '--app-bg', '--app-bg-secondary', '--app-bg-tertiary',
  '--text-primary', '--text-secondary', '--text-tertiary', '--text-muted', '--text-on-accent',
  '--app-text', '--app-text-muted',
  '--border-subtle', '--border-default', '--border-strong', '--app-border',
  '--focus-ring', '--focus-ring-width', '--focus-ring-offset',
  '--accent', '--accent-hover', '--accent-subtle', '--accent-light', '--accent-medium', '--accent-strong',
  '--accent-border', '--accent-text',
  '--app-accent', '--app-accent-hover', '--app-accent-muted', '--app-accent-border',
  '--input-bg', '--input-text', '--input-border', '--input-focus', '--input-scheme',
  '--overlay-backdrop', '--shadow-color', '--hover-bg', '--hover-bg-strong',
  '--warning', '--success', '--danger', '--info', '--warning-subtle', '--success-subtle', '--danger-subtle',
  '--info-subtle',
  '--app-selection-bg',
  '--ui-font-family',
  '--ui-font-size', '--sidebar-width', '--right-panel-width',
  '--ui-density-scale',
  '--radius-sm', '--radius-md', '--radius-lg', '--radius-full',
  '--shadow-soft', '--shadow-medium', '--shadow-strong',
  '--glass-backdrop-filter', '--glass-effects-on',
  '--motion-duration-factor', '--motion-speed-multiplier',
  '--motion-scale',
  '--scrollbar-display',
  '--scrollbar-thickness',
  '--ui-filter',
]; // prettier-ignore

const EDITOR_VARIABLES = [
  '--editor-font-family', '--editor-font-size', '--editor-line-height', '--editor-letter-spacing',
  '--editor-white-space', '--editor-overflow-x', '--editor-tab-size', '--editor-caret-shape',
  '--editor-caret-color', '--editor-font-ligatures', '--editor-webkit-font-smoothing',
  '--editor-moz-font-smoothing', '--editor-caret-animation', '--editor-line-highlight-bg',
  '--editor-current-line-height', '--editor-focus-dim-opacity', '--editor-rhyme-highlight-color',
]; // prettier-ignore

const SYSTEM_STACK =
  "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
const MONO_STACK = "'Monaco', 'Menlo', 'Cascadia Code', 'Fira Code', 'Courier New', monospace";

describe('appCssVars', () => {
  test.each<ResolvedTheme>(['dark', 'light'])('the 72 variables, in order (%s)', (theme) => {
    expect(Object.keys(appCssVars(look(), theme))).toEqual(APP_VARIABLES);
    expect(APP_VARIABLES).toHaveLength(72);
  });

  test('the default dark look', () => {
    const vars = appCssVars(look(), 'dark');
    expect(vars).toMatchObject({
      '--surface-0': '#0A0E27',
      '--app-bg': '#0A0E27',
      '--surface-1': '#1a1d38',
      '--app-bg-secondary': '#1a1d38',
      '--app-bg-tertiary': '#16213e',
      '--text-primary': '#ffffff',
      '--focus-ring': '#9D4EDD',
      '--focus-ring-width': '2px',
      '--focus-ring-offset': '2px',
      '--accent': '#9D4EDD',
      '--app-accent-muted': 'rgba(157, 78, 221, 0.08)',
      '--input-scheme': 'dark',
      '--success': '#38A169',
      '--info': '#63B3ED',
      '--app-selection-bg': 'rgba(157, 78, 221, 0.3)',
      '--ui-font-family': SYSTEM_STACK,
      '--ui-font-size': '14px',
      '--sidebar-width': '240px',
      '--right-panel-width': '360px',
      '--ui-density-scale': '1',
      '--radius-sm': '4px',
      '--radius-md': '8px',
      '--radius-lg': '12px',
      '--radius-full': '9999px',
      '--shadow-soft': '0 1px 3px rgba(0, 0, 0, 0.4)',
      '--shadow-medium': '0 8px 24px rgba(0, 0, 0, 0.45)',
      '--shadow-strong': '0 24px 64px rgba(0, 0, 0, 0.5)',
      '--glass-backdrop-filter': 'blur(12px) saturate(180%)',
      '--glass-effects-on': '1',
      '--motion-duration-factor': '1',
      '--motion-speed-multiplier': '1',
      '--motion-scale': '1',
      '--scrollbar-display': 'auto',
      '--scrollbar-thickness': '8px',
      '--ui-filter': 'none',
    });
    expect(vars['--app-border']).toBe(vars['--border-default']);
    expect(vars['--app-text-muted']).toBe(vars['--text-muted']);
  });

  test('a gradient background reaches --surface-0 and --app-bg', () => {
    const vars = appCssVars(look({ backgroundVariant: 'gradient' }), 'dark');
    expect(vars['--surface-0']).toBe('linear-gradient(135deg, #0A0E27, #16213E)');
    expect(vars['--app-bg']).toBe(vars['--surface-0']);
  });

  test.each([
    { patch: { motionPreference: 'full', animationSpeed: 'normal' }, scale: '1', factor: '1', speed: '1' },
    {
      patch: { motionPreference: 'reduced', animationSpeed: 'normal' },
      scale: '0.5',
      factor: '0.5',
      speed: '1',
    },
    {
      patch: { motionPreference: 'reduced', animationSpeed: 'fast' },
      scale: '0.25',
      factor: '0.5',
      speed: '0.5',
    },
    { patch: { motionPreference: 'full', animationSpeed: 'slow' }, scale: '2', factor: '1', speed: '2' },
    { patch: { motionPreference: 'none', animationSpeed: 'slow' }, scale: '0', factor: '0', speed: '2' },
    { patch: { motionPreference: 'full', animationSpeed: 'instant' }, scale: '0', factor: '1', speed: '0' },
    { patch: { motionPreference: 'wild', animationSpeed: 'ludicrous' }, scale: '1', factor: '1', speed: '1' },
  ])('motion $patch -> scale $scale', ({ patch, scale, factor, speed }) => {
    const vars = appCssVars(loose(patch), 'dark');
    expect(vars['--motion-scale']).toBe(scale);
    expect(vars['--motion-duration-factor']).toBe(factor);
    expect(vars['--motion-speed-multiplier']).toBe(speed);
  });

  test.each([
    { uiSaturation: 100, uiBrightness: 100, filter: 'none' },
    { uiSaturation: 150, uiBrightness: 100, filter: 'saturate(1.5) brightness(1)' },
    { uiSaturation: 100, uiBrightness: 99, filter: 'saturate(1) brightness(0.99)' },
    { uiSaturation: 57, uiBrightness: 133, filter: 'saturate(0.57) brightness(1.33)' },
  ])('--ui-filter at $uiSaturation / $uiBrightness', ({ filter, ...patch }) => {
    expect(appCssVars(look(patch), 'dark')['--ui-filter']).toBe(filter);
  });

  test.each([
    { style: 'sharp', radii: ['0px', '0px', '0px', '0px'] },
    { style: 'rounded', radii: ['4px', '8px', '12px', '9999px'] },
    { style: 'pill', radii: ['9999px', '14px', '20px', '9999px'] },
    { style: 'blobby', radii: ['4px', '8px', '12px', '9999px'] },
  ])('corner radii: $style', ({ style, radii }) => {
    const vars = appCssVars(loose({ borderRadiusStyle: style }), 'dark');
    expect([vars['--radius-sm'], vars['--radius-md'], vars['--radius-lg'], vars['--radius-full']]).toEqual(
      radii,
    );
  });

  test.each([
    { key: 'auto', display: 'auto' },
    { key: 'overlay', display: 'thin' },
    { key: 'always', display: 'auto' },
    { key: 'hidden', display: 'none' },
    { key: 'sideways', display: 'auto' },
  ])('scrollbar $key -> $display', ({ key, display }) => {
    expect(appCssVars(loose({ scrollbarStyle: key }), 'dark')['--scrollbar-display']).toBe(display);
  });

  test.each([
    { density: 'compact', scale: '0.85' },
    { density: 'comfortable', scale: '1' },
    { density: 'spacious', scale: '1.15' },
    { density: 'roomy', scale: '1' },
  ])('density $density -> $scale', ({ density, scale }) => {
    expect(appCssVars(loose({ uiDensity: density }), 'dark')['--ui-density-scale']).toBe(scale);
  });

  const shadowAlphas: Array<[ResolvedTheme, string, [string, string, string]]> = [
    ['dark', 'subtle', ['0.4', '0.45', '0.5']],
    ['dark', 'medium', ['0.52', '0.59', '0.65']],
    ['dark', 'strong', ['0.64', '0.72', '0.8']],
    ['light', 'subtle', ['0.12', '0.16', '0.2']],
    ['light', 'medium', ['0.16', '0.21', '0.26']],
    ['light', 'strong', ['0.19', '0.26', '0.32']],
    ['dark', 'unknown', ['0.4', '0.45', '0.5']],
  ];
  test.each(shadowAlphas)('shadows %s %s', (theme, intensity, [soft, medium, strong]) => {
    const vars = appCssVars(loose({ shadowIntensity: intensity }), theme);
    expect([vars['--shadow-soft'], vars['--shadow-medium'], vars['--shadow-strong']]).toEqual([
      `0 1px 3px rgba(0, 0, 0, ${soft})`,
      `0 8px 24px rgba(0, 0, 0, ${medium})`,
      `0 24px 64px rgba(0, 0, 0, ${strong})`,
    ]);
  });

  test('no shadows, no glass', () => {
    const vars = appCssVars(look({ shadowIntensity: 'none', glassEffects: false }), 'light');
    expect([vars['--shadow-soft'], vars['--shadow-medium'], vars['--shadow-strong']]).toEqual([
      'none',
      'none',
      'none',
    ]);
    expect([vars['--glass-backdrop-filter'], vars['--glass-effects-on']]).toEqual(['none', '0']);
  });

  test.each([
    { family: 'system', stack: SYSTEM_STACK },
    { family: 'mono', stack: MONO_STACK },
    // The interface has no serif stack: the key is taken as a family of its own.
    { family: 'serif', stack: 'serif' },
    { family: "'Inter', sans-serif", stack: "'Inter', sans-serif" },
  ])('interface font $family', ({ family, stack }) => {
    expect(appCssVars(look({ uiFontFamily: family }), 'dark')['--ui-font-family']).toBe(stack);
  });
});

describe('editorCssVars', () => {
  test('the 17 variables, in order, for the defaults', () => {
    const vars = editorCssVars(editorPrefs(), look(), 'dark');
    expect(Object.keys(vars)).toEqual(EDITOR_VARIABLES);
    expect(vars).toEqual({
      '--editor-font-family': SYSTEM_STACK,
      '--editor-font-size': '16px',
      '--editor-line-height': '1.7',
      '--editor-letter-spacing': '0em',
      '--editor-white-space': 'pre-wrap',
      '--editor-overflow-x': 'hidden',
      '--editor-tab-size': '2',
      '--editor-caret-shape': 'bar',
      '--editor-caret-color': '#FFFFFF',
      '--editor-font-ligatures': 'none',
      '--editor-webkit-font-smoothing': 'auto',
      '--editor-moz-font-smoothing': 'auto',
      '--editor-caret-animation': 'auto',
      '--editor-line-highlight-bg': 'rgba(157, 78, 221, 0.06)',
      '--editor-current-line-height': '27.2px',
      '--editor-focus-dim-opacity': '0.4',
      '--editor-rhyme-highlight-color': '#9D4EDD40',
    });
  });

  test('every switch turned the other way', () => {
    const vars = editorCssVars(
      editorPrefs({
        wordWrap: false,
        tabWidth: 8,
        cursorStyle: 'block',
        fontLigatures: true,
        subpixelRendering: false,
        cursorBlink: false,
        currentLineHighlight: false,
        focusModeOpacity: 25,
        rhymeHighlightColor: '',
      }),
      look({
        editorFontFamily: 'serif',
        editorFontSize: 20,
        lineHeight: 1.5,
        letterSpacing: 20,
        accentColor: '#38A169',
      }),
      'light',
    );
    expect(vars).toMatchObject({
      '--editor-font-family': "'Georgia', 'Cambria', 'Times New Roman', serif",
      '--editor-font-size': '20px',
      '--editor-line-height': '1.5',
      '--editor-letter-spacing': '0.02em',
      '--editor-white-space': 'pre',
      '--editor-overflow-x': 'auto',
      '--editor-tab-size': '8',
      '--editor-caret-shape': 'block',
      '--editor-font-ligatures': 'normal',
      '--editor-webkit-font-smoothing': 'antialiased',
      '--editor-moz-font-smoothing': 'grayscale',
      '--editor-caret-animation': 'manual',
      '--editor-line-highlight-bg': 'transparent',
      '--editor-current-line-height': '30px',
      '--editor-focus-dim-opacity': '0.25',
      '--editor-rhyme-highlight-color': 'rgba(56, 161, 105, 0.25)',
    });
  });

  test.each([
    { family: 'humanist', stack: "'Gill Sans', 'Gill Sans MT', 'Calibri', 'Trebuchet MS', sans-serif" },
    { family: 'mono', stack: MONO_STACK },
    { family: '"Courier Prime", monospace', stack: '"Courier Prime", monospace' },
  ])('editor font $family', ({ family, stack }) => {
    expect(
      editorCssVars(editorPrefs(), look({ editorFontFamily: family }), 'dark')['--editor-font-family'],
    ).toBe(stack);
  });

  test.each([
    { cursorStyle: 'beam', shape: 'bar' },
    { cursorStyle: 'block', shape: 'block' },
    { cursorStyle: 'underline', shape: 'underscore' },
    { cursorStyle: 'anything', shape: 'underscore' },
  ])('caret shape $cursorStyle -> $shape', ({ cursorStyle, shape }) => {
    const editor = editorPrefs({ cursorStyle: cursorStyle as Preferences['editor']['cursorStyle'] });
    expect(editorCssVars(editor, look(), 'dark')['--editor-caret-shape']).toBe(shape);
  });
});

describe('resolveCursorColor', () => {
  test.each<{ mode: string; theme: ResolvedTheme; background?: string; colour: string }>([
    { mode: 'custom', theme: 'dark', colour: '#ff8800' },
    { mode: 'accent', theme: 'dark', colour: '#9D4EDD' },
    { mode: 'auto', theme: 'dark', colour: '#FFFFFF' },
    { mode: 'auto', theme: 'light', colour: '#1A1A2E' },
    { mode: 'auto', theme: 'dark', background: '#f0e6d2', colour: '#1A1A2E' },
    { mode: 'auto', theme: 'light', background: '#202030', colour: '#FFFFFF' },
    { mode: 'sparkly', theme: 'light', colour: '#1A1A2E' },
  ])('$mode in $theme on $background', ({ mode, theme, background, colour }) => {
    const editor = editorPrefs({
      cursorColorMode: mode as Preferences['editor']['cursorColorMode'],
      cursorColor: '#ff8800',
    });
    const appearance = look(background ? { backgroundColor: background } : {});
    expect(resolveCursorColor(editor, appearance, theme)).toBe(colour);
  });
});

describe('the rhyme highlight colour', () => {
  test.each([
    { colour: '#abc', shown: '#aabbcc40' },
    { colour: '#ABCDEF', shown: '#ABCDEF40' },
  ])('$colour -> $shown, a quarter-opaque eight-digit colour', ({ colour, shown }) => {
    const vars = editorCssVars(editorPrefs({ rhymeHighlightColor: colour }), look(), 'dark');
    expect(vars['--editor-rhyme-highlight-color']).toBe(shown);
  });
});

describe('the switch attributes of the container', () => {
  test.each([
    { patch: {}, motion: 'on', glass: 'on', scrollbar: 'auto-hide' },
    { patch: { motionPreference: 'reduced' }, motion: 'on', glass: 'on', scrollbar: 'auto-hide' },
    { patch: { animationSpeed: 'fast' }, motion: 'on', glass: 'on', scrollbar: 'auto-hide' },
    { patch: { motionPreference: 'none' }, motion: 'off', glass: 'on', scrollbar: 'auto-hide' },
    { patch: { animationSpeed: 'instant' }, motion: 'off', glass: 'on', scrollbar: 'auto-hide' },
    { patch: { glassEffects: false }, motion: 'on', glass: 'off', scrollbar: 'auto-hide' },
    { patch: { scrollbarStyle: 'hidden' }, motion: 'on', glass: 'on', scrollbar: 'hidden' },
    { patch: { scrollbarStyle: 'overlay' }, motion: 'on', glass: 'on', scrollbar: 'shown' },
    { patch: { scrollbarStyle: 'always' }, motion: 'on', glass: 'on', scrollbar: 'shown' },
  ] as const)('$patch', ({ patch, motion, glass, scrollbar }) => {
    const appearance = look(patch);
    expect(themeSwitchAttributes(appCssVars(appearance, 'dark'), appearance.scrollbarStyle)).toEqual({
      'data-motion': motion,
      'data-glass': glass,
      'data-scrollbar': scrollbar,
    });
  });
});
