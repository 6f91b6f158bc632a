// The suggested name of the account's data export: the date is taken in UTC, wherever the computer is.

export function dataExportFileName(now: Date): string {
  const year = String(now.getUTCFullYear()).padStart(4, '0');
  const month = String(now.getUTCMonth() + 1).padStart(2, '0');
  const day = String(now.getUTCDate()).padStart(2, '0');
  return `versari-data-${year}-${month}-${day}.json`;
}
