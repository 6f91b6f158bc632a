// What the host reports about the processor. Nothing shows until it answers, and nothing after a failure.
import { useEffect, useState } from 'react';

import { getHardwareInfo, type HardwareInfo } from '../../../api/bridges';

export function HardwareInfoRow() {
  const [info, setInfo] = useState<HardwareInfo | null>(null);
  useEffect(() => {
    let shown = true;
    getHardwareInfo().then(
      (answer) => {
        if (shown) setInfo(answer);
      },
      (error: unknown) => console.error('Failed to get hardware info:', error),
    );
    return () => {
      shown = false;
    };
  }, []);
  if (info === null) return null;
  return (
    <div className="settings-row settings-hardware-row">
      <div className="settings-row-label-wrap">
        <span className="settings-row-label">
          {info.gpuAvailable ? `GPU Accelerated: ${info.gpuBackend}` : 'CPU Only'}
        </span>
        <span className="settings-row-desc">
          {`${info.cpuCores} CPU cores available. `}
          {info.gpuAvailable
            ? 'Transcription uses GPU acceleration for faster processing.'
            : 'No GPU acceleration detected. Transcription runs on CPU.'}
        </span>
      </div>
    </div>
  );
}
