// How long an item has been in Recently Deleted, and how long it stays.

const DAY_MS = 86_400_000;

const time = (value: Date | string | number): number =>
  value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value);

export function trashAgeLabel(
  deletedAt: Date | string | number,
  purgesAt: Date | string | number | null,
  now: number = Date.now(),
): string {
  const daysAgo = Math.max(0, Math.floor((now - time(deletedAt)) / DAY_MS));
  const daysLeft = purgesAt === null ? null : Math.max(0, Math.ceil((time(purgesAt) - now) / DAY_MS));
  if (!Number.isFinite(daysAgo) || (daysLeft !== null && !Number.isFinite(daysLeft)))
    return 'In Recently Deleted';
  const first =
    daysAgo === 0 ? 'Deleted today' : daysAgo === 1 ? 'Deleted yesterday' : `Deleted ${daysAgo} days ago`;
  if (daysLeft === null) return first;
  const left =
    daysLeft === 0 ? 'gone soon' : daysLeft === 1 ? 'gone within a day' : `gone in ${daysLeft} days`;
  return `${first} · ${left}`;
}
