// What a call's superjson payload may carry, judged on the payload itself before superjson reads it. superjson
// puts a reference into a Map or a Set (a value or a key replaced) by walking the collection to its place, so a
// few references into a large one cost rows × references; it parses a bigint's digits of any length; it turns
// "NaN" and "Infinity" back into numbers that JSON cannot store; and it assigns a key "__proto__" on its way.

import { REFUSED_KEYS } from './jsonSize.js';

/** Digits of a bigint an input may carry. */
export const MAX_BIGINT_DIGITS = 30;
export const UNREADABLE = 'The request could not be read.';

export class RefusedAnnotation extends Error {}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** superjson's dotted path, read as superjson reads it (before version 1 only "\." is an escape). */
function parsePath(path: string, legacy: boolean): string[] {
  const names: string[] = [];
  let name = '';
  for (let i = 0; i < path.length; i++) {
    const c = path[i] as string;
    if (c === '\\') {
      const next = path[i + 1];
      if (next === '.' || (!legacy && next === '\\')) {
        name += next;
        i++;
        continue;
      }
      if (!legacy) throw new RefusedAnnotation(UNREADABLE);
    }
    if (c === '.') {
      names.push(name);
      name = '';
    } else name += c;
  }
  names.push(name);
  return names;
}

/** The raw JSON value at a path, or undefined when the path leaves it. */
function at(json: unknown, path: readonly string[]): unknown {
  let node = json;
  for (const name of path) {
    if (node === null || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, name))
      return undefined;
    node = (node as Record<string, unknown>)[name];
  }
  return node;
}

/** The path as a message's prefix; a long one by its first names. */
const label = (path: readonly string[]) =>
  path.length === 0 ? '' : `${path.slice(0, 12).join('.')}${path.length > 12 ? '…' : ''}: `;

/** The paths of a payload's Maps and Sets, name by name. */
interface Trie {
  collection: boolean;
  below: Map<string, Trie>;
}
const trie = (): Trie => ({ collection: false, below: new Map() });

function addPath(root: Trie, path: readonly string[]): void {
  let node = root;
  for (const name of path) {
    let next = node.below.get(name);
    if (!next) node.below.set(name, (next = trie()));
    node = next;
  }
  node.collection = true;
}

/** Whether the path goes through a Map or a Set (ends inside one, not at it). */
function entersCollection(root: Trie, path: readonly string[]): boolean {
  let node = root;
  for (const name of path) {
    if (node.collection) return true;
    const next = node.below.get(name);
    if (!next) return false;
    node = next;
  }
  return false;
}

function checkNames(path: readonly string[]): void {
  const refused = path.find((name) => REFUSED_KEYS.has(name));
  if (refused !== undefined)
    throw new RefusedAnnotation(`${label(path)}A key may not be named "${refused}".`);
}

/** Throws RefusedAnnotation with its text for an annotated value an input may not carry. */
function checkValue(kind: unknown, raw: unknown, path: readonly string[]): void {
  if (kind === 'number' && raw !== '-0')
    throw new RefusedAnnotation(`${label(path)}A number must be finite.`);
  if (kind === 'bigint') {
    const digits = typeof raw === 'string' ? raw.replace(/^-/, '') : '';
    if (digits.length > MAX_BIGINT_DIGITS)
      throw new RefusedAnnotation(
        `${label(path)}A whole number may have at most ${MAX_BIGINT_DIGITS} digits.`,
      );
  }
}

/** Walks the tree of value annotations beside the JSON, noting where Maps and Sets are. */
function checkValues(tree: unknown, json: unknown, path: string[], legacy: boolean, collections: Trie): void {
  if (Array.isArray(tree)) {
    const [kind, children] = tree as [unknown, unknown];
    if (children !== undefined) checkValues(children, json, path, legacy, collections);
    checkValue(kind, at(json, path), path);
    if (kind === 'map' || kind === 'set') addPath(collections, path);
    return;
  }
  if (!isRecord(tree)) throw new RefusedAnnotation(UNREADABLE);
  for (const [key, child] of Object.entries(tree)) {
    const below = [...path, ...parsePath(key, legacy)];
    checkNames(below);
    checkValues(child, json, below, legacy, collections);
  }
}

/** Every path the references name: where an object is, and where it goes. */
function referencePaths(references: unknown): string[] {
  const paths: string[] = [];
  const add = (list: unknown) => {
    if (!Array.isArray(list)) throw new RefusedAnnotation(UNREADABLE);
    for (const path of list) {
      if (typeof path !== 'string') throw new RefusedAnnotation(UNREADABLE);
      paths.push(path);
    }
  };
  const addRecord = (record: unknown) => {
    if (!isRecord(record)) throw new RefusedAnnotation(UNREADABLE);
    for (const [from, to] of Object.entries(record)) {
      paths.push(from);
      add(to);
    }
  };
  if (Array.isArray(references)) {
    const [root, others] = references as [unknown, unknown];
    add(root);
    if (others !== undefined) addRecord(others);
  } else addRecord(references);
  return paths;
}

interface Step {
  node: unknown;
  key: string;
  parent: Step | null;
}

/** The path of the first object key of the raw JSON that no input may use, or null. */
function refusedKey(json: unknown): string[] | null {
  // The path is built only for a key found, from its parents: one per item walked would cost a list each.
  const pathOf = (step: Step | null, last: string): string[] => {
    const names = [last];
    for (let at = step; at && at.parent; at = at.parent) names.push(at.key);
    return names.reverse();
  };
  const pending: Step[] = [{ node: json, key: '', parent: null }];
  while (pending.length > 0) {
    const step = pending.pop() as Step;
    const { node } = step;
    if (node === null || typeof node !== 'object') continue;
    if (Array.isArray(node)) {
      node.forEach((child, i) => pending.push({ node: child, key: String(i), parent: step }));
      continue;
    }
    for (const [key, child] of Object.entries(node)) {
      if (REFUSED_KEYS.has(key)) return pathOf(step, key);
      pending.push({ node: child, key, parent: step });
    }
  }
  return null;
}

/**
 * Throws RefusedAnnotation when the payload carries what no input needs: a key that reaches an object's
 * prototype, a non-finite number, a bigint of more than MAX_BIGINT_DIGITS digits, or a reference into a Map or a
 * Set. Linear in the payload's text. The size and nesting that references give are measured once they are in
 * place.
 */
export function checkPayload(payload: unknown): void {
  if (!isRecord(payload)) return;
  const { json, meta } = payload;
  const key = refusedKey(json);
  if (key !== null) checkNames(key);
  if (meta === undefined || meta === null) return;
  if (!isRecord(meta)) throw new RefusedAnnotation(UNREADABLE);
  const legacy = !(typeof meta.v === 'number' && meta.v >= 1);
  const collections = trie();
  if (meta.values !== undefined) checkValues(meta.values, json, [], legacy, collections);
  if (meta.referentialEqualities === undefined) return;
  for (const text of referencePaths(meta.referentialEqualities)) {
    const path = parsePath(text, legacy);
    checkNames(path);
    if (entersCollection(collections, path))
      throw new RefusedAnnotation(`${label(path)}A reference may not point into a Map or a Set.`);
  }
}
