// How large a value becomes as JSON text, measured without writing it out. superjson's references let a small
// request name one object from many places, so a value may be a graph far larger once written out than the bytes
// that carried it; each distinct object is measured once and its size reused wherever it appears.

/** Larger than any limit: the size of a value that refers to itself and so has no JSON form. */
export const UNBOUNDED = Number.POSITIVE_INFINITY;

/** A value whose written size the counter cannot tell: refused rather than counted as nothing. */
export class UnknownKind extends Error {
  constructor(kind: string) {
    super(`A value of a kind this service does not read (${kind}).`);
  }
}

function scalarSize(value: unknown): number {
  switch (typeof value) {
    case 'string':
      return value.length + 2;
    case 'number':
      // NaN and the infinities travel as texts.
      return Number.isFinite(value) ? String(value).length : String(value).length + 2;
    case 'bigint':
      return String(value).length + 2;
    case 'boolean':
      return String(value).length;
    case 'symbol':
      return (value.description ?? '').length + 2;
    case 'undefined':
      return 4;
    default:
      throw new UnknownKind(typeof value);
  }
}

function isPlain(value: object): boolean {
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

/** What a repeated object costs where each is written once: its null and a path naming it. */
const REFERENCE_SIZE = 64;

/**
 * The length of the value's JSON text as superjson writes it, in UTF-16 units (close enough for a limit: string
 * escapes are not counted), UNBOUNDED for a value that contains itself. Every kind superjson carries is counted;
 * any other throws UnknownKind. Linear in the number of distinct objects. `written: 'once'` measures the text
 * of a writer that writes each object once and refers to it after (the service's answers).
 */
export function jsonSize(value: unknown, options: { written?: 'expanded' | 'once' } = {}): number {
  const once = options.written === 'once';
  const known = new Map<object, number>();
  const open = new Set<object>();
  const measure = (v: unknown): number => {
    if (v === null) return 4;
    if (typeof v !== 'object') return scalarSize(v);
    const seen = known.get(v);
    // Written once, an object seen before is a null and one path in the references.
    if (seen !== undefined) return once ? REFERENCE_SIZE : seen;
    if (open.has(v)) return UNBOUNDED;
    open.add(v);
    const size = measureObject(v);
    open.delete(v);
    known.set(v, size);
    return size;
  };
  const measureObject = (v: object): number => {
    let size = 2;
    if (Array.isArray(v)) {
      for (const child of v as unknown[]) size += measure(child) + 1;
    } else if (v instanceof Map) {
      // As [key, value] pairs; keys of any kind.
      for (const [key, child] of v as Map<unknown, unknown>) size += measure(key) + measure(child) + 4;
    } else if (v instanceof Set) {
      for (const child of v as Set<unknown>) size += measure(child) + 1;
    } else if (ArrayBuffer.isView(v)) {
      if (v instanceof DataView) throw new UnknownKind('DataView');
      for (const item of v as unknown as Iterable<number | bigint>) size += String(item).length + 1;
    } else if (v instanceof Date) {
      size = 26;
    } else if (v instanceof RegExp) {
      size += String(v).length;
    } else if (v instanceof URL) {
      size += v.href.length;
    } else if (v instanceof Error) {
      size += measure(v.name) + measure(v.message) + 20;
    } else if (isPlain(v)) {
      for (const [key, child] of Object.entries(v)) size += key.length + 4 + measure(child);
    } else {
      throw new UnknownKind(v.constructor?.name ?? 'object');
    }
    return size;
  };
  return measure(value);
}

/** Keys that superjson will not write out (and that would reach the prototype if assigned). */
export const REFUSED_KEYS: ReadonlySet<string> = new Set(['__proto__', 'constructor', 'prototype']);

/** The path of the first object key that an answer could never carry, or null when there is none. */
export function refusedKeyPath(value: unknown): string | null {
  const done = new Set<object>();
  // The path is built only for a key found, from the innermost step out: building one per item walked would cost
  // a text for every item of a long array.
  const walk = (v: unknown): (string | number)[] | null => {
    if (v === null || typeof v !== 'object' || done.has(v)) return null;
    done.add(v);
    if (Array.isArray(v)) {
      for (let i = 0; i < v.length; i++) {
        const found = walk(v[i]);
        if (found !== null) return found.concat(i);
      }
      return null;
    }
    if (v instanceof Map || v instanceof Set) {
      for (const child of v.values()) {
        const found = walk(child);
        if (found !== null) return found;
      }
      return null;
    }
    if (!isPlain(v)) return null;
    for (const [key, child] of Object.entries(v)) {
      if (REFUSED_KEYS.has(key)) return [key];
      const found = walk(child);
      if (found !== null) return found.concat(key);
    }
    return null;
  };
  return walk(value)?.reverse().join('.') ?? null;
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
