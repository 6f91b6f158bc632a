// The one settings dialog: categories to the left, the chosen page to the right, every change written at once.
import { Download, LogOut, RotateCcw, Search, Upload, X } from 'lucide-react';
import { useId, useRef, useState, type ChangeEvent } from 'react';

import type { PreferenceSection, PreferencesImportResult, Preferences } from '../../prefs';
import { ConfirmDialog } from '../dialogs/ConfirmDialog';
import { MessageDialog } from '../dialogs/MessageDialog';
import { useDialogFocusTrap } from '../dialogs/useDialogFocusTrap';
import { notify } from '../toasts/notify';
import {
  SETTINGS_CATEGORIES,
  searchCategories,
  sectionOfCategory,
  type SettingsCategoryId,
} from './categories';
import { SettingsCategoryContent, useShownCategories } from './CategoryContent';
import type { UpdateSection } from './registry';
import { exportSettings, importSettingsText, partialSettingsWarning, readSettingsFile } from './transfer';
import './settings.css';

export interface SettingsModalProps {
  open: boolean;
  preferences: Preferences;
  accountId: string;
  onClose(): void;
  onUpdateSection: UpdateSection;
  onReset(): void;
  onResetSection(section: PreferenceSection): void;
  onExportJson(): string;
  onImportJson(text: string): PreferencesImportResult;
  onLogout(): void;
  onAccountDeleted(): void;
  /** The category shown when the dialog opens; the last one chosen otherwise. */
  openAt?: SettingsCategoryId | null;
}

interface PendingReset {
  title: string;
  message: string;
  confirmLabel?: string;
  run(): void;
}

const skinsWord = (count: number) => (count === 1 ? '1 custom skin' : `${count} custom skins`);

export function SettingsModal(props: SettingsModalProps) {
  const { open, preferences, onClose } = props;
  const [category, setCategory] = useState<SettingsCategoryId>(props.openAt ?? 'general');
  const [openSeen, setOpenSeen] = useState(open);
  if (open !== openSeen) {
    setOpenSeen(open);
    if (open && props.openAt) setCategory(props.openAt);
  }
  const [search, setSearch] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [pendingReset, setPendingReset] = useState<PendingReset | null>(null);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const titleId = useId();
  const trapRef = useDialogFocusTrap<HTMLDivElement>({ open, onEscape: onClose });
  const shown = useShownCategories();

  if (!open) return null;

  const listed = searchCategories(shown, search);
  const selected = SETTINGS_CATEGORIES.find((entry) => entry.id === category) ?? SETTINGS_CATEGORIES[0]!;
  const section = sectionOfCategory(selected.id);
  const customSkins = preferences.skins.customSkins.length;

  // Custom skins live only in the preferences: a reset that empties them deletes them on every device.
  const resetSection = (target: PreferenceSection, label: string) => {
    if (target === 'skins' && customSkins > 0) {
      setPendingReset({
        title: `Reset ${label} to defaults?`,
        message: `The active skin returns to the default. This also deletes ${skinsWord(customSkins)}.`,
        run: () => props.onResetSection(target),
      });
      return;
    }
    props.onResetSection(target);
  };
  const resetAll = () => {
    if (customSkins > 0) {
      setPendingReset({
        title: 'Reset all to defaults?',
        message: `Every setting returns to its default. This also deletes ${skinsWord(customSkins)}.`,
        run: props.onReset,
      });
      return;
    }
    props.onReset();
  };

  const exportFile = async () => {
    const outcome = await exportSettings(props.onExportJson());
    if (outcome.message) setMessage(outcome.message);
  };

  const importFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so that choosing the same file again is a change again.
    event.target.value = '';
    if (!file) return;
    const read = await readSettingsFile(file);
    if (!read.ok) {
      setMessage(read.message);
      return;
    }
    const apply = () => {
      const outcome = importSettingsText(read.text, props.onImportJson);
      if (outcome.imported) notify('info', 'Settings imported');
      if (outcome.message) setMessage(outcome.message);
    };
    // The sections such a file lacks return to their defaults, on every device: the user decides first.
    const warning = partialSettingsWarning(read.text, customSkins);
    if (warning) {
      setPendingReset({
        title: 'Import these settings?',
        message: warning,
        confirmLabel: 'Import',
        run: apply,
      });
      return;
    }
    apply();
  };

  return (
    <div
      className="settings-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={trapRef}
        className="settings-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <div className="settings-toolbar">
          <h2 id={titleId} className="settings-title">
            Settings
          </h2>
          <div className="settings-search-wrap">
            <Search size={14} className="settings-search-icon" aria-hidden="true" />
            <input
              type="search"
              className="settings-search"
              aria-label="Search settings"
              placeholder="Search settings…"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
          </div>
          <button
            type="button"
            className="settings-close"
            title="Close (Esc)"
            aria-label="Close (Esc)"
            onClick={onClose}
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="settings-body">
          <nav className="settings-nav">
            {listed.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className={entry.id === selected.id ? 'settings-nav-item active' : 'settings-nav-item'}
                title={entry.description}
                onClick={() => setCategory(entry.id)}
              >
                <span className="settings-nav-icon" aria-hidden="true">
                  {entry.icon}
                </span>
                <span className="settings-nav-label">{entry.label}</span>
              </button>
            ))}
          </nav>
          <div className="settings-content">
            <div className="settings-content-header">
              <div>
                <h3 className="settings-content-title">
                  {selected.icon} {selected.label}
                </h3>
                <p className="settings-content-desc">{selected.description}</p>
              </div>
              {section && (
                <button
                  type="button"
                  className="settings-reset-section"
                  title={`Reset ${selected.label} to defaults`}
                  onClick={() => resetSection(section, selected.label)}
                >
                  <RotateCcw size={14} aria-hidden="true" /> Reset section
                </button>
              )}
            </div>
            <div className="settings-rows">
              <SettingsCategoryContent
                category={selected.id}
                preferences={preferences}
                accountId={props.accountId}
                onUpdateSection={props.onUpdateSection}
                onAccountDeleted={props.onAccountDeleted}
                onClose={onClose}
              />
            </div>
          </div>
        </div>
        <div className="settings-footer">
          <button type="button" className="settings-footer-btn danger" onClick={resetAll}>
            <RotateCcw size={14} aria-hidden="true" /> Reset all to defaults
          </button>
          <button
            type="button"
            className="settings-footer-btn"
            title="Sign out of Versari"
            onClick={() => {
              onClose();
              props.onLogout();
            }}
          >
            <LogOut size={14} aria-hidden="true" /> Log Out
          </button>
          <div className="settings-footer-right">
            {/* The web view builds its chooser's filter from media types only: the type keeps the filter. */}
            <input
              ref={fileInput}
              type="file"
              accept=".json,application/json"
              className="settings-import-input"
              hidden
              onChange={(event) => void importFile(event)}
            />
            <button type="button" className="settings-footer-btn" onClick={() => fileInput.current?.click()}>
              <Upload size={14} aria-hidden="true" /> Import
            </button>
            <button type="button" className="settings-footer-btn" onClick={() => void exportFile()}>
              <Download size={14} aria-hidden="true" /> Export
            </button>
          </div>
        </div>
      </div>
      {pendingReset && (
        <ConfirmDialog
          title={pendingReset.title}
          message={pendingReset.message}
          confirmLabel={pendingReset.confirmLabel ?? 'Reset'}
          danger
          onConfirm={() => {
            setPendingReset(null);
            pendingReset.run();
          }}
          onCancel={() => setPendingReset(null)}
        />
      )}
      {message !== null && (
        <MessageDialog title="Settings" message={message} onClose={() => setMessage(null)} />
      )}
    </div>
  );
}
