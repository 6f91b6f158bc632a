// The slang and figure-of-speech lists written for this service: read from their files at start-up and checked
// entry by entry, so a broken list stops the service with the file and entry named instead of answering wrongly.
import { readFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { z, type ZodIssue } from 'zod';

import type { CuratedLists, SlangRegister } from '../services.js';
import { normaliseKeyword, startsAWord } from './keyword.js';

/** Mildest first: a search admits every register up to the one it names. */
export const SLANG_REGISTERS = ['mild', 'strong', 'vulgar'] as const satisfies readonly SlangRegister[];

const text = (max: number) => z.string().trim().min(1).max(max);

const slangEntry = z
  .object({
    phrase: text(100),
    meaning: text(300),
    register: z.enum(SLANG_REGISTERS),
    tags: z.array(text(40)).max(10),
  })
  .strict();
const figureEntry = z
  .object({
    figure: text(60),
    definition: text(400),
    examples: z.array(text(200)).min(1).max(10),
  })
  .strict();

export type SlangEntry = z.output<typeof slangEntry>;
export type FigureEntry = z.output<typeof figureEntry>;

export interface CuratedFiles {
  slang: string;
  figures: string;
}

// From the module's own path, not `new URL(..., import.meta.url)`: under a page test's DOM the global URL is the
// DOM's, which Node's fileURLToPath refuses.
const here = dirname(fileURLToPath(import.meta.url));

export const CURATED_FILES: CuratedFiles = {
  slang: join(here, 'slang.json'),
  figures: join(here, 'figures.json'),
};

function describe(file: string, entries: unknown, issue: ZodIssue): string {
  const [index, ...field] = issue.path;
  const name = basename(file);
  if (typeof index !== 'number') return `${name}: ${issue.message}`;
  const entry = Array.isArray(entries) ? (entries[index] as Record<string, unknown> | undefined) : undefined;
  const label = entry && typeof entry === 'object' ? (entry.phrase ?? entry.figure) : undefined;
  const named = typeof label === 'string' ? ` ("${label}")` : '';
  const where = field.length > 0 ? `${field.join('.')}: ` : '';
  return `${name}, entry ${index + 1}${named}: ${where}${issue.message}`;
}

function readList<T>(file: string, schema: z.ZodType<T, z.ZodTypeDef, unknown>): T[] {
  let entries: unknown;
  try {
    entries = JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    throw new Error(`${basename(file)} could not be read: ${(error as Error).message}`);
  }
  const parsed = z.array(schema).min(1).safeParse(entries);
  if (!parsed.success) throw new Error(describe(file, entries, parsed.error.issues[0] as ZodIssue));
  return parsed.data;
}

/** Each entry once, from the first test in order that it passes, until `limit` are found. */
function tiered<T>(entries: readonly T[], tests: ((entry: T) => boolean)[], limit: number): T[] {
  const found: T[] = [];
  const taken = new Set<T>();
  for (const test of tests) {
    for (const entry of entries) {
      if (found.length >= limit) return found;
      if (!taken.has(entry) && test(entry)) {
        taken.add(entry);
        found.push(entry);
      }
    }
  }
  return found;
}

/** Reads and checks both lists; throws with the file and the first bad entry named. */
export function loadCuratedLists(files: CuratedFiles = CURATED_FILES): CuratedLists {
  const slang = readList(files.slang, slangEntry).map((entry) => ({
    ...entry,
    rank: SLANG_REGISTERS.indexOf(entry.register),
    lower: {
      phrase: entry.phrase.toLowerCase(),
      meaning: entry.meaning.toLowerCase(),
      tags: entry.tags.map((tag) => tag.toLowerCase()),
    },
  }));
  const figures = readList(files.figures, figureEntry).map((entry) => ({
    ...entry,
    lower: {
      figure: entry.figure.toLowerCase(),
      definition: entry.definition.toLowerCase(),
      examples: entry.examples.map((example) => example.toLowerCase()),
    },
  }));

  return {
    slang(keyword, limit, maxRegister) {
      const wanted = normaliseKeyword(keyword);
      const ceiling = SLANG_REGISTERS.indexOf(maxRegister);
      const allowed = slang.filter((entry) => entry.rank <= ceiling);
      return tiered(
        allowed,
        [
          (e) => startsAWord(e.lower.phrase, wanted),
          (e) => e.lower.tags.some((tag) => startsAWord(tag, wanted)),
          (e) => startsAWord(e.lower.meaning, wanted),
        ],
        limit,
      ).map(({ phrase, meaning }) => ({ phrase, meaning }));
    },
    figures(keyword, limit) {
      const wanted = normaliseKeyword(keyword);
      return tiered(
        figures,
        [
          (e) => startsAWord(e.lower.figure, wanted),
          (e) => startsAWord(e.lower.definition, wanted),
          (e) => e.lower.examples.some((example) => startsAWord(example, wanted)),
        ],
        limit,
      ).map((entry) => {
        const at = entry.lower.examples.findIndex((example) => startsAWord(example, wanted));
        return {
          figure: entry.figure,
          definition: entry.definition,
          example: entry.examples[Math.max(at, 0)] as string,
        };
      });
    },
  };
}
