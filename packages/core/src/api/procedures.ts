// What the page relies on in the service's answers, one schema per procedure. Only the fields callers read are
// checked; other fields pass through untouched. Times travel as ISO texts in UTC, session times as milliseconds.

import { z, type ZodType } from 'zod';

const isoTime = z.string().datetime({ offset: true });
const success = z.unknown();

export const publicUserSchema = z.object({ id: z.string().min(1) }).passthrough();

export const songSchema = z
  .object({
    id: z.string().min(1),
    title: z.string(),
    // A song without lyrics may come as null; it reads as "".
    lyrics: z.string().nullish(),
    bpm: z.number().nullish(),
    key: z.string().nullish(),
    genre: z.string().nullish(),
    metronomeSettings: z.record(z.unknown()).nullish(),
    createdAt: isoTime,
    updatedAt: isoTime,
    deletedAt: isoTime.nullable(),
  })
  .passthrough();

export const songListItemSchema = songSchema.extend({
  projectIds: z.array(z.string()),
  projectLinks: z
    .array(z.object({ projectId: z.string(), pinnedVersionId: z.string().nullish() }).passthrough())
    .optional(),
});

export const songUpdateResultSchema = songSchema.extend({
  conflict: z.boolean(),
  conflictOutcome: z.enum(['apply-incoming', 'keep-service']).nullable(),
});

export const profileSchema = z
  .object({
    id: z.string().min(1),
    emailVerified: z.boolean(),
    preferences: z.record(z.unknown()).nullable(),
    preferencesUpdatedAt: isoTime.nullable(),
  })
  .passthrough();

// A type outside the known ones reads as a plain project; a cover that cannot be drawn is drawn from the id.
export const projectSummarySchema = z
  .object({
    id: z.string().min(1),
    name: z.string(),
    type: z.string(),
    cover: z.unknown(),
    songCount: z.number().int().nonnegative(),
    targetCount: z.number().nullish(),
  })
  .passthrough();

export const projectEntrySchema = z
  .object({
    song: songSchema,
    membership: z
      .object({
        position: z.number().nullish(),
        pinnedVersionId: z.string().nullish(),
        pinnedVersion: z
          .object({ versionNumber: z.number().int(), lyrics: z.string() })
          .passthrough()
          .nullish(),
      })
      .passthrough(),
  })
  .passthrough();

export const projectDetailSchema = z
  .object({
    id: z.string().min(1),
    name: z.string(),
    type: z.string(),
    description: z.string().nullish(),
    targetCount: z.number().nullish(),
    cover: z.unknown(),
    updatedAt: isoTime,
    songs: z.array(projectEntrySchema),
  })
  .passthrough();

export const songVersionSchema = z
  .object({
    id: z.string().min(1),
    versionNumber: z.number().int(),
    lyrics: z.string(),
    createdAt: isoTime,
    timestampedAt: isoTime.nullish(),
    pinnedInProjects: z
      .array(z.object({ projectId: z.string(), projectName: z.string() }).passthrough())
      .nullish(),
    changes: z
      .object({
        summary: z.object({ addedLines: z.number(), removedLines: z.number() }).passthrough().nullish(),
      })
      .passthrough()
      .nullish(),
  })
  .passthrough();

// Stored and saved exactly as the service sent it: the page reads only the title and the signing time.
export const timestampCertificateSchema = z
  .object({
    payload: z.object({ title: z.string() }).passthrough(),
    timestamp: z.object({ genTime: isoTime }).passthrough(),
  })
  .passthrough();

const certificateAnswer = z.object({ certificate: timestampCertificateSchema }).passthrough();

export const timestampSummarySchema = z
  .object({
    id: z.string().min(1),
    songVersionId: z.string().nullish(),
    songTitle: z.string(),
    versionNumber: z.number().int().nullable(),
    songStatus: z.enum(['active', 'trashed', 'deleted']),
    tsaGenTime: isoTime,
    tsaUrl: z.string(),
    tsaSerial: z.string(),
  })
  .passthrough();

export const trashItemSchema = z
  .object({
    type: z.enum(['song', 'project']),
    id: z.string().min(1),
    name: z.string(),
    deletedAt: isoTime,
    purgesAt: isoTime.nullable(),
    songCount: z.number().int().nullable(),
  })
  .passthrough();

export const sessionInfoSchema = z
  .object({
    userId: z.string().min(1),
    signedInAt: z.number().finite().nullable(),
    serverNow: z.number().finite(),
  })
  .passthrough();

/** One licence of the licences page; the page links only https addresses. */
export const dataSourceLicenseSchema = z
  .object({
    id: z.string().min(1),
    name: z.string(),
    usedFor: z.string(),
    licenseName: z.string(),
    copyright: z.string(),
    licenseUrl: z.string().nullish(),
    licenseText: z.string(),
  })
  .passthrough();

export const rhymeResultSchema = z
  .object({
    word: z.string(),
    syllables: z.number().int().nonnegative(),
    confidence: z.number().finite(),
    rhymeType: z.enum(['perfect', 'near', 'assonance', 'sounds-like']),
    isCommon: z.boolean().optional(),
    frequency: z.number().finite().optional(),
    partOfSpeech: z.string().optional(),
    definition: z.string().optional(),
    matchedSyllables: z.number().int().positive().optional(),
  })
  .passthrough();

// A list the service leaves out counts as empty.
const rhymeList = z.array(rhymeResultSchema).default([]);
const rhymeLists = z
  .object({ perfect: rhymeList, near: rhymeList, assonance: rhymeList, source: z.string().optional() })
  .passthrough();
const wordList = z.array(z.string());

export const wordBankEntrySchema = z
  .object({
    id: z.string().min(1),
    word: z.string(),
    notes: z.string().nullish(),
    tags: z.array(z.string()).default([]),
    source: z.object({ kind: z.string(), seed: z.string().nullish() }).passthrough().nullish(),
    linkedSongId: z.string().nullish(),
  })
  .passthrough();

export const procedureResults = {
  'auth.login': z.object({ token: z.string().min(1), user: publicUserSchema }).passthrough(),
  'auth.oauthProviders': z.object({ google: z.boolean(), facebook: z.boolean() }).passthrough(),
  'auth.initDesktopOAuth': z
    .object({ nonce: z.string().min(1), oauthUrl: z.string().url(), userCode: z.string() })
    .passthrough(),
  'auth.pollDesktopOAuth': z
    .object({ ready: z.boolean(), token: z.string().nullable(), userJson: z.string().nullable() })
    .passthrough(),
  'auth.requestEmailVerification': success,
  'user.getProfile': profileSchema,
  'user.patchPreferences': success,
  'user.updatePreferences': success,
  'user.exportMyData': z.unknown(),
  'user.deleteMyAccount': success,
  'song.list': z.array(songListItemSchema),
  'song.create': songSchema,
  'song.update': songUpdateResultSchema,
  'song.delete': z.object({ trashed: z.boolean() }).passthrough(),
  'song.listChangedSince': z
    .object({ changed: z.array(songSchema), tombstoned: z.array(z.string()), nextCursor: z.string() })
    .passthrough(),
  'song.listVersions': z.object({ items: z.array(songVersionSchema), hasMore: z.boolean() }).passthrough(),
  'song.restoreVersion': songSchema,
  'song.deleteVersion': success,
  'timestamp.create': certificateAnswer,
  'timestamp.get': certificateAnswer,
  'timestamp.list': z.object({ items: z.array(timestampSummarySchema), hasMore: z.boolean() }).passthrough(),
  'project.list': z.array(projectSummarySchema),
  'project.getById': projectDetailSchema,
  'project.create': z.object({ id: z.string().min(1) }).passthrough(),
  'project.update': success,
  'project.delete': z.object({ trashed: z.boolean() }).passthrough(),
  'project.setSongs': success,
  'project.addSong': success,
  'project.removeSong': success,
  'project.reorder': success,
  'project.setPinnedVersion': success,
  'project.importBundle': z
    .object({
      projectId: z.string().min(1),
      songs: z.array(z.object({ position: z.number(), createdSongId: z.string().min(1) }).passthrough()),
    })
    .passthrough(),
  'trash.list': z
    .object({ items: z.array(trashItemSchema), count: z.number().int().nonnegative() })
    .passthrough(),
  'trash.restoreSong': success,
  'trash.restoreProject': success,
  'trash.purgeSong': success,
  'trash.purgeProject': success,
  'trash.empty': z.object({ purgedSongIds: z.array(z.string()) }).passthrough(),
  'trash.purgeExpired': z.object({ purged: z.number(), purgedSongIds: z.array(z.string()) }).passthrough(),
  'sync.sessionInfo': sessionInfoSchema,
  'sync.classifyIds': z
    .object({ owned: z.array(z.string()), foreign: z.array(z.string()), unknown: z.array(z.string()) })
    .passthrough(),
  'storage.backup': success,
  'storage.backupAll': z.object({ succeeded: z.number() }).passthrough(),
  'feedback.submit': success,
  'licenses.list': z.array(dataSourceLicenseSchema),
  'rhyme.getAllSuggestionsWithFallback': rhymeLists,
  'rhyme.getAllSuggestions': rhymeLists,
  'rhyme.getSoundsLike': z.array(rhymeResultSchema),
  'rhyme.findMultiSyllable': z
    .object({
      results: z.array(rhymeResultSchema),
      syllables: z.number().int(),
      querySyllableCount: z.number().int().optional(),
      queryPhonemes: z.array(z.string()).optional(),
    })
    .passthrough(),
  'rhyme.getWordFamily': wordList,
  'rhyme.analyzeLineEndRhymes': z.record(
    z
      .object({
        suffixKey: z.string(),
        color: z.string(),
        words: z.union([z.array(z.string()), z.set(z.string())]),
      })
      .passthrough(),
  ),
  'rhyme.getStressPatterns': z.record(z.string()),
  'rhyme.autocompleteWordsByPrefix': z.array(z.string()),
  'thesaurus.getSynonyms': wordList,
  'lexiloom.getAdjectives': wordList,
  'lexiloom.getAssociations': wordList,
  'lexiloom.searchSlang': z.array(z.object({ phrase: z.string(), meaning: z.string() }).passthrough()),
  'lexiloom.searchPhrases': z.array(z.object({ phrase: z.string(), meaning: z.string() }).passthrough()),
  'lexiloom.searchFigures': z.array(
    z.object({ figure: z.string(), definition: z.string(), example: z.string() }).passthrough(),
  ),
  'ai.getMetaphors': z.object({ metaphors: z.array(z.string()), similes: z.array(z.string()) }).passthrough(),
  'ai.aiRhymes': z.object({ rhymes: z.array(z.string()) }).passthrough(),
  'ai.suggestLine': z.object({ suggestions: z.array(z.string()) }).passthrough(),
  'ai.generateSection': z.object({ section: z.string() }).passthrough(),
  'ai.generateSong': z.object({ song: z.string() }).passthrough(),
  'ai.feedback': z.object({ feedback: z.string() }).passthrough(),
  'ai.chat': z.object({ reply: z.string() }).passthrough(),
  'ai.transcribeImage': z.object({ text: z.string() }).passthrough(),
  'wordbank.list': z.array(wordBankEntrySchema),
  'wordbank.create': success,
  'wordbank.delete': success,
} satisfies Record<string, ZodType>;

export type ProcedureName = keyof typeof procedureResults;
export type ProcedureResult<P extends ProcedureName> = z.output<(typeof procedureResults)[P]>;

export type ServiceSong = z.output<typeof songSchema>;
export type ServiceSongListItem = z.output<typeof songListItemSchema>;
export type ServiceProfile = z.output<typeof profileSchema>;
export type SessionInfo = z.output<typeof sessionInfoSchema>;
export type ServiceProjectSummary = z.output<typeof projectSummarySchema>;
export type ServiceProjectDetail = z.output<typeof projectDetailSchema>;
export type ServiceProjectEntry = z.output<typeof projectEntrySchema>;
export type ServiceSongVersion = z.output<typeof songVersionSchema>;
export type ServiceTrashItem = z.output<typeof trashItemSchema>;
export type TimestampCertificate = z.output<typeof timestampCertificateSchema>;
export type TimestampSummary = z.output<typeof timestampSummarySchema>;
export type DataSourceLicense = z.output<typeof dataSourceLicenseSchema>;

/** An answer of the service that lacks, or mistypes, a field the page reads. */
export class ServiceAnswerError extends Error {
  constructor(
    readonly procedure: ProcedureName,
    readonly field: string,
    message: string,
  ) {
    super(message);
    this.name = 'ServiceAnswerError';
  }
}

function describeIssue(procedure: ProcedureName, issue: z.ZodIssue): ServiceAnswerError {
  const field = issue.path.length > 0 ? issue.path.join('.') : '(the answer)';
  const missing = issue.code === 'invalid_type' && issue.received === 'undefined';
  return new ServiceAnswerError(
    procedure,
    field,
    missing
      ? `The service's answer to ${procedure} lacks the field ${field}.`
      : `The service's answer to ${procedure} has an invalid field ${field}: ${issue.message}.`,
  );
}

/** The answer checked against what the page reads; throws one error naming the procedure and the first bad field. */
export function parseProcedureResult<P extends ProcedureName>(
  procedure: P,
  value: unknown,
): ProcedureResult<P> {
  const parsed = procedureResults[procedure].safeParse(value);
  if (!parsed.success) throw describeIssue(procedure, parsed.error.issues[0]!);
  return parsed.data as ProcedureResult<P>;
}
