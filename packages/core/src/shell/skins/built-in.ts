// The ten skins that ship with the interface, in gallery order. Each is the default look with a few fields changed.
import { defaultSection, type AppearancePreferences, type Skin } from '../../prefs';

export const DEFAULT_SKIN_ID = 'vibe-coding';
export const SKIN_SCHEMA_VERSION = 1;

interface BuiltInEntry {
  id: string;
  name: string;
  description: string;
  tags: string[];
  date: string;
  overrides: Partial<AppearancePreferences>;
}

const ENTRIES: readonly BuiltInEntry[] = [
  {
    id: 'vibe-coding',
    name: 'Vibe Coding',
    description: 'Deep purple creative workspace — the original Versari look',
    tags: ['dark', 'vibrant', 'creative'],
    date: '2026-04-07',
    overrides: {},
  },
  {
    id: 'modern',
    name: 'Modern',
    description: 'Clean slate grays with indigo accents — polished and professional',
    tags: ['dark', 'clean', 'professional'],
    date: '2026-04-07',
    overrides: {
      accentColor: '#5D60EA',
      backgroundColor: '#111827',
      gradientStartColor: '#111827',
      gradientEndColor: '#1F2937',
      editorFontSize: 15,
      shadowIntensity: 'medium',
    },
  },
  {
    id: 'hip-cool',
    name: 'Hip/Cool',
    description: 'True black with hot pink — bold, expressive, high contrast',
    tags: ['dark', 'bold', 'expressive'],
    date: '2026-04-07',
    overrides: {
      accentColor: '#F472B6',
      backgroundColor: '#0D0D0D',
      gradientStartColor: '#0D0D0D',
      gradientEndColor: '#1A0A2E',
      letterSpacing: 20,
      borderRadiusStyle: 'pill',
      glassEffects: false,
    },
  },
  {
    id: 'formal',
    name: 'Formal',
    description: 'Warm cream with antique gold — like writing on fine stationery',
    tags: ['light', 'elegant', 'serif'],
    date: '2026-04-07',
    overrides: {
      theme: 'light',
      accentColor: '#7C6A4F',
      backgroundColor: '#FAF9F6',
      gradientStartColor: '#FAF9F6',
      gradientEndColor: '#F0EDE6',
      editorFontFamily: 'serif',
      editorFontSize: 17,
      lineHeight: 1.8,
      borderRadiusStyle: 'sharp',
      shadowIntensity: 'none',
      glassEffects: false,
    },
  },
  {
    id: 'retro-terminal',
    name: 'Retro Terminal',
    description: 'Phosphor green on black — CRT nostalgia with monospace typography',
    tags: ['dark', 'retro', 'monospace'],
    date: '2026-04-07',
    overrides: {
      accentColor: '#00FF41',
      backgroundColor: '#0A0A0A',
      gradientStartColor: '#0A0A0A',
      gradientEndColor: '#0A1A0A',
      editorFontFamily: 'mono',
      editorFontSize: 15,
      lineHeight: 1.5,
      letterSpacing: 10,
      borderRadiusStyle: 'sharp',
      shadowIntensity: 'none',
      glassEffects: false,
      scrollbarThickness: 6,
    },
  },
  {
    id: 'midnight-tide',
    name: 'Midnight Tide',
    description: 'Deep ocean blue with sea-glass teal — calm, late-night focus',
    tags: ['dark', 'calm', 'focus'],
    date: '2026-07-12',
    overrides: {
      accentColor: '#2DD4BF',
      backgroundColor: '#08131E',
      gradientStartColor: '#08131E',
      gradientEndColor: '#0E2436',
    },
  },
  {
    id: 'golden-hour',
    name: 'Golden Hour',
    description: 'Warm ember brown with amber glow — a cozy analog studio',
    tags: ['dark', 'warm', 'cozy'],
    date: '2026-07-12',
    overrides: {
      accentColor: '#F5A524',
      backgroundColor: '#1A1108',
      gradientStartColor: '#1A1108',
      gradientEndColor: '#2A1C10',
      editorFontFamily: 'humanist',
      shadowIntensity: 'medium',
    },
  },
  {
    id: 'synthwave',
    name: 'Synthwave',
    description: 'Indigo-to-violet dusk with electric cyan — retrowave nights',
    tags: ['dark', 'neon', 'retro'],
    date: '2026-07-12',
    overrides: {
      accentColor: '#00E5FF',
      backgroundVariant: 'gradient',
      backgroundColor: '#170B36',
      gradientStartColor: '#150936',
      gradientEndColor: '#4A1259',
      gradientAngle: 160,
      borderRadiusStyle: 'pill',
      letterSpacing: 10,
    },
  },
  {
    id: 'crimson-noir',
    name: 'Crimson Noir',
    description: 'Near-black wine with rose red — moody and cinematic',
    tags: ['dark', 'bold', 'cinematic'],
    date: '2026-07-12',
    overrides: {
      accentColor: '#F43F5E',
      backgroundColor: '#160B10',
      gradientStartColor: '#160B10',
      gradientEndColor: '#2A1220',
      borderRadiusStyle: 'sharp',
      shadowIntensity: 'strong',
      glassEffects: false,
    },
  },
  {
    id: 'daybreak',
    name: 'Daybreak',
    description: 'Cool paper white with royal blue — crisp modern light',
    tags: ['light', 'clean', 'minimal'],
    date: '2026-07-12',
    overrides: {
      theme: 'light',
      accentColor: '#2563EB',
      backgroundColor: '#F7F9FC',
      gradientStartColor: '#F7F9FC',
      gradientEndColor: '#E9EEF4',
      editorFontFamily: 'humanist',
    },
  },
];

function deepFreezeSkin(skin: Skin): Readonly<Skin> {
  Object.freeze(skin.tags);
  Object.freeze(skin.values);
  return Object.freeze(skin);
}

/** Field order is the file format's: a built-in skin is exported exactly as listed here. */
export const BUILT_IN_SKINS: readonly Readonly<Skin>[] = Object.freeze(
  ENTRIES.map(({ id, name, description, tags, date, overrides }) => {
    const at = `${date}T00:00:00.000Z`;
    return deepFreezeSkin({
      id,
      name,
      description,
      author: 'Versari',
      tags: [...tags],
      version: 1,
      schemaVersion: SKIN_SCHEMA_VERSION,
      builtIn: true,
      createdAt: at,
      updatedAt: at,
      values: { ...defaultSection('appearance'), ...overrides },
    });
  }),
);

export const DEFAULT_SKIN: Readonly<Skin> = BUILT_IN_SKINS[0]!;

export function builtInSkin(id: string): Readonly<Skin> | undefined {
  return BUILT_IN_SKINS.find((skin) => skin.id === id);
}
