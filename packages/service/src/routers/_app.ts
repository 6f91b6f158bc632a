import { router } from '../trpc.js';
import { aiRouter } from './ai.js';
import { authRouter } from './auth.js';
import { feedbackRouter } from './feedback.js';
import { licensesRouter } from './licenses.js';
import { projectRouter } from './project.js';
import { lexiloomRouter } from './lexiloom.js';
import { rhymeRouter } from './rhyme.js';
import { songRouter } from './song.js';
import { storageRouter } from './storage.js';
import { syncRouter } from './sync.js';
import { thesaurusRouter } from './thesaurus.js';
import { timestampRouter } from './timestamp.js';
import { trashRouter } from './trash.js';
import { userRouter } from './user.js';
import { wordbankRouter } from './wordbank.js';

export const appRouter = router({
  auth: authRouter,
  user: userRouter,
  song: songRouter,
  project: projectRouter,
  trash: trashRouter,
  sync: syncRouter,
  storage: storageRouter,
  licenses: licensesRouter,
  ai: aiRouter,
  rhyme: rhymeRouter,
  feedback: feedbackRouter,
  thesaurus: thesaurusRouter,
  lexiloom: lexiloomRouter,
  wordbank: wordbankRouter,
  timestamp: timestampRouter,
});

/** The service's procedures as the page's client sees them. */
export type AppRouter = typeof appRouter;
