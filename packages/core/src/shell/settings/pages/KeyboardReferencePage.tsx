import { KEYBOARD_REFERENCE_NOTE, keyboardReferenceFor } from '../../../help/keyboard-reference';
import { SettingsRow, SettingsSectionHeader } from '../rows/SettingsRow';

export function KeyboardReferencePage() {
  return (
    <>
      <SettingsSectionHeader title="Keyboard Reference" />
      <p className="settings-static-note">{KEYBOARD_REFERENCE_NOTE}</p>
      {keyboardReferenceFor('desktop').map((group) => (
        <div key={group.id} className="settings-keyboard-group">
          <SettingsSectionHeader title={group.title} />
          <p className="settings-static-note">{group.context}</p>
          {group.bindings.map((binding) => (
            <SettingsRow
              key={`${group.id}|${binding.keys}|${binding.action}`}
              label={binding.action}
              control={{ type: 'info', value: binding.keys }}
            />
          ))}
        </div>
      ))}
    </>
  );
}
