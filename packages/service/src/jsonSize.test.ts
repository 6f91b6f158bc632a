import superjson from 'superjson';
import { describe, expect, test } from 'vitest';

import { jsonSize, UnknownKind } from './jsonSize.js';

const long = 'x'.repeat(1000);

describe('jsonSize', () => {
  // Each kind superjson carries, large enough that its written size dominates: the count must be finite and close
  // to what superjson writes, so that no kind slips past a limit.
  test.each([
    { kind: 'Map with number keys', value: new Map(Array.from({ length: 50 }, (_, i) => [i, long])) },
    { kind: 'Map with object keys', value: new Map([[{ k: long }, long]]) },
    { kind: 'Map with Map keys', value: new Map([[new Map([[1, long]]), long]]) },
    { kind: 'Set', value: new Set([long, `${long}y`, 7]) },
    { kind: 'Float64Array', value: new Float64Array(500).fill(Math.PI) },
    { kind: 'Uint8Array', value: new Uint8Array(2000).fill(255) },
    { kind: 'BigInt64Array', value: new BigInt64Array(300).fill(-(2n ** 62n)) },
    { kind: 'BigInt', value: { n: 10n ** 900n } },
    { kind: 'Date', value: Array.from({ length: 100 }, () => new Date(0)) },
    { kind: 'RegExp', value: new RegExp(long, 'gi') },
    { kind: 'URL', value: new URL(`https://example.com/${long}`) },
    { kind: 'Error', value: new Error(long) },
    { kind: 'undefined and NaN', value: Array.from({ length: 200 }, (_, i) => (i % 2 ? undefined : NaN)) },
  ])('$kind', ({ value }) => {
    const written = JSON.stringify(superjson.serialize(value).json).length;
    const size = jsonSize(value);
    expect(Number.isFinite(size)).toBe(true);
    expect(size).toBeGreaterThanOrEqual(written * 0.9);
    expect(size).toBeLessThanOrEqual(written * 2 + 64);
  });

  test.each([
    { kind: 'a class instance', value: { a: new (class Point {})() } },
    { kind: 'an ArrayBuffer', value: [new ArrayBuffer(8)] },
    { kind: 'a Map key of an unknown kind', value: new Map([[new ArrayBuffer(8), 1]]) },
    { kind: 'a function', value: { f: () => 1 } },
  ])('refuses $kind', ({ value }) => {
    expect(() => jsonSize(value)).toThrow(UnknownKind);
  });
});
