export * from './ConfirmDialog';
export * from './ErrorBoundary';
export * from './MessageDialog';
export * from './SongFormDialog';
export * from './title-required';
export * from './UnsavedChangesDialog';
export * from './useDialogFocusTrap';
export * from './useUnsavedChangesGuard';
