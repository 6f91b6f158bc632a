// The speech models of the Recording & Audio page: which are installed, a download with its progress, and the
// host's text when one fails.
import { AlertTriangle, Check, Download, Loader2, X } from 'lucide-react';
import { useEffect } from 'react';

import { useHostBridge } from './host-bridge';
import {
  DOWNLOAD_PROGRESS_EVENT,
  DOWNLOADABLE_MODELS,
  modelDownloads,
  shownError,
  shownStatus,
  useModelDownloads,
  type ModelDownloads,
} from './model-downloads';
import './model-downloader.css';

export interface ModelDownloaderProps {
  /** The page's rows unless a test brings its own. */
  store?: ModelDownloads;
}

export function ModelDownloader({ store = modelDownloads }: ModelDownloaderProps) {
  const bridge = useHostBridge();
  const state = useModelDownloads(store);

  useEffect(() => {
    void store.refresh(bridge);
    let unlisten: (() => void) | null = null;
    let mounted = true;
    bridge
      .listen(DOWNLOAD_PROGRESS_EVENT, (event) => store.progressEvent(event.payload))
      .then(
        (stop) => {
          if (mounted) unlisten = stop;
          else stop();
        },
        () => {},
      );
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, [bridge, store]);

  return (
    <div className="model-downloader">
      {DOWNLOADABLE_MODELS.map((model) => {
        const status = shownStatus(state, model.name);
        const percent = Math.round((state.progress[model.name] ?? 0) * 100);
        const error = status === 'error' ? shownError(state, model.name) : undefined;
        return (
          <div className="model-row" key={model.name} data-model={model.name}>
            <div className="model-info">
              <div className="model-label">
                {model.label} <span className="model-size">{model.size_label}</span>
              </div>
              <div className="model-description">{model.description}</div>
              {status === 'downloading' && (
                <div className="model-progress">
                  <div className="model-progress-track">
                    <div className="model-progress-fill" style={{ width: `${percent}%` }} />
                  </div>
                  <span className="model-progress-label">{percent}%</span>
                </div>
              )}
              {error && (
                <div className="model-error" role="alert">
                  <AlertTriangle size={14} aria-hidden="true" />
                  <span>{error}</span>
                </div>
              )}
            </div>
            <div className="model-action">
              {status === 'done' ? (
                <span className="model-badge-downloaded">
                  <Check size={14} aria-hidden="true" />
                  Downloaded
                </span>
              ) : status === 'downloading' ? (
                <>
                  <span className="model-badge-downloading">
                    <Loader2 size={14} className="model-spinner" aria-hidden="true" />
                    Downloading…
                  </span>
                  <button
                    type="button"
                    className="model-cancel-btn"
                    title={`Cancel the download of ${model.label}`}
                    onClick={() => void store.cancel(bridge, model.name)}
                  >
                    <X size={14} aria-hidden="true" />
                    Cancel
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="model-download-btn"
                  title={`Download ${model.label}`}
                  onClick={() => void store.download(bridge, model.name)}
                >
                  <Download size={14} aria-hidden="true" />
                  Download
                </button>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}
