// Every name stored for a signed-in user carries the account id, so that accounts sharing one installation never
// see each other's data and one account's data can be found and removed as a whole.

const OAUTH_PREFIX = 'vr_oauth_';

/** The key, a colon and the account id; the id is used as it is and may itself contain colons. */
export function accountScopedKey(key: string, accountId: string): string {
  if (typeof accountId !== 'string' || accountId === '') {
    throw new TypeError('accountScopedKey: accountId must be a non-empty string');
  }
  return `${key}:${accountId}`;
}

/** The same check as `accountScopedKey`, for code that takes an account id before it forms any name. */
export function assertAccountId(accountId: string): void {
  accountScopedKey('', accountId);
}

// Unscoped names: the session keys and the few values shared by every account of the installation.
export const AUTH_SESSION_KEY = 'vr_auth';
export const REMEMBER_ME_KEY = 'vr_remember_me';
export const LEGACY_DEVICE_DATA_TAKER_KEY = 'versari_legacy_device_data_taker';
export const LICENSES_CACHE_KEY = 'versari_licenses_cache';
export const LEGACY_SYNC_DATABASE = 'versari-sync';
export const QUARANTINE_DATABASE = 'versari-sync-quarantine';
export const RECORDINGS_DATABASE = 'versari-recordings';
export const IMPORT_JOURNAL_DATABASE = 'versari-imports';
/** The import journal's database in use, once a damaged one was set aside (not account-scoped: entries name theirs). */
export const IMPORT_JOURNAL_DATABASE_KEY = 'versari_imports_database';
export const MIGRATION_LOCK = 'versari-sync-migration';

// Base names of the account-scoped values; without the suffix they are the legacy keys the adoption reads.
export const PREFERENCES_KEY = 'versari_preferences';
export const PREFERENCES_META_KEY = 'versari_preferences_meta';
export const SONG_SYNC_CURSOR_KEY = 'versari_song_sync_cursor';
/** Names the database that replaced a damaged one; absent while the first is in use. */
export const ACCOUNT_DATABASE_KEY = 'versari_sync_database';
export const LAST_SONG_ID_KEY = 'versari_last_song_id';
export const GOALS_STATS_KEY = 'versari_goals_stats';
export const DAILY_REMINDER_SHOWN_AT_KEY = 'versari_daily_reminder_shown_at';
export const WEEKLY_REPORT_SHOWN_AT_KEY = 'versari_weekly_report_shown_at';
/** Session storage. */
export const EMAIL_VERIFY_BANNER_DISMISSED_KEY = 'versari.emailVerifyBanner.dismissed';
export const LAST_AUTO_BACKUP_AT_KEY = 'versari_last_auto_backup_at';
export const AUTO_BACKUP_STARTED_AT_KEY = 'versari_auto_backup_started_at';
export const RHYME_RECENT_KEY = 'versari:rhyme:recent';
/** Followed by a colon and the song id (or "new") before the account suffix. */
export const DRAFT_JOURNAL_KEY = 'versari_draft_journal';

export const preferencesKey = (accountId: string) => accountScopedKey(PREFERENCES_KEY, accountId);
export const preferencesMetaKey = (accountId: string) => accountScopedKey(PREFERENCES_META_KEY, accountId);
export const songSyncCursorKey = (accountId: string) => accountScopedKey(SONG_SYNC_CURSOR_KEY, accountId);
export const accountDatabaseKey = (accountId: string) => accountScopedKey(ACCOUNT_DATABASE_KEY, accountId);
export const lastSongIdKey = (accountId: string) => accountScopedKey(LAST_SONG_ID_KEY, accountId);
export const goalsStatsKey = (accountId: string) => accountScopedKey(GOALS_STATS_KEY, accountId);
export const dailyReminderShownAtKey = (accountId: string) =>
  accountScopedKey(DAILY_REMINDER_SHOWN_AT_KEY, accountId);
export const weeklyReportShownAtKey = (accountId: string) =>
  accountScopedKey(WEEKLY_REPORT_SHOWN_AT_KEY, accountId);
export const emailVerifyBannerDismissedKey = (accountId: string) =>
  accountScopedKey(EMAIL_VERIFY_BANNER_DISMISSED_KEY, accountId);
export const lastAutoBackupAtKey = (accountId: string) =>
  accountScopedKey(LAST_AUTO_BACKUP_AT_KEY, accountId);
export const autoBackupStartedAtKey = (accountId: string) =>
  accountScopedKey(AUTO_BACKUP_STARTED_AT_KEY, accountId);
export const rhymeRecentKey = (accountId: string) => accountScopedKey(RHYME_RECENT_KEY, accountId);
export const draftJournalKey = (songId: string, accountId: string) =>
  accountScopedKey(`${DRAFT_JOURNAL_KEY}:${songId}`, accountId);
/** The account's IndexedDB database, and the Web Lock held while it is open. */
export const accountDatabaseName = (accountId: string) => accountScopedKey(LEGACY_SYNC_DATABASE, accountId);

export function oauthTokenKey(provider: string, accountId: string): string {
  return accountScopedKey(OAUTH_PREFIX + provider, accountId);
}

/**
 * undefined: not an OAuth token name; null: a legacy token name without an account; otherwise the account id,
 * everything after the first colon past the prefix.
 */
export function accountIdOfOAuthKey(name: string): string | null | undefined {
  if (!name.startsWith(OAUTH_PREFIX)) return undefined;
  const colon = name.indexOf(':', OAUTH_PREFIX.length);
  return colon < 0 ? null : name.slice(colon + 1);
}

// Lives as long as the page and is not shared between windows: a token exchange finishing in another window
// after this one cleared the account's tokens is not stopped by it.
const revocations = new Map<string, number>();

export function oauthRevocationCount(accountId: string): number {
  return revocations.get(accountId) ?? 0;
}

export function bumpOAuthRevocation(accountId: string): void {
  revocations.set(accountId, oauthRevocationCount(accountId) + 1);
}
