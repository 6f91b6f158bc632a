// One row of a settings page: a label block and its control; and the section header between rows.
import { useId } from 'react';

import { rangeFillStyle } from '../../theme/range-fill';
import { CloudAuthRow } from './CloudAuthRow';
import { CloudFolderPicker } from './CloudFolderPicker';
import type { SettingsControl } from './controls';

export interface SettingsRowProps {
  label: string;
  description?: string;
  control: SettingsControl;
  indent?: boolean;
  muted?: boolean;
}

interface Labels {
  'aria-labelledby': string;
  'aria-describedby'?: string;
}

function Control({ control, labels }: { control: SettingsControl; labels: Labels }) {
  switch (control.type) {
    case 'toggle':
      return (
        <button
          type="button"
          role="switch"
          aria-checked={control.value}
          className={`setting-toggle ${control.value ? 'on' : 'off'}`}
          onClick={() => control.onChange(!control.value)}
          {...labels}
        >
          <span className="toggle-thumb" />
        </button>
      );
    case 'select': {
      // A stored value the options do not offer (from an imported file, say) is shown as it is, and stays
      // until the user chooses another.
      const offered = control.options.some((option) => option.value === control.value);
      return (
        <select
          className="setting-select"
          value={control.value}
          disabled={control.disabled}
          onChange={(event) => control.onChange(event.target.value)}
          {...labels}
        >
          {!offered && (
            <option value={control.value} disabled>
              {control.value}
            </option>
          )}
          {control.options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
      );
    }
    case 'slider': {
      const format = control.format ?? String;
      return (
        <div className="setting-slider-wrap">
          <input
            type="range"
            className="setting-slider"
            min={control.min}
            max={control.max}
            step={control.step ?? 1}
            value={control.value}
            style={rangeFillStyle(control.value, control.min, control.max)}
            disabled={control.disabled}
            onChange={(event) => control.onChange(Number(event.target.value))}
            {...labels}
          />
          <span className="setting-slider-value">{format(control.value)}</span>
        </div>
      );
    }
    case 'text':
      return (
        <input
          type="text"
          className="setting-text"
          value={control.value}
          placeholder={control.placeholder}
          onChange={(event) => control.onChange(event.target.value)}
          {...labels}
        />
      );
    case 'color':
      return (
        <div className="setting-color-wrap">
          <input
            type="color"
            className="setting-color"
            value={control.value}
            onChange={(event) => control.onChange(event.target.value)}
            {...labels}
          />
          <span className="setting-color-hex">{control.value.toUpperCase()}</span>
        </div>
      );
    case 'cloud-auth':
      return <CloudAuthRow {...control} />;
    case 'folder-picker':
      return <CloudFolderPicker {...control} />;
    case 'info':
      return (
        <span className="setting-info-value" {...labels}>
          {control.value}
        </span>
      );
    case 'custom':
      return <>{control.render()}</>;
  }
}

export function SettingsRow({ label, description, control, indent, muted }: SettingsRowProps) {
  const labelId = useId();
  const descriptionId = useId();
  const labels: Labels = { 'aria-labelledby': labelId };
  if (description) labels['aria-describedby'] = descriptionId;
  const className = ['setting-row', indent ? 'indent' : '', muted ? 'muted' : ''].filter(Boolean).join(' ');
  return (
    <div className={className}>
      <div className="setting-row-label-block">
        <span id={labelId} className="setting-row-label">
          {label}
        </span>
        {description && (
          <span id={descriptionId} className="setting-row-desc">
            {description}
          </span>
        )}
      </div>
      <div className="setting-row-control">
        <Control control={control} labels={labels} />
      </div>
    </div>
  );
}

export function SettingsSectionHeader({ title }: { title: string }) {
  return <div className="settings-section-header">{title}</div>;
}
