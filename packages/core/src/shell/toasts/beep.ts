type AudioContextClass = typeof AudioContext;

/** A short 880 Hz blip; silent wherever audio is unavailable. */
export function beep(): void {
  try {
    const Ctor: AudioContextClass | undefined =
      globalThis.AudioContext ??
      (globalThis as unknown as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
    if (!Ctor) return;
    const ctx = new Ctor();
    const oscillator = ctx.createOscillator();
    const gain = ctx.createGain();
    oscillator.frequency.value = 880;
    const t = ctx.currentTime;
    gain.gain.setValueAtTime(0.06, t);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.18);
    oscillator.connect(gain);
    gain.connect(ctx.destination);
    oscillator.onended = () => {
      ctx.close().catch(() => undefined);
    };
    oscillator.start(t);
    oscillator.stop(t + 0.2);
  } catch {
    // No audio: the toast shows without sound.
  }
}
