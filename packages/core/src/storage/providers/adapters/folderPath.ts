// Folder paths as the folder picker builds them: names joined by "/", relative to the top of the drive.

export const TOP_LEVEL_DELETE = 'Refusing to delete the top-level folder.';

/** Listings that keep announcing more pages are read this far and no further. */
export const MAX_LISTING_PAGES = 50;

/**
 * The names of a path, with "." and ".." taken as a file system takes them (never above the top): a URL parser
 * would resolve them in a Graph call, and a name lookup would not, so every provider gets the resolved names.
 */
export function pathNames(path: string | undefined): string[] {
  const names: string[] = [];
  for (const name of (path ?? '').split('/')) {
    if (name === '..') names.pop();
    else if (name !== '' && name !== '.') names.push(name);
  }
  return names;
}

/** True when the path names the top of the drive. */
export function isTopLevel(path: string): boolean {
  return pathNames(path).length === 0;
}

export function refuseTopLevel(path: string): void {
  if (isTopLevel(path)) throw new Error(TOP_LEVEL_DELETE);
}
