// A message the user must see, in the page itself: one "OK", answered like any modal dialog. The host does not
// show the browser's own alert, so nothing of the page uses it.
import { ConfirmDialog } from './ConfirmDialog';

export interface MessageDialogProps {
  title: string;
  message: string;
  onClose(): void;
}

export function MessageDialog({ title, message, onClose }: MessageDialogProps) {
  return (
    <ConfirmDialog
      title={title}
      message={message}
      confirmLabel="OK"
      acknowledge
      onConfirm={onClose}
      onCancel={onClose}
    />
  );
}
