// The confirmation a song's deletion asks for; its words follow whether deleted songs go to the trash.

export interface DeleteConfirmation {
  title: string;
  message: string;
  confirmLabel: string;
}

export function deleteConfirmation(songTitle: string, trashEnabled: boolean): DeleteConfirmation {
  return trashEnabled
    ? {
        title: 'Move to Recently Deleted?',
        message: `Move "${songTitle}" to Recently Deleted? You can restore it before it's permanently deleted.`,
        confirmLabel: 'Move to Recently Deleted',
      }
    : {
        title: 'Delete song?',
        message: `Delete "${songTitle}"? This cannot be undone.`,
        confirmLabel: 'Delete',
      };
}

export const deleteSubject = (title: string | undefined) => (title ? title : 'this song');
