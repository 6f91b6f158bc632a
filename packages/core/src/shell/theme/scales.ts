// The lookup tables behind the CSS variables. A preference holding a key a table lacks gets the default entry.

const SYSTEM_STACK =
  "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
const MONO_STACK = "'Monaco', 'Menlo', 'Cascadia Code', 'Fira Code', 'Courier New', monospace";

export const EDITOR_FONT_STACKS: Readonly<Record<string, string>> = Object.freeze({
  system: SYSTEM_STACK,
  mono: MONO_STACK,
  serif: "'Georgia', 'Cambria', 'Times New Roman', serif",
  humanist: "'Gill Sans', 'Gill Sans MT', 'Calibri', 'Trebuchet MS', sans-serif",
});

export const UI_FONT_STACKS: Readonly<Record<string, string>> = Object.freeze({
  system: SYSTEM_STACK,
  mono: MONO_STACK,
});

/** A key of the table gives its stack; anything else is taken as a CSS font family of its own. */
export function fontStack(stacks: Readonly<Record<string, string>>, family: string): string {
  return Object.hasOwn(stacks, family) ? stacks[family]! : family;
}

interface Scale<T> {
  values: Readonly<Record<string, T>>;
  fallback: string;
}

const scale = <T>(values: Record<string, T>, fallback: string): Scale<T> => ({
  values: Object.freeze(values),
  fallback,
});

export function lookup<T>(table: Scale<T>, key: string): T {
  return Object.hasOwn(table.values, key) ? table.values[key]! : table.values[table.fallback]!;
}

export const DENSITY_SCALE = scale({ compact: 0.85, comfortable: 1, spacious: 1.15 }, 'comfortable');

export interface CornerRadii {
  sm: string;
  md: string;
  lg: string;
  full: string;
}
export const CORNER_RADII = scale<CornerRadii>(
  {
    sharp: { sm: '0px', md: '0px', lg: '0px', full: '0px' },
    rounded: { sm: '4px', md: '8px', lg: '12px', full: '9999px' },
    pill: { sm: '9999px', md: '14px', lg: '20px', full: '9999px' },
  },
  'rounded',
);

export type ShadowKind = 'soft' | 'medium' | 'strong';
export const SHADOW_KINDS: readonly ShadowKind[] = ['soft', 'medium', 'strong'];
export const SHADOW_OFFSETS: Readonly<Record<ShadowKind, string>> = Object.freeze({
  soft: '0 1px 3px',
  medium: '0 8px 24px',
  strong: '0 24px 64px',
});
export const SHADOW_INTENSITY = scale({ none: 0, subtle: 1, medium: 1.3, strong: 1.6 }, 'subtle');
export const SHADOW_BASE_ALPHA: Readonly<Record<'dark' | 'light', Record<ShadowKind, number>>> =
  Object.freeze({
    dark: { soft: 0.4, medium: 0.45, strong: 0.5 },
    light: { soft: 0.12, medium: 0.16, strong: 0.2 },
  });
export const SHADOW_ALPHA_CAP = 0.85;

export const MOTION_FACTOR = scale({ full: 1, reduced: 0.5, none: 0 }, 'full');
export const SPEED_MULTIPLIER = scale({ instant: 0, fast: 0.5, normal: 1, slow: 2 }, 'normal');
export const SCROLLBAR_DISPLAY = scale(
  { auto: 'auto', overlay: 'thin', always: 'auto', hidden: 'none' },
  'auto',
);
