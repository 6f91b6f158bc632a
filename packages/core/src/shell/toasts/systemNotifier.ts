/** The system's notifications as the reminders use them; a double stands in for it in unit tests. */
export interface SystemNotifier {
  /** "unsupported" where the page has no notifications at all. */
  permission(): NotificationPermission | 'unsupported';
  request(): Promise<NotificationPermission | 'unsupported'>;
  /** Shows a notification; false when it could not be shown. */
  show(title: string, body: string): boolean;
}

function api(): typeof Notification | undefined {
  return typeof globalThis.Notification === 'function' ? globalThis.Notification : undefined;
}

export const systemNotifier: SystemNotifier = {
  permission() {
    try {
      return api()?.permission ?? 'unsupported';
    } catch {
      return 'unsupported';
    }
  },
  async request() {
    const N = api();
    if (!N) return 'unsupported';
    try {
      return await N.requestPermission();
    } catch {
      return 'denied';
    }
  },
  show(title, body) {
    const N = api();
    if (!N) return false;
    try {
      new N(title, { body });
      return true;
    } catch {
      return false;
    }
  },
};
