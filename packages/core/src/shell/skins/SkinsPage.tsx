// The Skins page, shown above the appearance settings: the gallery of skins, the selected skin's details and
// preview, and saving, duplicating, deleting, exporting and importing skins.
import { Copy, Download, Plus, Trash2, Upload } from 'lucide-react';
import { useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';

import type { Skin } from '../../prefs';
import { MessageDialog } from '../dialogs/MessageDialog';
import type { SettingsPageProps } from '../settings/registry';
import { DEFAULT_SKIN_ID } from './built-in';
import { SkinListItem } from './SkinListItem';
import { SkinMiniPreview } from './SkinMiniPreview';
import { useSkin } from './SkinProvider';
import './skins.css';

export const SKIN_IMPORT_FAILED = 'Could not import skin file.';

// The page reads the skin store, not the props every settings page is handed.
export function SkinsPage(_props: Partial<SettingsPageProps>) {
  const store = useSkin();
  const { activeSkin, activeSkinShown, allSkins } = store;
  const [selectedId, setSelectedId] = useState(activeSkin.id);
  const [naming, setNaming] = useState(false);
  const [typedName, setTypedName] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const selected = allSkins.find((skin) => skin.id === selectedId) ?? allSkins[0]!;
  const builtIn = allSkins.filter((skin) => skin.builtIn);
  const custom = allSkins.filter((skin) => !skin.builtIn);
  // A look changed since the skin was applied is the user's own: that skin can be applied again.
  const shownActive = (skin: Readonly<Skin>) => activeSkinShown && skin.id === activeSkin.id;
  const isActive = shownActive(selected);

  const closeNaming = () => {
    setNaming(false);
    setTypedName('');
  };
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      // The field closes; the settings dialog stays open.
      event.stopPropagation();
      event.preventDefault();
      closeNaming();
      return;
    }
    if (event.key !== 'Enter') return;
    const name = typedName.trim();
    if (name === '') return;
    const skin = store.saveSkin(name);
    setSelectedId(skin.id);
    closeNaming();
  };

  const importFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const result = await store.importSkin(file);
    // Reset, so that choosing the same file again is a change again.
    event.target.value = '';
    if (result.ok) setSelectedId(result.skinId);
    else setMessage(result.error || SKIN_IMPORT_FAILED);
  };

  const exportSelected = async () => {
    const result = await store.exportSkin(selected.id);
    if (!result.ok) setMessage(`Export failed: ${result.error}`);
  };

  const listItem = (skin: (typeof allSkins)[number]) => (
    <SkinListItem
      key={skin.id}
      skin={skin}
      selected={skin.id === selected.id}
      active={shownActive(skin)}
      onSelect={setSelectedId}
    />
  );

  return (
    <div className="skins-page">
      <div className="skins-list">
        <div className="skins-list-section">
          <div className="skins-list-header">Built-in</div>
          {builtIn.map(listItem)}
        </div>
        {(custom.length > 0 || naming) && (
          <>
            <div className="skins-list-divider" />
            <div className="skins-list-section">
              <div className="skins-list-header">Custom</div>
              {custom.map(listItem)}
              {naming && (
                <div className="skins-new-skin-input">
                  <input
                    className="skins-new-skin-field"
                    placeholder="Skin name…"
                    aria-label="Skin name"
                    autoFocus
                    value={typedName}
                    onChange={(event) => setTypedName(event.target.value)}
                    onKeyDown={onNameKey}
                    onBlur={closeNaming}
                  />
                </div>
              )}
            </div>
          </>
        )}
        <div className="skins-list-actions">
          <button
            type="button"
            className="skins-list-btn"
            title="New Skin"
            onClick={() => {
              setTypedName('');
              setNaming(true);
            }}
          >
            <Plus size={14} aria-hidden="true" /> New Skin
          </button>
          <button
            type="button"
            className="skins-list-btn"
            title="Import .skn"
            onClick={() => fileInput.current?.click()}
          >
            <Upload size={14} aria-hidden="true" /> Import .skn
          </button>
          <input
            ref={fileInput}
            type="file"
            accept=".skn"
            className="skins-import-input"
            hidden
            onChange={(event) => void importFile(event)}
          />
        </div>
      </div>
      <div className="skins-detail">
        <div className="skins-detail-header">
          <span
            className="skins-detail-dot"
            style={{ background: selected.values.accentColor }}
            aria-hidden="true"
          />
          <h4 className="skins-detail-name">{selected.name}</h4>
        </div>
        {selected.description !== '' && <p className="skins-detail-description">{selected.description}</p>}
        {selected.tags.length > 0 && (
          <div className="skins-detail-tags">
            {selected.tags.map((tag, index) => (
              <span key={`${index}:${tag}`} className="skins-tag">
                {tag}
              </span>
            ))}
          </div>
        )}
        <SkinMiniPreview skin={selected} />
        <div className="skins-detail-actions">
          <button
            type="button"
            className="skins-action-btn skins-action-btn-primary"
            disabled={isActive}
            onClick={() => store.applySkin(selected.id)}
          >
            {isActive ? 'Active' : 'Apply'}
          </button>
          <button
            type="button"
            className="skins-action-btn"
            title="Duplicate skin"
            onClick={() => {
              const copy = store.duplicateSkin(selected.id, `${selected.name} Copy`);
              if (copy) setSelectedId(copy.id);
            }}
          >
            <Copy size={14} aria-hidden="true" /> Duplicate
          </button>
          <button
            type="button"
            className="skins-action-btn"
            title="Export skin"
            onClick={() => void exportSelected()}
          >
            <Download size={14} aria-hidden="true" /> Export
          </button>
          {!selected.builtIn && (
            <button
              type="button"
              className="skins-action-btn skins-action-btn-danger"
              title="Delete skin"
              onClick={() => {
                store.deleteSkin(selected.id);
                setSelectedId(DEFAULT_SKIN_ID);
              }}
            >
              <Trash2 size={14} aria-hidden="true" /> Delete
            </button>
          )}
        </div>
      </div>
      {message !== null && <MessageDialog title="Skins" message={message} onClose={() => setMessage(null)} />}
    </div>
  );
}
