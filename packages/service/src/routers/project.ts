import { z } from 'zod';

import type { Success } from '../model.js';
import { protectedProcedure, router } from '../trpc.js';
import { boundedArray, ENTITY_ID, SONG_ID, SONG_IDS, TIME, projectFields, songFields } from './inputs.js';

const ok: Success = { success: true };
const membership = z.object({ projectId: ENTITY_ID, songId: SONG_ID });

/** The most songs one imported project file makes. */
export const IMPORT_ENTRIES_LIMIT = 500;
const importedSong = z.object({
  title: z.string().min(1).max(255),
  lyrics: songFields.lyrics,
  bpm: z.number().min(40).max(300).optional(),
  key: z.string().max(50).optional(),
  genre: z.string().max(100).optional(),
  metronomeSettings: songFields.metronomeSettings,
});
const importedEntry = z.object({
  position: z.number().int().min(0),
  songId: SONG_ID.optional(),
  song: importedSong,
  pinned: z.object({ versionLabel: z.string().trim().min(1).max(100), lyrics: songFields.lyrics }).optional(),
});
const importBundleInput = z
  .object({
    id: ENTITY_ID.optional(),
    project: z.object({
      name: projectFields.name,
      type: projectFields.type,
      description: projectFields.description.optional(),
      targetCount: projectFields.targetCount.optional(),
      cover: projectFields.cover.optional(),
    }),
    entries: boundedArray(importedEntry, IMPORT_ENTRIES_LIMIT).refine(
      (entries) => new Set(entries.map((e) => e.position)).size === entries.length,
      'Entry positions must be distinct',
    ),
  })
  .refine(
    (input) =>
      input.id === undefined
        ? input.entries.every((e) => e.songId === undefined)
        : new Set(input.entries.map((e) => e.songId)).size === input.entries.length &&
          input.entries.every((e) => e.songId !== undefined),
    'A project id needs a distinct song id for every entry, and song ids a project id',
  );

export const projectRouter = router({
  list: protectedProcedure.query(({ ctx }) => ctx.services.projects.list(ctx.caller)),

  getById: protectedProcedure
    .input(z.object({ id: ENTITY_ID }))
    .query(({ ctx, input }) => ctx.services.projects.getById(ctx.caller, input.id)),

  create: protectedProcedure
    .input(
      z.object({
        name: projectFields.name,
        type: projectFields.type,
        description: projectFields.description.nullish(),
        targetCount: projectFields.targetCount.nullish(),
        status: projectFields.status.optional(),
        cover: projectFields.cover,
      }),
    )
    .mutation(({ ctx, input }) => ctx.services.projects.create(ctx.caller, input)),

  update: protectedProcedure
    .input(
      z.object({
        id: ENTITY_ID,
        baseUpdatedAt: TIME.optional(),
        data: z.object({
          name: projectFields.name.optional(),
          type: projectFields.type.optional(),
          description: projectFields.description.nullable().optional(),
          targetCount: projectFields.targetCount.nullable().optional(),
          status: projectFields.status.optional(),
          cover: projectFields.cover.nullable().optional(),
        }),
      }),
    )
    .mutation(({ ctx, input }): Success => {
      ctx.services.projects.update(ctx.caller, input.id, input.baseUpdatedAt, input.data);
      return ok;
    }),

  delete: protectedProcedure
    .input(z.object({ id: ENTITY_ID }))
    .mutation(({ ctx, input }) => ctx.services.projects.delete(ctx.caller, input.id)),

  setSongs: protectedProcedure
    .input(z.object({ projectId: ENTITY_ID, songIds: SONG_IDS }))
    .mutation(({ ctx, input }): Success => {
      ctx.services.projects.setSongs(ctx.caller, input.projectId, input.songIds);
      return ok;
    }),

  addSong: protectedProcedure.input(membership).mutation(({ ctx, input }): Success => {
    ctx.services.projects.addSong(ctx.caller, input.projectId, input.songId);
    return ok;
  }),

  removeSong: protectedProcedure.input(membership).mutation(({ ctx, input }): Success => {
    ctx.services.projects.removeSong(ctx.caller, input.projectId, input.songId);
    return ok;
  }),

  reorder: protectedProcedure
    .input(z.object({ projectId: ENTITY_ID, orderedSongIds: SONG_IDS }))
    .mutation(({ ctx, input }): Success => {
      ctx.services.projects.reorder(ctx.caller, input.projectId, input.orderedSongIds);
      return ok;
    }),

  importBundle: protectedProcedure
    .input(importBundleInput)
    .mutation(({ ctx, input }) => ctx.services.projectImport.importBundle(ctx.caller, input)),

  setPinnedVersion: protectedProcedure
    .input(membership.extend({ versionId: z.string().min(1).max(32).nullable() }))
    .mutation(({ ctx, input }): Success => {
      ctx.services.projects.setPinnedVersion(ctx.caller, input.projectId, input.songId, input.versionId);
      return ok;
    }),
});
