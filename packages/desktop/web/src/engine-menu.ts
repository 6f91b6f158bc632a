// The web engine's own context menu (Back, Forward, Stop, Reload) belongs to a browser, not to this window: a
// reload from it would drop the page's state. The page's own menus (the editor's) open from their elements'
// handlers before the event reaches the window, so they stay.
export function suppressEngineContextMenu(target: Pick<Window, 'addEventListener' | 'removeEventListener'>) {
  const onContextMenu = (event: Event) => event.preventDefault();
  target.addEventListener('contextmenu', onContextMenu);
  return () => target.removeEventListener('contextmenu', onContextMenu);
}
