// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';

import type { ProjectCover } from '../../projects/cover';
import { render, type Rendered } from '../toasts/renderForTest';
import { NewSongTemplateMenu } from './NewSongTemplateMenu';
import { ProjectScopePicker, type ScopeProject } from './ProjectScopePicker';
import { Sidebar, type SidebarProps } from './Sidebar';
import { SongsHome, type SongsHomeProps } from './SongsHome';
import type { SongCardSong } from './SongPill';

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const $ = (selector: string) => view!.container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...view!.container.querySelectorAll<HTMLElement>(selector)];
const texts = (selector: string) => $$(selector).map((el) => el.textContent);
const click = (el: Element | null) => act(() => (el as HTMLElement).click());

const cover = (glyph: string): ProjectCover => ({
  kind: 'gradient',
  gradientFrom: '#9d4edd',
  gradientTo: '#5a189a',
  angle: 135,
  glyph,
});
const demos: ScopeProject = { id: 'p-demos', name: 'Demos', cover: cover('🎸') };
const album: ScopeProject = { id: 'p-album', name: 'Album', cover: cover('💿') };

const song = (over: Partial<SongCardSong> = {}): SongCardSong => ({
  id: 's1',
  title: 'River Song',
  lyrics: 'by the water\nwe sang\nall night',
  updatedAt: '2026-03-05T12:00:00.000Z',
  ...over,
});

describe('Sidebar', () => {
  const props = (over: Partial<SidebarProps> = {}): SidebarProps => ({
    activeTab: 'songs',
    onTabChange: vi.fn(),
    onGoToYourSongs: vi.fn(),
    ...over,
  });

  test('lists only the views it is given, in order, and marks the active one', () => {
    const onTabChange = vi.fn();
    view = render(
      <Sidebar {...props({ activeTab: 'rhyme', onTabChange, shownViews: ['timestamps', 'rhyme'] })} />,
    );
    expect($('.sidebar-header h1')?.textContent).toBe('Versari');
    expect($('.sidebar-header svg')?.getAttribute('aria-hidden')).toBe('true');
    expect(texts('.sidebar-nav .nav-label')).toEqual(['Your Songs', 'Rhyme Dictionary', 'Timestamps']);
    expect(texts('.sidebar-nav .nav-item.active')).toEqual(['Rhyme Dictionary']);
    click($$('.sidebar-nav .nav-item')[2]!);
    expect(onTabChange).toHaveBeenCalledWith('timestamps');
  });

  test('"Your Songs" always shows and goes home; without registered views nothing else does', () => {
    const onGoToYourSongs = vi.fn();
    const onTabChange = vi.fn();
    view = render(<Sidebar {...props({ onGoToYourSongs, onTabChange })} />);
    expect(texts('.nav-label')).toEqual(['Your Songs']);
    expect($('.nav-item')?.className).toBe('nav-item active');
    expect($('.nav-icon')).not.toBeNull();
    click($('.nav-item'));
    expect(onGoToYourSongs.mock.calls).toEqual([[]]);
    expect(onTabChange).not.toHaveBeenCalled();
  });

  test('footer items show only with their action, never active', () => {
    const onImportFile = vi.fn();
    const onOpenHelp = vi.fn();
    const onOpenSettings = vi.fn();
    view = render(<Sidebar {...props({ onImportFile, onOpenHelp, onOpenSettings })} />);
    expect(texts('.sidebar-footer .nav-label')).toEqual(['Import File', 'Help', 'Settings']);
    expect($$('.sidebar-footer .active')).toEqual([]);
    $$('.sidebar-footer .nav-item').forEach((item) => click(item));
    // Called without arguments: no click event reaches the frame's actions.
    expect([onImportFile, onOpenHelp, onOpenSettings].map((f) => f.mock.calls)).toEqual([[[]], [[]], [[]]]);
    view.rerender(<Sidebar {...props({ onOpenSettings })} />);
    expect(texts('.sidebar-footer .nav-label')).toEqual(['Settings']);
  });
});

describe('SongsHome', () => {
  const props = (over: Partial<SongsHomeProps> = {}): SongsHomeProps => ({
    songs: [song()],
    isLoading: false,
    projects: [],
    projectScope: 'all',
    onProjectScopeChange: vi.fn(),
    hasUnfiledSongs: false,
    onOpenSong: vi.fn(),
    onNewSong: vi.fn(),
    onNewSongWithTemplate: vi.fn(),
    defaultTemplate: 'blank',
    onDeleteSong: vi.fn(),
    trashCount: 0,
    showTrash: true,
    isTrashError: false,
    onOpenTrash: vi.fn(),
    ...over,
  });

  test.each([
    { trashCount: 0, isTrashError: false, label: 'Recently Deleted, 0 items', count: null },
    { trashCount: 1, isTrashError: false, label: 'Recently Deleted, 1 item', count: '1' },
    { trashCount: 12, isTrashError: false, label: 'Recently Deleted, 12 items', count: '12' },
    { trashCount: 0, isTrashError: true, label: 'Recently Deleted', count: null },
  ])(
    'trash button for $trashCount, error $isTrashError: "$label"',
    ({ trashCount, isTrashError, label, count }) => {
      view = render(<SongsHome {...props({ trashCount, isTrashError })} />);
      const trash = $('[data-testid="songs.trash.open"]');
      expect(trash?.getAttribute('aria-label')).toBe(label);
      expect(trash?.querySelector('.ysp-trash-count')?.textContent ?? null).toBe(count);
    },
  );

  test('header actions in order; trash and import only when offered', () => {
    const onImportSong = vi.fn();
    const onOpenTrash = vi.fn();
    const onNewSong = vi.fn();
    view = render(<SongsHome {...props({ onImportSong, onOpenTrash, onNewSong })} />);
    expect($('.ysp-title')?.textContent).toBe('Your Songs');
    expect($$('.ysp-actions > *').map((el) => el.className)).toEqual([
      'ysp-trash-btn',
      'ysp-import-btn',
      'ysp-new-btn',
      'new-song-template-wrap',
    ]);
    expect(texts('.ysp-actions > button')).toEqual(['', ' Import Song', ' New Song']);
    click($('.ysp-trash-btn'));
    click($('.ysp-import-btn'));
    click($('.ysp-header .ysp-new-btn'));
    // Called without arguments: an import without a target project, a song from the default template.
    expect([onOpenTrash, onImportSong, onNewSong].map((f) => f.mock.calls)).toEqual([[[]], [[]], [[]]]);

    view.rerender(<SongsHome {...props({ showTrash: false })} />);
    expect($$('.ysp-actions > *').map((el) => el.className)).toEqual([
      'ysp-new-btn',
      'new-song-template-wrap',
    ]);
  });

  test('loading: a busy grid with a hidden text and six placeholders', () => {
    view = render(<SongsHome {...props({ isLoading: true, projectScope: 'p-demos' })} />);
    const grid = $('.ysp-grid');
    expect(grid?.getAttribute('role')).toBe('status');
    expect(grid?.getAttribute('aria-busy')).toBe('true');
    expect($('.ysp-sr-only')?.textContent).toBe('Loading your songs…');
    expect($$('.ysp-skeleton-card[aria-hidden="true"]')).toHaveLength(6);
    expect($('.ysp-empty')).toBeNull();
  });

  test('no songs at all: the first-song invitation creates a song', () => {
    const onNewSong = vi.fn();
    view = render(<SongsHome {...props({ songs: [], onNewSong })} />);
    expect($('.ysp-empty-headline')?.textContent).toBe('Write your first lyric');
    expect($('.ysp-empty-body')?.textContent).toBe('Songs you create or import will show up here.');
    click($('.ysp-empty .ysp-new-btn'));
    expect($('.ysp-empty .ysp-new-btn')?.textContent).toBe(' Create your first song');
    expect(onNewSong).toHaveBeenCalledOnce();
  });

  test('the scope of a deleted project: "No songs here.", "Show all songs", and the picker reads "All songs"', () => {
    const onProjectScopeChange = vi.fn();
    view = render(
      <SongsHome
        {...props({ songs: [], projects: [demos], projectScope: 'p-gone', onProjectScopeChange })}
      />,
    );
    expect($('.ysp-empty-body')?.textContent).toBe('No songs here.');
    expect($('.ysp-empty-headline')).toBeNull();
    expect($('.scope-label')?.textContent).toBe('All songs');
    expect($('.scope-trigger .cover-art')).toBeNull();
    click($('.ysp-clear-filter'));
    expect($('.ysp-clear-filter')?.textContent).toBe('Show all songs');
    expect(onProjectScopeChange).toHaveBeenCalledWith('all');
  });

  test('a song the service could not take is marked with the reason; the others are not', () => {
    const songs = [song({ id: 'big', title: 'Big' }), song({ id: 'ok', title: 'Fine' })];
    const reasons: Record<string, string> = { big: 'too large for the service' };
    view = render(<SongsHome {...props({ songs, sendProblem: (id) => reasons[id] })} />);
    const marks = $$('[data-testid="songs.sidebar.item"]').map(
      (card) => card.querySelector('.song-pill-unsent')?.getAttribute('title') ?? null,
    );
    expect(marks).toEqual(['Could not be sent: too large for the service', null]);
    expect($('.song-pill-unsent')?.textContent).toBe(' Not sent');
  });

  test('the scope row shows only with projects', () => {
    view = render(<SongsHome {...props()} />);
    expect($('.ysp-scope-row')).toBeNull();
    view.rerender(<SongsHome {...props({ projects: [demos] })} />);
    expect($('.ysp-scope-row .scope-wrap')).not.toBeNull();
  });

  test('cards in the given order; a card opens its song, its delete button only deletes', () => {
    const onOpenSong = vi.fn();
    const onDeleteSong = vi.fn();
    const songs = [
      song({ id: 'b', title: 'Second', genre: 'Folk' }),
      song({ id: 'a', title: '', lyrics: '\n   \n\n' }),
    ];
    view = render(<SongsHome {...props({ songs, onOpenSong, onDeleteSong })} />);
    const cards = $$('.ysp-grid > [data-testid="songs.sidebar.item"]');
    expect(cards.map((c) => c.querySelector('.song-pill-title')?.textContent)).toEqual([
      'Second',
      'Untitled',
    ]);

    const [first, untitled] = cards as [HTMLElement, HTMLElement];
    expect(first.querySelector('.song-pill-title')?.getAttribute('title')).toBe('Second');
    expect(first.querySelector('.song-pill-delete')?.getAttribute('aria-label')).toBe('Delete Second');
    expect(first.querySelector('.song-pill-preview')?.textContent).toBe('by the water\nwe sang');
    expect(first.querySelector('.song-pill-date')?.textContent).not.toBe('');
    expect(first.querySelector('.song-pill-genre')?.textContent).toBe('Folk');

    expect(untitled.querySelector('.song-pill-title')?.getAttribute('title')).toBe('Untitled');
    expect(untitled.querySelector('.song-pill-delete')?.getAttribute('aria-label')).toBe('Delete song');
    expect(untitled.querySelector('.song-pill-delete')?.getAttribute('title')).toBe('Delete song');
    expect(untitled.querySelector('.song-pill-preview')?.textContent).toBe('No lyrics yet…');
    expect(untitled.querySelector('.song-pill-genre')).toBeNull();

    click(untitled.querySelector('.song-pill-delete'));
    expect(onDeleteSong).toHaveBeenCalledWith('a');
    expect(onOpenSong).not.toHaveBeenCalled();

    click(first.querySelector('.song-pill-title'));
    click(first.querySelector('.song-pill-footer'));
    expect(onOpenSong.mock.calls).toEqual([['b'], ['b']]);
  });
});

describe('ProjectScopePicker', () => {
  function picker(scope: string, hasUnfiled: boolean, onChange = vi.fn()) {
    return (
      <ProjectScopePicker
        projects={[demos, album]}
        scope={scope}
        onChange={onChange}
        hasUnfiled={hasUnfiled}
      />
    );
  }
  const options = () =>
    $$('[role="option"]').map((o) => ({
      label: o.querySelector('.scope-option-label')?.textContent,
      selected: o.getAttribute('aria-selected'),
      swatch: o.querySelector('.cover-art') ? 'cover' : o.querySelector('.scope-dot') ? 'dot' : 'none',
      check: o.querySelector('.lucide-check') !== null,
    }));

  test.each([
    { scope: 'all', label: 'All songs', cover: false },
    { scope: 'unfiled', label: 'Unfiled', cover: false },
    { scope: 'p-album', label: 'Album', cover: true },
    { scope: 'p-gone', label: 'All songs', cover: false },
  ])('label for scope $scope: $label', ({ scope, label, cover }) => {
    view = render(picker(scope, true));
    expect($('.scope-label')?.textContent).toBe(label);
    expect($('.scope-trigger .cover-art') !== null).toBe(cover);
  });

  test('options in order with swatches; "Unfiled" only when there are unfiled songs', () => {
    view = render(picker('p-demos', true));
    const trigger = $('.scope-trigger')!;
    expect(trigger.getAttribute('aria-haspopup')).toBe('listbox');
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    expect($('[role="listbox"]')).toBeNull();
    click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect($('.scope-popover')?.getAttribute('role')).toBe('listbox');
    expect(options()).toEqual([
      { label: 'All songs', selected: 'false', swatch: 'dot', check: false },
      { label: 'Demos', selected: 'true', swatch: 'cover', check: true },
      { label: 'Album', selected: 'false', swatch: 'cover', check: false },
      { label: 'Unfiled', selected: 'false', swatch: 'dot', check: false },
    ]);
    expect($('.scope-option-active .scope-option-label')?.textContent).toBe('Demos');

    view.rerender(picker('p-demos', false));
    expect(options().map((o) => o.label)).toEqual(['All songs', 'Demos', 'Album']);
  });

  test('a project without a readable cover gets the plain dot', () => {
    const plain: ScopeProject = { id: 'p-plain', name: 'Plain', cover: null };
    view = render(
      <ProjectScopePicker projects={[plain]} scope="p-plain" onChange={vi.fn()} hasUnfiled={false} />,
    );
    expect($('.scope-label')?.textContent).toBe('Plain');
    expect($('.scope-trigger .cover-art')).toBeNull();
    click($('.scope-trigger'));
    expect(options()[1]).toEqual({ label: 'Plain', selected: 'true', swatch: 'dot', check: true });
  });

  test.each([
    { option: 0, scope: 'all' },
    { option: 2, scope: 'p-album' },
    { option: 3, scope: 'unfiled' },
  ])('choosing option $option reports $scope and closes', ({ option, scope }) => {
    const onChange = vi.fn();
    view = render(picker('p-demos', true, onChange));
    click($('.scope-trigger'));
    click($$('[role="option"]')[option]!);
    expect(onChange).toHaveBeenCalledWith(scope);
    expect($('.scope-popover')).toBeNull();
  });

  test('the overlay closes without a choice; Escape closes and returns the focus', () => {
    const onChange = vi.fn();
    view = render(picker('all', false, onChange));
    click($('.scope-trigger'));
    expect($('.scope-overlay')?.getAttribute('aria-hidden')).toBe('true');
    click($('.scope-overlay'));
    expect($('.scope-popover')).toBeNull();

    click($('.scope-trigger'));
    $$('[role="option"]')[1]!.focus();
    act(() => {
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect($('.scope-popover')).toBeNull();
    expect(document.activeElement).toBe($('.scope-trigger'));
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('NewSongTemplateMenu', () => {
  const press = (target: EventTarget) =>
    act(() => {
      target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });

  test('lists the templates in order with a check on the default; choosing one closes and reports it', () => {
    const onSelect = vi.fn();
    view = render(<NewSongTemplateMenu defaultTemplate="haiku" onSelect={onSelect} />);
    const trigger = $('.new-song-template-trigger')!;
    expect(trigger.getAttribute('aria-label')).toBe('Choose a starting template');
    expect(trigger.getAttribute('aria-haspopup')).toBe('menu');
    click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect($('[role="menu"]')?.getAttribute('aria-label')).toBe('Starting template');
    expect(texts('[role="menuitem"] .new-song-template-menu-item-label')).toEqual([
      'Blank',
      'Verse / Chorus',
      'Haiku',
      'Sonnet',
    ]);
    expect(
      $$('[role="menuitem"]').map((item) => item.querySelector('.new-song-template-check') !== null),
    ).toEqual([false, false, true, false]);
    click($$('[role="menuitem"]')[1]!);
    expect(onSelect).toHaveBeenCalledWith('verse-chorus');
    expect($('[role="menu"]')).toBeNull();
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
  });

  test('a press outside closes it, a press inside does not; Escape closes and returns the focus', () => {
    const onSelect = vi.fn();
    view = render(<NewSongTemplateMenu defaultTemplate="blank" onSelect={onSelect} />);
    click($('.new-song-template-trigger'));
    press($('[role="menuitem"]')!);
    expect($('[role="menu"]')).not.toBeNull();
    press(document.body);
    expect($('[role="menu"]')).toBeNull();

    click($('.new-song-template-trigger'));
    const item = $$('[role="menuitem"]')[3]!;
    item.focus();
    act(() => {
      item.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect($('[role="menu"]')).toBeNull();
    expect(document.activeElement).toBe($('.new-song-template-trigger'));
    expect(onSelect).not.toHaveBeenCalled();
  });

  test('the trigger toggles the menu', () => {
    view = render(<NewSongTemplateMenu defaultTemplate="blank" onSelect={vi.fn()} />);
    click($('.new-song-template-trigger'));
    click($('.new-song-template-trigger'));
    expect($('[role="menu"]')).toBeNull();
  });
});
