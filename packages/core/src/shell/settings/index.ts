// The settings dialog: categories, the row kit pages are built from, the page registry, and the dialog itself.
export * from './categories';
export * from './rows/controls';
export { SettingsRow, SettingsSectionHeader, type SettingsRowProps } from './rows/SettingsRow';
export { CloudAuthRow, type CloudAuthRowProps, type CloudAuthStatus } from './rows/CloudAuthRow';
export { LocalFolderPicker, type LocalFolderPickerProps } from './rows/LocalFolderPicker';
export { CloudFolderPicker, type CloudFolderPickerProps, type FolderEntry } from './rows/CloudFolderPicker';
export {
  registerSettingsPage,
  type SettingsPage,
  type SettingsPageProps,
  type UpdateSection,
} from './registry';
export { SettingsCategoryContent } from './CategoryContent';
export { SettingsModal, type SettingsModalProps } from './SettingsModal';
export { SETTINGS_FILE_NAME } from './transfer';
