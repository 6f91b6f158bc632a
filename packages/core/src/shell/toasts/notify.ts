import type { SectionValues } from '../../prefs';

// One page-wide slot for the toast handler: any code raises a toast with `notify`; the mounted
// ToastHost owns the slot.

export const TOAST_KINDS = ['info', 'autoSave', 'versionSaved', 'syncError', 'backupComplete'] as const;
export type ToastKind = (typeof TOAST_KINDS)[number];

/** A button on the toast that takes the user to where the message can be acted on. */
export interface ToastAction {
  label: string;
  run(): void;
}

export type NotificationHandler = (kind: string, message: string, action?: ToastAction) => void;

let handler: NotificationHandler | null = null;

/** Raises a toast; without a registered handler (nobody signed in on screen) it is dropped. */
export function notify(kind: ToastKind, message: string, action?: ToastAction): void {
  if (action) handler?.(kind, message, action);
  else handler?.(kind, message);
}

/** Fills the slot; the returned function empties it only while it still holds this handler. */
export function setNotificationHandler(next: NotificationHandler): () => void {
  handler = next;
  return () => {
    if (handler === next) handler = null;
  };
}

/** The notification preferences the toasts read (the preferences model's `notifications` section). */
export interface ToastPrefs {
  enabled: boolean;
  autoSaveNotification: boolean;
  versionSavedNotification: boolean;
  syncErrorNotification: boolean;
  backupCompleteNotification: boolean;
  notificationPosition: string;
  notificationDurationMs: number;
  notificationSound: boolean;
}

const FLAG: Record<Exclude<ToastKind, 'info'>, keyof ToastPrefs> = {
  autoSave: 'autoSaveNotification',
  versionSaved: 'versionSavedNotification',
  syncError: 'syncErrorNotification',
  backupComplete: 'backupCompleteNotification',
};

/** For the four kinds other than "info": enabled and the kind's own flag exactly true. */
export function shouldNotify(prefs: ToastPrefs, kind: string): boolean {
  if (!Object.hasOwn(FLAG, kind)) return false;
  return prefs.enabled === true && prefs[FLAG[kind as keyof typeof FLAG]] === true;
}

/** Whether a toast of `kind` passes the preferences; unknown kinds never do. */
export function isToastShown(prefs: ToastPrefs, kind: string): boolean {
  return kind === 'info' ? prefs.enabled === true : shouldNotify(prefs, kind);
}

// The preferences model's notifications section must keep fitting this shape (a compile error otherwise).
type Assert<T extends true> = T;
export type ToastPrefsFit = Assert<[SectionValues<'notifications'>] extends [ToastPrefs] ? true : false>;
