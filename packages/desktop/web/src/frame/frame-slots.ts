// Views, panels and dialogs the frame shows only once they are registered here. An empty slot renders nothing:
// its navigation entry, tab or button is hidden.
import type { ComponentType, ReactNode } from 'react';

import type { PreferenceSection, Preferences, PreferencesImportResult } from '@versari/core/prefs/index.ts';
import type { ImportMode } from '@versari/core/editor/editor-text.ts';
import type { RightPanelTabId } from '@versari/core/shell/frame/index.ts';
import type { SettingsCategoryId } from '@versari/core/shell/settings/categories.ts';
import type { PullSongs } from '@versari/core/sync/useSongSync.ts';
import type { LexiloomTab } from '@versari/core/words/lexiloom/tabs.ts';
import type { WordPick } from '@versari/core/words/use-word-lookup.ts';
import { SettingsModal } from '@versari/core/shell/settings/index.ts';
import { ProjectsView, type ProjectsViewProps } from '@versari/core/projects/ProjectsView.tsx';
import {
  SongProjectsPicker,
  type SongProjectsPickerProps,
} from '@versari/core/projects/SongProjectsPicker.tsx';
import { RecentlyDeletedPanel } from '@versari/core/projects/trash/RecentlyDeletedPanel.tsx';
import { TimestampsView } from '@versari/core/certificates/TimestampsView.tsx';
import { ImportDialog } from '@versari/core/io/import/ImportDialog.tsx';

import { AiPanelSlot } from './ai-slot';
import { helpCentreSlot } from './help-slot';
import { RecordPanelSlot, RecorderViewSlot } from './recorder-slots';
import { VersionsPanelSlot } from './versions-slots';
import { BankPanelSlot, LexiloomPanelSlot, RhymeViewSlot } from './word-slots';

export type OptionalView = 'projects' | 'rhyme' | 'recorder' | 'timestamps';

/** A local song as the views see it. */
export interface ViewSlotSong {
  id: string;
  title: string;
  metronomeSettings?: Record<string, unknown> | null;
}

/** Resolves to the clip's text, "" when it held no speech, null on failure or without a model. */
export type TranscribeAudio = (blob: Blob) => Promise<string | null>;

/** What every optional view is handed; each reads the fields it needs. */
export interface ViewSlotProps {
  accountId: string;
  openSongId: string | null;
  songs: ViewSlotSong[];
  onOpenSong(id: string): void;
  onNavigateToSongs(): void;
  onTranscribeAudio?: TranscribeAudio;
}

export interface PanelSlotProps {
  songId: string | null;
  currentLyrics: string;
  /**
   * Inserts at the editor's caret in the mode given, else the tab's own (dictation's spacing and case for Record
   * and AI, plain for the word tools); absent while no song is in the editor.
   */
  onInsertText?: (text: string, mode?: string) => void;
  /** The open song's title, genre, key and bpm; empty for the new song and while none is open. */
  songMetadata?: { title?: string; genre?: string | null; key?: string | null; bpm?: number | null };
  onTranscribeAudio?: TranscribeAudio;
  /** Brings a version the service restored into the local song store. */
  onVersionRestored?: () => Promise<void>;
  /** Runs the action once the editor's unsaved edits are saved or let go; never when the user cancels. */
  guardAction?: (action: () => Promise<void>) => Promise<void>;
  /** Resolves once the song's queued changes reached the service; rejects when they could not be sent. */
  flushSongChanges?: () => Promise<void>;
  /** The Lexiloom tab's search text and inner tab: the frame keeps them across tab, song and view changes. */
  lexiloomSearch: string;
  onLexiloomSearchChange(text: string): void;
  lexiloomTab: LexiloomTab;
  onLexiloomTabChange(tab: LexiloomTab): void;
  /** A word tool's pick, put in at the caret as it stands; dropped while no song is in the editor. */
  onSelectWord(pick: WordPick): void;
}

export interface SettingsSlotProps {
  open: boolean;
  accountId: string;
  preferences: Preferences;
  onClose(): void;
  /** Resolves once a change the service must know at once has been pushed. */
  onUpdateSection<S extends PreferenceSection>(section: S, patch: Partial<Preferences[S]>): Promise<void>;
  onReset(): void;
  onResetSection(section: PreferenceSection): void;
  onExportJson(): string;
  onImportJson(text: string): PreferencesImportResult;
  onLogout(): void;
  onAccountDeleted(): void;
  /** The category to show when the dialog opens (a toast's way to a page); the last one otherwise. */
  openAt?: SettingsCategoryId | null;
}

export interface FrameSlots {
  views: Partial<Record<Exclude<OptionalView, 'projects'>, ComponentType<ViewSlotProps>>>;
  /** The projects view takes the frame's project navigation, beyond what every view is handed. */
  projects?: ComponentType<ProjectsViewProps>;
  /** The row of the open song's projects above the editor. */
  songProjectsPicker?: ComponentType<SongProjectsPickerProps>;
  panels: Partial<Record<RightPanelTabId, ComponentType<PanelSlotProps>>>;
  trash?: ComponentType<{ onClose(): void; pullSongs?: PullSongs }>;
  settings?: ComponentType<SettingsSlotProps>;
  importDialog?: ComponentType<{
    open: boolean;
    onClose(): void;
    onImport(text: string, mode: ImportMode): void;
  }>;
  /** The help centre: its context goes around the frame, its dialog is mounted once; the sidebar opens it. */
  help?: HelpCentreSlot;
}

export interface HelpCentreSlot {
  Provider: ComponentType<{ children: ReactNode }>;
  Dialog: ComponentType;
}

export const frameSlots: FrameSlots = {
  views: { rhyme: RhymeViewSlot, recorder: RecorderViewSlot, timestamps: TimestampsView },
  panels: {
    lexiloom: LexiloomPanelSlot,
    bank: BankPanelSlot,
    record: RecordPanelSlot,
    ai: AiPanelSlot,
    versions: VersionsPanelSlot,
  },
  projects: ProjectsView,
  songProjectsPicker: SongProjectsPicker,
  trash: RecentlyDeletedPanel,
  settings: SettingsModal,
  importDialog: ImportDialog,
  help: helpCentreSlot,
};

export const shownViews = (slots: FrameSlots): OptionalView[] =>
  (['projects', 'rhyme', 'recorder', 'timestamps'] as const).filter((view) =>
    view === 'projects' ? slots.projects !== undefined : slots.views[view] !== undefined,
  );
