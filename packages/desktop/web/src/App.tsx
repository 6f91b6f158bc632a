// The frame of one signed-in account: it owns what is open, runs the account's background work, the start-up,
// save and delete flows, and guards every way of leaving unsaved lyrics.
import { ArrowLeft } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

import { procedureResults, trpc } from '@versari/core/api/index.ts';
import { usePurgeRecordingsOnClose } from '@versari/core/audio/use-purge-recordings-on-close.ts';
import { useUnsavedTakeCount } from '@versari/core/audio/unsaved-takes.ts';
import {
  Editor,
  TITLE_INPUT_ID,
  applyImportedText,
  type EditorSong,
  type InsertAtCursor,
  type RegisteredSave,
  type SetLyrics,
} from '@versari/core/editor/Editor.tsx';
import { NewSongDialog } from '@versari/core/editor/NewSongDialog.tsx';
import {
  isSongTemplateId,
  songTemplateLyrics,
  type SongTemplateId,
} from '@versari/core/editor/song-templates.ts';
import { drawableCover } from '@versari/core/projects/cover.ts';
import {
  PreferencesProvider,
  usePreferencesStore,
  type PreferenceSection,
  type Preferences,
} from '@versari/core/prefs/index.ts';
import {
  ConfirmDialog,
  UnsavedChangesDialog,
  useUnsavedChangesGuard,
} from '@versari/core/shell/dialogs/index.ts';
import {
  NO_SONG,
  deleteConfirmation,
  deleteSubject,
  draftSong,
  filterSongsByScope,
  guardSongTitle,
  storedEditorSong,
  withProjectIds,
  type RightPanelTabId,
} from '@versari/core/shell/frame/index.ts';
import { recordSongCreated } from '@versari/core/shell/frame/index.ts';
import { GoalsWidget, getGoalsTracker } from '@versari/core/shell/goals/index.ts';
import {
  EmailVerifyBanner,
  Sidebar,
  SongsHome,
  useBannerPlacement,
  type ProjectScope,
} from '@versari/core/shell/nav/index.ts';
import { useIdleSignout } from '@versari/core/shell/session/index.ts';
import { ToastHost, notify } from '@versari/core/shell/toasts/index.ts';
import { NEW_SONG_JOURNAL_ID, createDraftJournalStore, type Song } from '@versari/core/storage/index.ts';
import { useAccountSignOut } from '@versari/core/sync/AccountSyncGate.tsx';
import { setSignOutSaveHandler } from '@versari/core/sync/sign-out.ts';
import {
  usePreferencesSync,
  useSongSync,
  type CreatedSong,
  type SongTransportDeps,
} from '@versari/core/sync/index.ts';
import { useAutoBackup } from '@versari/core/sync/useAutoBackup.ts';
import { useTrashSweep } from '@versari/core/sync/useTrashSweep.ts';
import type { LexiloomTab } from '@versari/core/words/lexiloom/tabs.ts';
import type { WordPick } from '@versari/core/words/use-word-lookup.ts';

import { TitleBar } from './chrome/TitleBar';
import { frameSlots, shownViews, type FrameSlots, type OptionalView } from './frame/frame-slots';
import { RightPanel, shownTabs } from './frame/RightPanel';
import { SongArrival } from './frame/SongArrival';
import { ThemedContainer } from './frame/ThemedContainer';
import { useClipTranscription } from './frame/use-clip-transcription';
import { useSaveHandler } from './frame/use-save-handler';
import { useSongFile } from './frame/use-song-file';
import { useRememberLastSong, useStartUp } from './frame/use-start-up';
import { useSpellCheckLanguage } from './spell-check';
import { useUnfinishedImports } from '@versari/core/io/import-journal/useUnfinishedImports.ts';
import { useUnsavedTakesQuestion } from './frame/unsaved-takes-question';
import { useWindowCloseGuard } from './frame/use-window-close-guard';
import './frame/frame.css';

export interface AppProps {
  accountId: string;
  /** The registered views and panels; the page's own unless a test gives others. */
  slots?: FrameSlots;
  /** How songs reach the service; the page's own client unless a test gives another. */
  songSyncDeps?: Partial<SongTransportDeps>;
}

// The service's answers when they have the shape the page reads, else nothing (as while loading).
function serviceSongList(data: unknown) {
  const result = procedureResults['song.list'].safeParse(data);
  return result.success ? result.data : [];
}
function serviceProjectList(data: unknown) {
  const result = procedureResults['project.list'].safeParse(data);
  return result.success ? result.data : [];
}
/** The trash's count, or null when the answer cannot be read (shown as a failed answer). */
function serviceTrashCount(data: unknown): number | null {
  if (data === undefined) return 0;
  const result = procedureResults['trash.list'].safeParse(data);
  return result.success ? result.data.count : null;
}

/** How long a close waits, after the local save, for what waits to reach the service. */
const CLOSE_PUSH_BUDGET_MS = 2000;

type FrameView = 'songs' | OptionalView;

export function App({ accountId, slots = frameSlots, songSyncDeps }: AppProps) {
  const { signOut, wipeAndSignOut } = useAccountSignOut();
  const songSync = useSongSync(songSyncDeps);
  const importBundle = trpc.project.importBundle.useMutation();
  const trpcUtils = trpc.useUtils();
  useUnfinishedImports(accountId, {
    importBundle: async (input) => {
      const answer = await importBundle.mutateAsync(input);
      await trpcUtils.project.invalidate();
      return answer;
    },
    pullSongs: songSync.pullSongs,
    createSong: songSync.createSong,
    localSongState: songSync.localSongState,
  });
  const serviceSongs = trpc.song.list.useQuery();
  const projectList = trpc.project.list.useQuery();
  const store = usePreferencesStore();
  const { preferences, updateSection } = store;
  const handleTranscribeAudio = useClipTranscription(preferences.recording);
  const flushPreferences = usePreferencesSync(accountId);
  const trash = trpc.trash.list.useQuery();
  const banner = useBannerPlacement();
  useTrashSweep();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsAt, setSettingsAt] = useState<'sync' | null>(null);
  const autoBackup = useAutoBackup(true, accountId, {
    openSyncSettings: () => {
      setSettingsAt('sync');
      setSettingsOpen(true);
    },
  });
  const purgeRecordingsOnClose = usePurgeRecordingsOnClose(preferences.recording.keepRecordingsAfterSession);
  const general = preferences.general;
  useSpellCheckLanguage(general.spellCheckLanguage, general.spellCheck);

  const [view, setView] = useState<FrameView>('songs');
  const [trashOpen, setTrashOpen] = useState(false);
  /** The trash closed through its own button: the focus goes back to the button that opened it. */
  const returnFocusFromTrash = useRef(false);
  const [projectScope, setProjectScope] = useState<ProjectScope>('all');
  const [openSongId, setOpenSongId] = useState<string | null>(null);
  const [draft, setDraft] = useState(false);
  const [draftLyrics, setDraftLyrics] = useState('');
  const [saving, setSaving] = useState(false);
  const [rightTab, setRightTab] = useState<RightPanelTabId>('lexiloom');
  const [lexiloomSearch, setLexiloomSearch] = useState('');
  const [lexiloomTab, setLexiloomTab] = useState<LexiloomTab>('rhymes');
  const [importOpen, setImportOpen] = useState(false);
  const [pendingDelete, setPendingDelete] = useState<{ id: string; title: string } | null>(null);
  const [newSongProject, setNewSongProject] = useState<string | null>(null);
  const [openProject, setOpenProject] = useState<string | null>(null);
  /** The project the open song was opened from: the editor's back button returns there. */
  const [returnProject, setReturnProject] = useState<string | null>(null);
  const [editorDirty, setEditorDirty] = useState(false);
  const [titleBlank, setTitleBlank] = useState(false);
  const [goalsRefresh, setGoalsRefresh] = useState(0);
  /** A song just created, shown until the local list holds it. */
  const [created, setCreated] = useState<CreatedSong | null>(null);
  /** The open song's last version, kept when it left the local list while the editor had changes. */
  const [kept, setKept] = useState<EditorSong | null>(null);
  const [vanishSettledFor, setVanishSettledFor] = useState<string | null>(null);
  /** Moved on to drop the editor's edits the user let go before a restore: the editor then starts afresh. */
  const [editorEpoch, setEditorEpoch] = useState(0);

  const journal = useMemo(() => createDraftJournalStore(accountId), [accountId]);
  const insertRef = useRef<InsertAtCursor | null>(null);
  const setLyricsRef = useRef<SetLyrics | null>(null);
  const saveRef = useRef<RegisteredSave | null>(null);

  const songs = useMemo(
    () => withProjectIds(songSync.songs, serviceSongList(serviceSongs.data)),
    [songSync.songs, serviceSongs.data],
  );
  const projects = useMemo(
    () =>
      serviceProjectList(projectList.data).map(({ id, name, cover }) => ({
        id,
        name,
        cover: drawableCover(cover, id),
      })),
    [projectList.data],
  );

  // The editor's song: the draft, the open song as stored, or what stays of it after it left the list.
  const listed: Song | undefined = openSongId ? songSync.getSong(openSongId) : undefined;
  const [lastSeen, setLastSeen] = useState<Song | null>(null);
  if (listed && listed !== lastSeen) setLastSeen(listed);
  const vanished = openSongId !== null && !listed && lastSeen?.id === openSongId;
  if (vanished && vanishSettledFor !== openSongId) {
    // Decided in the render that first misses the song, so the editor never sees an empty song in between.
    setVanishSettledFor(openSongId);
    setKept(editorDirty ? storedEditorSong(lastSeen) : null);
  }
  if (created && listed?.id === created.id) setCreated(null);
  let editorSong: EditorSong | null = null;
  if (draft) editorSong = draftSong(draftLyrics);
  else if (listed) editorSong = storedEditorSong(listed);
  else if (openSongId && created?.id === openSongId) editorSong = storedEditorSong(created);
  else if (openSongId && kept?.id === openSongId) editorSong = kept;
  else if (openSongId) editorSong = NO_SONG;
  // Not on this device yet: no editor until it is, or what is typed would be saved nowhere.
  const arriving = editorSong === NO_SONG;
  const hasEditorSong = editorSong !== null && !arriving;

  const guard = useUnsavedChangesGuard({
    isDirty: editorDirty,
    titleBlank,
    songTitle: guardSongTitle(draft, listed ?? kept ?? undefined),
    autoSaveEnabled: general.autoSave,
    confirmBeforeDiscard: general.confirmBeforeDiscard,
    doSave: async () => {
      await saveRef.current?.();
    },
  });
  const { guardAction } = guard;

  // The idle sign-out and a session end skip the guard; a dirty, titled editor still saves first.
  const signOutSave = useRef({ editorDirty, titleBlank });
  useLayoutEffect(() => {
    signOutSave.current = { editorDirty, titleBlank };
  });
  useEffect(() => {
    setSignOutSaveHandler(async () => {
      const { editorDirty: dirty, titleBlank: blank } = signOutSave.current;
      if (dirty && !blank) await saveRef.current?.();
    });
    return () => setSignOutSaveHandler(null);
  }, []);
  const plainSignOut = useCallback(() => void signOut(), [signOut]);
  useIdleSignout(preferences.privacy.sessionTimeoutMinutes, plainSignOut);

  // A restore replaces the stored lyrics: unsaved edits are saved or let go first, and an editor still holding
  // edits it was told to drop starts afresh from the store, or it would keep them over the restored lyrics.
  const guardRestore = (action: () => Promise<void>) => {
    const dirtyBefore = signOutSave.current.editorDirty;
    const songId = openSongId;
    return guardAction(async () => {
      if (dirtyBefore && songId !== null) {
        journal.remove(songId);
        setEditorEpoch((n) => n + 1);
      }
      await action();
    });
  };

  const { pushWithin } = songSync;
  const pushBeforeClose = useCallback(
    async () => void (await Promise.all([pushWithin(CLOSE_PUSH_BUDGET_MS), purgeRecordingsOnClose()])),
    [pushWithin, purgeRecordingsOnClose],
  );
  const unsavedTakes = useUnsavedTakeCount();
  const takesQuestion = useUnsavedTakesQuestion();
  useWindowCloseGuard(
    {
      dirty: editorDirty,
      titleBlank,
      autoSave: general.autoSave,
      confirmBeforeDiscard: general.confirmBeforeDiscard,
      unsavedTakes,
      confirmLosingTakes: takesQuestion.ask,
    },
    guardAction,
    pushBeforeClose,
  );

  const openSong = useCallback((id: string) => {
    setOpenSongId(id);
    setDraft(false);
    setReturnProject(null);
    setTrashOpen(false);
  }, []);
  const startDraft = useCallback(
    (template?: SongTemplateId) => {
      setView('songs');
      setOpenSongId(null);
      setDraftLyrics(songTemplateLyrics(template ?? general.defaultNewSongTemplate));
      setDraft(true);
      setReturnProject(null);
      setTrashOpen(false);
    },
    [general.defaultNewSongTemplate],
  );
  const closeSong = useCallback(() => {
    setOpenSongId(null);
    setDraft(false);
  }, []);

  useStartUp(
    accountId,
    general,
    { isLoading: songSync.isLoading, list: songSync.songs, pull: songSync.pullSongs },
    { startDraft: () => startDraft(), openSong },
    journal,
  );
  useRememberLastSong(accountId, openSongId);

  useEffect(() => {
    if (!returnFocusFromTrash.current || trashOpen) return;
    returnFocusFromTrash.current = false;
    const testId = view === 'projects' ? 'projects.trash.open' : 'songs.trash.open';
    document.querySelector<HTMLElement>(`[data-testid="${testId}"]`)?.focus();
  }, [trashOpen, view]);

  const onSave = useSaveHandler({
    accountId,
    preferences,
    isDraft: draft,
    draftLyrics,
    keptSong: kept,
    songs: songSync.songs,
    createSong: songSync.createSong,
    updateSong: songSync.updateSong,
    noteSongSaved: autoBackup.noteSongSaved,
    onCreated: (song) => {
      setCreated(song);
      setKept(null);
      setOpenSongId(song.id);
      setDraft(false);
    },
    setSaving,
    onWordsRecorded: () => setGoalsRefresh((n) => n + 1),
  });

  // Guarded; the service decides by the synchronised preference whether the song goes to the trash.
  const deleteSong = (id: string) =>
    guardAction(async () => {
      if (id === openSongId) closeSong();
      await songSync.deleteMutation.mutateAsync({ id }).catch(() => undefined);
    });
  const requestDelete = (id: string) => {
    if (!general.confirmBeforeDelete) {
      void deleteSong(id);
      return;
    }
    setPendingDelete({ id, title: deleteSubject(songSync.getSong(id)?.title) });
  };
  const confirmDelete = () => {
    const target = pendingDelete;
    setPendingDelete(null);
    if (target) void deleteSong(target.id);
  };

  const songFile = useSongFile({
    preferences,
    isDraft: draft,
    storedSong: (id) => songSync.getSong(id),
    guardAction,
    createSong: songSync.createSong,
    openCreated: (song, projectId) => {
      setCreated(song);
      setView('songs');
      openSong(song.id);
      setReturnProject(projectId);
    },
    removeImportedRecordingsIfPurged: songSync.removeImportedRecordingsIfPurged,
    accountId,
    noteSongCreated: () => {
      const milestone = recordSongCreated(
        getGoalsTracker(accountId),
        preferences.notifications,
        songSync.songs.length,
      );
      if (milestone) notify('info', milestone);
    },
  });

  const createInProject = ({ title, template }: { title: string; template: SongTemplateId }) => {
    const projectId = newSongProject;
    if (projectId === null) return;
    songSync
      .createSong({ title, lyrics: songTemplateLyrics(template), projectId })
      .then((song) => {
        setCreated(song);
        setView('songs');
        openSong(song.id);
        setReturnProject(projectId);
        setNewSongProject(null);
      })
      // The dialog shows the create mutation's error.
      .catch(() => undefined);
  };

  // The service decides by this preference whether a delete goes to the trash: it must know at once.
  const updatePreferencesSection = async <S extends PreferenceSection>(
    section: S,
    patch: Partial<Preferences[S]>,
  ): Promise<void> => {
    updateSection(section, patch);
    if (section === 'general' && 'trashEnabled' in patch) await flushPreferences();
  };

  const backProject = projects.find((project) => project.id === returnProject) ?? null;
  const goBack = () =>
    void guardAction(() => {
      closeSong();
      if (backProject) {
        setView('projects');
        setOpenProject(backProject.id);
      } else setView('songs');
    });
  const openFromProject = (id: string) =>
    void guardAction(() => {
      const from = openProject;
      setView('songs');
      openSong(id);
      setReturnProject(from);
    });
  const createSongInProject = (projectId: string) => {
    songSync.createMutation.reset();
    setNewSongProject(projectId);
  };
  const viewSongs = songSync.songs.map(({ id, title, metronomeSettings }) => ({
    id,
    title,
    metronomeSettings,
  }));
  const localSongAccess = {
    accountId,
    pullSongs: songSync.pullSongs,
    flushSongChanges: songSync.flushOutbox,
    pendingSong: (id: string) => (songSync.isSyncPending(id) ? songSync.getSong(id) : undefined),
  };
  const ProjectsView = slots.projects;
  const SongProjectsPicker = slots.songProjectsPicker;
  // Record and AI insert as dictation does; the word tools insert the word as it stands.
  const insertFromPanel = (text: string, mode?: string) =>
    insertRef.current?.(
      text,
      mode ?? (rightTab === 'record' || rightTab === 'ai' ? 'transcript' : undefined),
    );
  const selectWord = (pick: WordPick) => {
    if (hasEditorSong) insertRef.current?.(pick.word);
  };
  const readTrashCount = serviceTrashCount(trash.data);
  const trashCount = readTrashCount ?? 0;
  const trashFailed = trash.isError || readTrashCount === null;
  const showTrash = slots.trash !== undefined && (general.trashEnabled || trashCount > 0 || trashFailed);
  const views = shownViews(slots);
  const TrashView = slots.trash;
  const ImportDialog = slots.importDialog;
  const SettingsView = slots.settings;
  const ActiveView = view === 'songs' || view === 'projects' ? undefined : slots.views[view];
  const defaultTemplate: SongTemplateId = isSongTemplateId(general.defaultNewSongTemplate)
    ? general.defaultNewSongTemplate
    : 'blank';
  const withPanel = shownTabs(slots).length > 0;
  const confirmation = pendingDelete ? deleteConfirmation(pendingDelete.title, general.trashEnabled) : null;

  const Help = slots.help;
  const frame = (
    <PreferencesProvider value={{ preferences, updateSection, flushPending: flushPreferences }}>
      <ThemedContainer appearance={preferences.appearance} lang={general.language}>
        <TitleBar />
        <Sidebar
          activeTab={view}
          shownViews={views}
          onTabChange={(next) =>
            void guardAction(() => {
              setView(next);
              setTrashOpen(false);
            })
          }
          onGoToYourSongs={() =>
            void guardAction(() => {
              setView('songs');
              closeSong();
              setTrashOpen(false);
            })
          }
          onOpenSettings={
            SettingsView
              ? () => {
                  setSettingsAt(null);
                  setSettingsOpen(true);
                }
              : undefined
          }
          onImportFile={ImportDialog && hasEditorSong ? () => setImportOpen(true) : undefined}
        />
        <main className="main-content">
          {!banner.viewReady ? null : (
            <EmailVerifyBanner accountId={accountId} placement={banner.placement} />
          )}
          {!banner.viewReady ? null : trashOpen && TrashView ? (
            <TrashView
              pullSongs={songSync.pullSongs}
              onClose={() => {
                setTrashOpen(false);
                returnFocusFromTrash.current = true;
              }}
            />
          ) : view === 'songs' && arriving && openSongId !== null ? (
            <div className="editor-layout editor-layout--single">
              <div className="editor-column">
                <div className="editor-back-row">
                  <button type="button" className="editor-back" onClick={goBack}>
                    <ArrowLeft size={16} aria-hidden="true" /> {backProject ? backProject.name : 'Your Songs'}
                  </button>
                </div>
                <SongArrival key={openSongId} songId={openSongId} pullSongs={songSync.pullSongs} />
              </div>
            </div>
          ) : view === 'songs' && editorSong ? (
            <div className={withPanel ? 'editor-layout' : 'editor-layout editor-layout--single'}>
              <div className="editor-column">
                <div className="editor-back-row">
                  <button type="button" className="editor-back" onClick={goBack}>
                    <ArrowLeft size={16} aria-hidden="true" /> {backProject ? backProject.name : 'Your Songs'}
                  </button>
                </div>
                {SongProjectsPicker && !draft && openSongId !== null && (
                  <SongProjectsPicker
                    songId={openSongId}
                    memberProjectIds={songs.find((song) => song.id === openSongId)?.projectIds ?? []}
                  />
                )}
                <Editor
                  key={editorEpoch}
                  song={editorSong}
                  onSave={onSave}
                  isSaving={saving}
                  isDraft={draft}
                  isSyncPending={songSync.isSyncPending(editorSong.id)}
                  onRegisterInsert={(insert) => (insertRef.current = insert)}
                  onRegisterSetLyrics={(setLyrics) => (setLyricsRef.current = setLyrics)}
                  onRegisterSave={(save) => (saveRef.current = save)}
                  onImport={ImportDialog ? () => setImportOpen(true) : undefined}
                  onExport={songFile.exportSong}
                  onDirtyChange={setEditorDirty}
                  onTitleBlankChange={setTitleBlank}
                  journal={journal}
                />
              </div>
              <RightPanel
                slots={slots}
                selected={rightTab}
                onSelect={setRightTab}
                panelProps={{
                  songId: draft ? null : openSongId,
                  currentLyrics: listed?.lyrics ?? '',
                  songMetadata:
                    !draft && listed
                      ? { title: listed.title, genre: listed.genre, key: listed.key, bpm: listed.bpm }
                      : {},
                  onInsertText: hasEditorSong ? insertFromPanel : undefined,
                  onVersionRestored: songSync.reconcile,
                  guardAction: guardRestore,
                  flushSongChanges: songSync.flushOutbox,
                  lexiloomSearch,
                  onLexiloomSearchChange: setLexiloomSearch,
                  lexiloomTab,
                  onLexiloomTabChange: setLexiloomTab,
                  onSelectWord: selectWord,
                  onTranscribeAudio: handleTranscribeAudio,
                }}
              />
            </div>
          ) : view === 'songs' ? (
            <SongsHome
              songs={filterSongsByScope(songs, projectScope)}
              isLoading={songSync.isLoading}
              projects={projects}
              projectScope={projectScope}
              onProjectScopeChange={setProjectScope}
              hasUnfiledSongs={filterSongsByScope(songs, 'unfiled').length > 0}
              onOpenSong={(id) => void guardAction(() => openSong(id))}
              onNewSong={() => void guardAction(() => startDraft())}
              onNewSongWithTemplate={(template) =>
                void guardAction(() => startDraft(isSongTemplateId(template) ? template : undefined))
              }
              defaultTemplate={defaultTemplate}
              onDeleteSong={requestDelete}
              onImportSong={() => songFile.chooseSongFileToImport(null)}
              sendProblem={songSync.sendProblem}
              trashCount={trashCount}
              showTrash={showTrash}
              isTrashError={trashFailed}
              onOpenTrash={() => setTrashOpen(true)}
            />
          ) : view === 'projects' && ProjectsView ? (
            <ProjectsView
              allSongs={songSync.songs.map(({ id, title }) => ({ id, title }))}
              openId={openProject}
              onOpenIdChange={setOpenProject}
              onOpenSong={openFromProject}
              onCreateSongInProject={createSongInProject}
              onImportSongInProject={(projectId) => songFile.chooseSongFileToImport(projectId)}
              localSongs={localSongAccess}
              trashCount={trashCount}
              showTrash={showTrash}
              isTrashError={trashFailed}
              onOpenTrash={() => setTrashOpen(true)}
            />
          ) : ActiveView ? (
            <ActiveView
              accountId={accountId}
              openSongId={openSongId}
              songs={viewSongs}
              onOpenSong={(id) => void guardAction(() => openSong(id))}
              onNavigateToSongs={() => setView('songs')}
              onTranscribeAudio={handleTranscribeAudio}
            />
          ) : null}
        </main>
        {SettingsView && (
          <SettingsView
            open={settingsOpen}
            openAt={settingsAt}
            accountId={accountId}
            preferences={preferences}
            onClose={() => setSettingsOpen(false)}
            onUpdateSection={updatePreferencesSection}
            onReset={store.reset}
            onResetSection={store.resetSection}
            onExportJson={store.exportJson}
            onImportJson={store.importJson}
            onAccountDeleted={() => void wipeAndSignOut()}
            onLogout={() => {
              setSettingsOpen(false);
              void guardAction(() => signOut());
            }}
          />
        )}
        {Help && <Help.Dialog />}
        {ImportDialog && (
          <ImportDialog
            open={importOpen}
            onClose={() => setImportOpen(false)}
            onImport={(text, mode) => applyImportedText(setLyricsRef.current, text, mode)}
          />
        )}
        {songFile.dialogs}
        {newSongProject !== null && (
          <NewSongDialog
            defaultTemplate={defaultTemplate}
            isCreating={songSync.createMutation.isPending}
            error={songSync.createMutation.error?.message ?? null}
            onCreate={createInProject}
            onCancel={() => setNewSongProject(null)}
          />
        )}
        {confirmation && (
          <ConfirmDialog
            title={confirmation.title}
            message={confirmation.message}
            confirmLabel={confirmation.confirmLabel}
            danger
            confirming={songSync.deleteMutation.isPending}
            onConfirm={confirmDelete}
            onCancel={() => setPendingDelete(null)}
          />
        )}
        <UnsavedChangesDialog
          open={guard.state.isDialogOpen}
          reason={guard.state.reason}
          songTitle={guard.state.pendingTitle}
          saveError={guard.state.saveError}
          titleInputId={TITLE_INPUT_ID}
          isSaving={saving}
          onSave={() => void guard.state.saveAndProceed()}
          onDiscard={() => {
            // The user let these edits go: they must not come back at the next open.
            const discarded = draft ? NEW_SONG_JOURNAL_ID : openSongId;
            if (discarded !== null) journal.remove(discarded);
            guard.state.discardAndProceed();
          }}
          onCancel={guard.state.cancel}
        />
        {takesQuestion.dialog}
        <ToastHost
          accountId={accountId}
          notificationPrefs={preferences.notifications}
          goalsPrefs={preferences.goals}
        />
        <GoalsWidget accountId={accountId} goalsPrefs={preferences.goals} refreshKey={goalsRefresh} />
      </ThemedContainer>
    </PreferencesProvider>
  );
  // The context goes around the whole frame; the dialog sits inside the themed container, like the others.
  return Help ? <Help.Provider>{frame}</Help.Provider> : frame;
}
