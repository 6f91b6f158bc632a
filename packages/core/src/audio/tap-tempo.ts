// A tempo from taps: the median interval picks out the steady ones, so one hesitant tap does not drag the result.

export interface TapTempoOptions {
  maxTaps?: number;
  /** Never below 2: one tap has no interval. */
  minTaps?: number;
  /** A longer pause starts a new series. */
  timeoutMs?: number;
  /** How far (as a share of the median) an interval may stray and still count. */
  outlierThreshold?: number;
}

const MIN_BPM = 20;
const MAX_BPM = 300;

export class TapTempo {
  private readonly maxTaps: number;
  private readonly minTaps: number;
  private readonly timeoutMs: number;
  private readonly outlierThreshold: number;
  private taps: number[] = [];

  constructor(options: TapTempoOptions = {}) {
    this.maxTaps = options.maxTaps ?? 8;
    this.minTaps = Math.max(2, options.minTaps ?? 2);
    this.timeoutMs = options.timeoutMs ?? 2000;
    this.outlierThreshold = options.outlierThreshold ?? 0.4;
  }

  /** `now` in milliseconds; a BPM once enough taps have come, else null. */
  tap(now: number = Date.now()): number | null {
    const last = this.taps[this.taps.length - 1];
    if (last !== undefined && now - last > this.timeoutMs) this.taps = [];
    this.taps.push(now);
    if (this.taps.length > this.maxTaps) this.taps = this.taps.slice(-this.maxTaps);
    if (this.taps.length < this.minTaps) return null;
    return this.computeBpm();
  }

  reset(): void {
    this.taps = [];
  }

  getTapCount(): number {
    return this.taps.length;
  }

  computeBpm(): number | null {
    const intervals = this.taps.slice(1).map((tap, i) => tap - this.taps[i]!);
    if (intervals.length === 0) return null;
    // For an even count this is the upper of the two middle values.
    const median = [...intervals].sort((a, b) => a - b)[Math.floor(intervals.length / 2)]!;
    const inliers = intervals.filter(
      (interval) => Math.abs(interval - median) / median <= this.outlierThreshold,
    );
    const used = inliers.length >= 2 ? inliers : intervals;
    const mean = used.reduce((sum, interval) => sum + interval, 0) / used.length;
    return Math.min(MAX_BPM, Math.max(MIN_BPM, Math.round(60000 / mean)));
  }
}
