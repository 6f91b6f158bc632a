// Toasts: `notify` from anywhere, one mounted `ToastHost` that shows them and checks the reminders.
export { notify, setNotificationHandler, shouldNotify, isToastShown, TOAST_KINDS } from './notify';
export type { ToastKind, NotificationHandler, ToastPrefs, ToastAction } from './notify';
export { ToastHost, toastHostClass, weeklyReportText } from './ToastHost';
export type { ToastHostProps, NotificationPrefs, Toast } from './ToastHost';
export { beep } from './beep';
export { systemNotifier } from './systemNotifier';
export type { SystemNotifier } from './systemNotifier';
