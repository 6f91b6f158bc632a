// Folder paths as the folder picker builds them: names joined by "/", relative to the top of the drive.

export const TOP_LEVEL_DELETE = 'Refusing to delete the top-level folder.';

/** Listings that keep announcing more pages are read this far and no further. */
export const MAX_LISTING_PAGES = 50;

export function pathNames(path: string | undefined): string[] {
  return (path ?? '').split('/').filter((name) => name !== '');
}

/** True when the path, with "." and ".." taken as a file system takes them, names the top of the drive. */
export function isTopLevel(path: string): boolean {
  let depth = 0;
  for (const name of pathNames(path)) {
    if (name === '.') continue;
    depth = name === '..' ? Math.max(0, depth - 1) : depth + 1;
  }
  return depth === 0;
}

export function refuseTopLevel(path: string): void {
  if (isTopLevel(path)) throw new Error(TOP_LEVEL_DELETE);
}
