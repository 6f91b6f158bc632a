// The name offered when a skin is saved to a file.

const RESERVED = /[/\\?%*:|"<>]/g;

/** The skin's name made safe as a file name ("Retro Terminal" -> "Retro_Terminal"), "skin" when nothing is left. */
export function skinFileName(name: string): string {
  const safe = name
    .replace(RESERVED, '_')
    .replace(/\s+/g, '_')
    .replace(/_{2,}/g, '_')
    .replace(/^_/, '')
    .replace(/_$/, '');
  return safe === '' ? 'skin' : safe;
}

export const SKIN_FILE_EXTENSION = 'skn';
export const SKIN_FILE_FILTER = { name: 'Versari Skin', extensions: [SKIN_FILE_EXTENSION] };

export function skinExportName(name: string): string {
  return `${skinFileName(name)}.${SKIN_FILE_EXTENSION}`;
}
