// Recording & Audio: the web engine's microphones, capture and transcription settings, the Silero tuning, what
// the host reports about the processor, and the speech-model manager when one is registered.
import { createElement, useEffect, useState } from 'react';

import type { SectionValues } from '../../../prefs';
import { HardwareInfoRow } from './HardwareInfoRow';
import { listMicrophones, requestMicrophoneAccess, type MediaDevicesLike, type MicrophoneEntry } from './microphones';
import { useModelDownloader } from './model-downloader-slot';
import type { PreferencePageProps } from './page-props';
import { MODELS_ROW_DESCRIPTION, OFFLINE_ROWS, SESSION_ROWS, inputRows } from './recording-rows';
import { RowTable } from './row-table';
import { DEFAULT_SILERO } from './silero';
import { SileroTuningPanel } from './SileroTuningPanel';
import './extra-pages.css';

type Recording = SectionValues<'recording'>;

const engineDevices = (): MediaDevicesLike | undefined =>
  (globalThis.navigator as { mediaDevices?: MediaDevicesLike } | undefined)?.mediaDevices;

/** The microphones while the page is shown: gathered when it opens and again on every device change. */
function useMicrophones() {
  const [devices] = useState(engineDevices);
  const [microphones, setMicrophones] = useState<MicrophoneEntry[]>([]);
  const [loading, setLoading] = useState(devices !== undefined);
  useEffect(() => {
    if (!devices) {
      console.error('Failed to enumerate audio devices:', new Error('This page has no media devices.'));
      return;
    }
    let shown = true;
    const refresh = () => {
      listMicrophones(devices).then(
        (found) => {
          if (shown) setMicrophones(found);
        },
        () => {},
      );
    };
    void (async () => {
      await requestMicrophoneAccess(devices);
      try {
        const found = await listMicrophones(devices);
        if (shown) setMicrophones(found);
      } catch (error) {
        console.error('Failed to enumerate audio devices:', error);
      }
      if (shown) setLoading(false);
    })();
    devices.addEventListener('devicechange', refresh);
    return () => {
      shown = false;
      devices.removeEventListener('devicechange', refresh);
    };
  }, [devices]);
  return { microphones, loading };
}

export function RecordingSettingsPage({ prefs, patch }: PreferencePageProps<Recording>) {
  const { microphones, loading } = useMicrophones();
  const modelDownloader = useModelDownloader();
  return (
    <>
      <RowTable rows={inputRows(microphones, loading, prefs.inputDeviceId)} prefs={prefs} patch={patch} />
      <SileroTuningPanel
        silero={prefs.silero ?? DEFAULT_SILERO}
        enabled={prefs.vadEngine === 'silero'}
        onChange={(silero) => patch({ silero })}
      />
      <RowTable rows={SESSION_ROWS} prefs={prefs} patch={patch} />
      <HardwareInfoRow />
      <RowTable rows={OFFLINE_ROWS} prefs={prefs} patch={patch} />
      {modelDownloader && (
        <div className="settings-row settings-models-row">
          <div className="settings-row-label-wrap">
            <span className="settings-row-label">Local Whisper Models</span>
            <span className="settings-row-desc">{MODELS_ROW_DESCRIPTION}</span>
          </div>
          {createElement(modelDownloader)}
        </div>
      )}
    </>
  );
}
