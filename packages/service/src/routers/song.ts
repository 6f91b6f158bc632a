import { z } from 'zod';

import { protectedProcedure, router } from '../trpc.js';
import { CHANGE_ID, SONG_ID, songCreateInput, songUpdateInput } from './inputs.js';

const versionRef = z.object({
  songId: SONG_ID,
  versionNumber: z.number().int().min(1).max(Number.MAX_SAFE_INTEGER),
});

export const songRouter = router({
  list: protectedProcedure.query(({ ctx }) => ctx.services.songs.list(ctx.caller)),

  create: protectedProcedure.input(songCreateInput).mutation(({ ctx, input }) => {
    const { id, projectId, changeId, ...song } = input;
    return ctx.services.songs.create(ctx.caller, id, song, projectId ?? undefined, changeId);
  }),

  update: protectedProcedure.input(songUpdateInput).mutation(({ ctx, input }) =>
    ctx.services.songs.update(ctx.caller, {
      id: input.id,
      data: input.data,
      baseUpdatedAt: input.baseUpdatedAt ?? undefined,
      editedAt: input.editedAt ?? undefined,
      versionPreferences: input.versionPreferences,
      changeId: input.changeId,
    }),
  ),

  delete: protectedProcedure
    .input(z.object({ id: SONG_ID, changeId: CHANGE_ID }))
    .mutation(({ ctx, input }) => ctx.services.songs.delete(ctx.caller, input.id, input.changeId)),

  listVersions: protectedProcedure
    .input(z.object({ songId: SONG_ID, limit: z.number().int().min(1).max(100).default(20) }))
    .query(({ ctx, input }) => ctx.services.songs.listVersions(ctx.caller, input.songId, input.limit)),

  restoreVersion: protectedProcedure
    .input(versionRef)
    .mutation(({ ctx, input }) =>
      ctx.services.songs.restoreVersion(ctx.caller, input.songId, input.versionNumber),
    ),

  deleteVersion: protectedProcedure.input(versionRef).mutation(({ ctx, input }) => {
    ctx.services.songs.deleteVersion(ctx.caller, input.songId, input.versionNumber);
    return { success: true };
  }),

  listChangedSince: protectedProcedure
    .input(z.object({ cursor: z.string().max(64).nullable() }))
    .query(({ ctx, input }) => ctx.services.songs.changedSince(ctx.caller, input.cursor)),
});
