// The microphones the web engine reports, as the Recording & Audio page lists them.

export interface MicrophoneEntry {
  deviceId: string;
  label: string;
  isDefault: boolean;
}

/** What the page reads of a media device. */
export interface MediaDeviceLike {
  kind: string;
  deviceId: string;
  label: string;
}

/** The part of the engine's media devices the page uses. */
export interface MediaDevicesLike {
  getUserMedia(constraints: { audio: true; video?: false }): Promise<{ getTracks(): { stop(): void }[] }>;
  enumerateDevices(): Promise<MediaDeviceLike[]>;
  addEventListener(type: 'devicechange', listener: () => void): void;
  removeEventListener(type: 'devicechange', listener: () => void): void;
}

export const DISCONNECTED_MICROPHONE = 'Disconnected microphone';

/**
 * The audio inputs in the engine's order. Without granted access the engine withholds names, so a nameless
 * input is called by its position; the engine's "default" input and the first one count as the default.
 */
export function microphoneEntries(devices: readonly MediaDeviceLike[]): MicrophoneEntry[] {
  return devices
    .filter((device) => device.kind === 'audioinput')
    .map((device, index) => ({
      deviceId: device.deviceId,
      label: device.label !== '' ? device.label : `Microphone ${index + 1}`,
      isDefault: device.deviceId === 'default' || index === 0,
    }));
}

/**
 * Asks for audio capture once so that the engine names its inputs, and stops what it hands back at once; a
 * refusal only leaves the names withheld.
 */
export async function requestMicrophoneAccess(devices: MediaDevicesLike): Promise<void> {
  try {
    const stream = await devices.getUserMedia({ audio: true, video: false });
    for (const track of stream.getTracks()) track.stop();
  } catch {
    // Refused or unavailable: the list still fills, with positions for names.
  }
}

export async function listMicrophones(devices: MediaDevicesLike): Promise<MicrophoneEntry[]> {
  return microphoneEntries(await devices.enumerateDevices());
}
