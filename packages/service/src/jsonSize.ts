// How large a value becomes as JSON text, measured without writing it out. superjson's references let a small
// request name one object from many places, so a value may be a graph far larger once written out than the bytes
// that carried it; each distinct object is measured once and its size reused wherever it appears.

/** Larger than any limit: the size of a value that refers to itself and so has no JSON form. */
export const UNBOUNDED = Number.POSITIVE_INFINITY;

function scalarSize(value: unknown): number {
  switch (typeof value) {
    case 'string':
      return value.length + 2;
    case 'number':
    case 'bigint':
    case 'boolean':
      return String(value).length;
    default:
      // null, undefined, functions and symbols write as "null" or nothing.
      return 4;
  }
}

function entriesOf(value: object): Iterable<[string, unknown]> {
  if (value instanceof Map) return value;
  if (value instanceof Set) return [...value].map((v): [string, unknown] => ['', v]);
  if (ArrayBuffer.isView(value)) return [];
  return Object.entries(value);
}

/**
 * The length of the value's JSON text in UTF-16 units (close enough for a limit: string escapes are not counted),
 * UNBOUNDED for a value that contains itself. Linear in the number of distinct objects.
 */
export function jsonSize(value: unknown): number {
  const known = new Map<object, number>();
  const open = new Set<object>();
  const measure = (v: unknown): number => {
    if (v === null || typeof v !== 'object') return scalarSize(v);
    const seen = known.get(v);
    if (seen !== undefined) return seen;
    if (open.has(v)) return UNBOUNDED;
    if (v instanceof Date) return 26;
    if (ArrayBuffer.isView(v)) return v.byteLength * 4 + 2;
    open.add(v);
    let size = 2;
    for (const [key, child] of entriesOf(v)) size += key.length + 4 + measure(child);
    open.delete(v);
    known.set(v, size);
    return size;
  };
  return measure(value);
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with each lone surrogate replaced by one U+FFFD. */
export function wellFormed(text: string): string {
  LONE_SURROGATE.lastIndex = 0;
  return LONE_SURROGATE.test(text) ? text.replace(LONE_SURROGATE, '\uFFFD') : text;
}

/**
 * Makes every text in the value well-formed UTF-16, in place: each lone surrogate becomes one U+FFFD, in values
 * and in object keys. Each distinct object is visited once; the value must not contain itself.
 */
export function makeWellFormed<T>(value: T): T {
  const done = new Set<object>();
  const fix = (v: unknown): unknown => {
    if (typeof v === 'string') return wellFormed(v);
    if (v === null || typeof v !== 'object' || done.has(v)) return v;
    done.add(v);
    if (Array.isArray(v)) {
      for (let i = 0; i < v.length; i++) v[i] = fix(v[i]);
    } else if (v instanceof Map) {
      const entries = [...v.entries()];
      v.clear();
      for (const [k, item] of entries) v.set(fix(k), fix(item));
    } else if (v instanceof Set) {
      const items = [...v];
      v.clear();
      for (const item of items) v.add(fix(item));
    } else if (!(v instanceof Date) && !ArrayBuffer.isView(v)) {
      const record = v as Record<string, unknown>;
      for (const key of Object.keys(record)) {
        const item = record[key];
        const fixed = fix(item);
        const name = wellFormed(key);
        if (name === key && fixed === item) continue;
        if (name !== key) delete record[key];
        // Defined, not assigned: a key "__proto__" stays a plain key.
        Object.defineProperty(record, name, {
          value: fixed,
          writable: true,
          enumerable: true,
          configurable: true,
        });
      }
    }
    return v;
  };
  return fix(value) as T;
}
