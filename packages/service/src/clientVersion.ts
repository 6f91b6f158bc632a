// Reading the page's X-Versari-Client header: "desktop/<version> (<platform>; <channel>)".

const HEADER =
  /^desktop\/(\d{1,4}\.\d{1,4}\.\d{1,4}(?:-[0-9a-z.]{1,24})?) \([a-z0-9_-]{1,32}; [a-z0-9_-]{1,16}\)$/;
const VERSION = /^(\d{1,4})\.(\d{1,4})\.(\d{1,4})(?:-([0-9a-z.]{1,24}))?$/;

/** The version named by the header, or null when the header is missing or malformed. */
export function clientVersionFromHeader(header: string | undefined): string | null {
  if (header === undefined) return null;
  return HEADER.exec(header)?.[1] ?? null;
}

export function isVersion(text: string): boolean {
  return VERSION.test(text);
}

function comparePrerelease(a: string | undefined, b: string | undefined): number {
  // A release ranks above any of its pre-releases.
  if (a === undefined || b === undefined) return a === b ? 0 : a === undefined ? 1 : -1;
  const left = a.split('.');
  const right = b.split('.');
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = left[i];
    const y = right[i];
    if (x === undefined) return -1;
    if (y === undefined) return 1;
    const xNum = /^\d+$/.test(x);
    const yNum = /^\d+$/.test(y);
    if (xNum && yNum) {
      const d = Number(x) - Number(y);
      if (d !== 0) return Math.sign(d);
    } else if (xNum !== yNum) {
      return xNum ? -1 : 1;
    } else if (x !== y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

/** Orders two versions by semantic-version rules; both must satisfy isVersion. */
export function compareVersions(a: string, b: string): number {
  const x = VERSION.exec(a);
  const y = VERSION.exec(b);
  if (!x || !y) throw new Error(`not a version: ${x ? b : a}`);
  for (let i = 1; i <= 3; i++) {
    const d = Number(x[i]) - Number(y[i]);
    if (d !== 0) return Math.sign(d);
  }
  return comparePrerelease(x[4], y[4]);
}
