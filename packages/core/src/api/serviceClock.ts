// The service's time as this device can know it. Every service answer carries the service's clock; the offset to
// the local clock is the median of the recent round trips, each read as of the middle of its trip, so that edits are
// stamped in the service's time and a device whose clock is wrong neither wins nor loses conflicts by it.

export const SERVICE_TIME_HEADER = 'x-versari-time';
const SAMPLES = 9;

export interface ServiceClock {
  /** This device's own clock, milliseconds since 1970. */
  localNow(): number;
  /** The service's time now, milliseconds since 1970; the local time until an answer was seen. */
  now(): number;
  /** One round trip: local times of sending and receiving, and the service's time in its answer. */
  observe(sentAt: number, receivedAt: number, serviceTime: number): void;
}

export function createServiceClock(localNow: () => number = Date.now): ServiceClock {
  const offsets: number[] = [];
  let offset = 0;
  return {
    localNow,
    now: () => localNow() + offset,
    observe(sentAt, receivedAt, serviceTime) {
      const roundTrip = receivedAt - sentAt;
      if (!Number.isFinite(serviceTime) || !(roundTrip >= 0)) return;
      offsets.push(serviceTime + roundTrip / 2 - receivedAt);
      if (offsets.length > SAMPLES) offsets.shift();
      const sorted = [...offsets].sort((a, b) => a - b);
      const mid = sorted.length >> 1;
      offset =
        sorted.length % 2 === 1
          ? (sorted[mid] as number)
          : ((sorted[mid - 1] as number) + (sorted[mid] as number)) / 2;
    },
  };
}

/** A fetch that tells the clock about every answer that carries the service's time. */
export function timedFetch(
  clock: ServiceClock,
  inner: typeof fetch = (input, init) => globalThis.fetch(input, init),
): typeof fetch {
  return async (input, init) => {
    const sentAt = clock.localNow();
    const response = await inner(input, init);
    const stamp = response.headers.get(SERVICE_TIME_HEADER);
    if (stamp !== null && /^\d{1,16}$/.test(stamp)) clock.observe(sentAt, clock.localNow(), Number(stamp));
    return response;
  };
}

/** The page's one view of the service's time, fed by the service client. */
export const serviceClock = createServiceClock();
