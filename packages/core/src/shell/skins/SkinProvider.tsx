// The skin store: the shipped and the user's skins, and the operations of the Skins page. It keeps nothing of its
// own: the active id and the custom skins live in the preferences and follow them.
import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  type ReactNode,
} from 'react';

import { saveTextFile } from '../../api/bridges';
import {
  tameAppearance,
  usePreferences,
  type AppearancePreferences,
  type Preferences,
  type Skin,
} from '../../prefs';
import { BUILT_IN_SKINS, DEFAULT_SKIN, SKIN_SCHEMA_VERSION, builtInSkin } from './built-in';
import { skinExportName, SKIN_FILE_FILTER } from './file-name';
import { newSkinId, parseSkinFile } from './parse-skin-file';

export type ImportSkinResult = { ok: true; skinId: string } | { ok: false; error?: string };
/** A cancelled save dialog is no failure. */
export type ExportSkinResult = { ok: true } | { ok: false; error: string };

export interface SkinContextValue {
  activeSkin: Readonly<Skin>;
  /**
   * Whether the look is still the active skin's. Any appearance setting changed after applying it makes a look
   * of its own, which no skin stands for until one is applied or saved and applied.
   */
  activeSkinShown: boolean;
  allSkins: readonly Readonly<Skin>[];
  applySkin(id: string): void;
  saveSkin(name: string, tags?: string[]): Skin;
  duplicateSkin(id: string, name: string): Skin | undefined;
  deleteSkin(id: string): void;
  exportSkin(id: string): Promise<ExportSkinResult>;
  importSkin(file: Blob): Promise<ImportSkinResult>;
}

const SkinContext = createContext<SkinContextValue | null>(null);

const text = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

/**
 * A stored custom skin as the store shows it. Stored entries come from other devices and imported settings
 * files, so a missing or mistyped field takes its default rather than failing a render, and a look the settings
 * could not produce takes the default look; the stored list itself is left as it is.
 */
function storedSkin(entry: Record<string, unknown>, index: number): Skin {
  return {
    id: text(entry.id, `stored-skin-${index}`),
    name: text(entry.name, ''),
    description: text(entry.description, ''),
    author: text(entry.author, ''),
    tags: Array.isArray(entry.tags) ? entry.tags.filter((tag): tag is string => typeof tag === 'string') : [],
    version: typeof entry.version === 'number' ? entry.version : 1,
    schemaVersion: SKIN_SCHEMA_VERSION,
    builtIn: false,
    createdAt: text(entry.createdAt, ''),
    updatedAt: text(entry.updatedAt, ''),
    values: tameAppearance(entry.values),
  };
}

/** Equal looks; colours match whatever the case of their hex digits, as the colour pickers write either. */
export function sameLook(a: Readonly<AppearancePreferences>, b: Readonly<AppearancePreferences>): boolean {
  return (Object.keys(a) as (keyof AppearancePreferences)[]).every((key) => {
    const x = a[key];
    const y = b[key];
    if (typeof x === 'string' && typeof y === 'string' && x.startsWith('#') && y.startsWith('#'))
      return x.toLowerCase() === y.toLowerCase();
    return x === y;
  });
}

export interface SkinProviderProps {
  children?: ReactNode;
  /** Clock and ids of new skins; the real ones unless a test gives others. */
  now?: () => Date;
  newId?: () => string;
}

const realNow = () => new Date();

export function SkinProvider({ children, now = realNow, newId = newSkinId }: SkinProviderProps) {
  const { preferences, updateSection } = usePreferences();
  const { activeSkinId, customSkins: storedSkins } = preferences.skins;

  const customSkins = useMemo(
    () => storedSkins.map((entry, index) => storedSkin(entry as unknown as Record<string, unknown>, index)),
    [storedSkins],
  );
  const allSkins = useMemo(() => [...BUILT_IN_SKINS, ...customSkins], [customSkins]);
  const activeSkin = useMemo(
    () => builtInSkin(activeSkinId) ?? customSkins.find((skin) => skin.id === activeSkinId) ?? DEFAULT_SKIN,
    [activeSkinId, customSkins],
  );
  const activeSkinShown = sameLook(preferences.appearance, activeSkin.values);

  // Operations that finish after an await (an import) append to the list as it is then, not as it was.
  const latest = useRef<Preferences>(preferences);
  useLayoutEffect(() => {
    latest.current = preferences;
  });

  const find = useCallback(
    (id: string) => builtInSkin(id) ?? customSkins.find((skin) => skin.id === id),
    [customSkins],
  );
  const append = useCallback(
    (skin: Skin) => {
      updateSection('skins', { customSkins: [...latest.current.skins.customSkins, skin] });
      latest.current = {
        ...latest.current,
        skins: { ...latest.current.skins, customSkins: [...latest.current.skins.customSkins, skin] },
      };
    },
    [updateSection],
  );
  const applyValues = useCallback(
    (skin: Readonly<Skin>) => {
      updateSection('appearance', { ...skin.values });
      updateSection('skins', { activeSkinId: skin.id });
    },
    [updateSection],
  );

  const value = useMemo<SkinContextValue>(
    () => ({
      activeSkin,
      activeSkinShown,
      allSkins,
      applySkin: (id) => {
        const skin = find(id);
        if (skin) applyValues(skin);
      },
      saveSkin: (name, tags = []) => {
        const at = now().toISOString();
        const skin: Skin = {
          id: newId(),
          name,
          description: '',
          author: '',
          tags: [...tags],
          version: 1,
          schemaVersion: SKIN_SCHEMA_VERSION,
          builtIn: false,
          createdAt: at,
          updatedAt: at,
          values: { ...latest.current.appearance },
        };
        append(skin);
        return skin;
      },
      duplicateSkin: (id, name) => {
        const source = find(id);
        if (!source) return undefined;
        const at = now().toISOString();
        const copy: Skin = {
          ...source,
          id: newId(),
          name,
          tags: [...source.tags],
          builtIn: false,
          createdAt: at,
          updatedAt: at,
          values: { ...source.values },
        };
        append(copy);
        return copy;
      },
      deleteSkin: (id) => {
        const stored = latest.current.skins.customSkins;
        const kept = stored.filter((skin) => (skin as { id?: unknown }).id !== id);
        if (kept.length === stored.length) return;
        updateSection('skins', { customSkins: kept });
        if (latest.current.skins.activeSkinId === id) applyValues(DEFAULT_SKIN);
      },
      exportSkin: async (id) => {
        const skin = find(id);
        if (!skin) return { ok: true };
        try {
          await saveTextFile({
            data: JSON.stringify(skin, null, 2),
            suggestedName: skinExportName(skin.name),
            filter: SKIN_FILE_FILTER,
          });
          return { ok: true };
        } catch (error) {
          console.error('Failed to export skin', error);
          return { ok: false, error: error instanceof Error ? error.message : String(error) };
        }
      },
      importSkin: async (file) => {
        let contents: string;
        try {
          contents = await file.text();
        } catch {
          return { ok: false };
        }
        const parsed = parseSkinFile(contents, { newId, now });
        if (!parsed.ok) return parsed;
        append(parsed.skin);
        return { ok: true, skinId: parsed.skin.id };
      },
    }),
    [activeSkin, activeSkinShown, allSkins, find, append, applyValues, updateSection, now, newId],
  );

  return <SkinContext.Provider value={value}>{children}</SkinContext.Provider>;
}

export function useSkin(): SkinContextValue {
  const value = useContext(SkinContext);
  if (!value) throw new Error('useSkin must be used within a SkinProvider');
  return value;
}
