import { join, dirname } from 'node:path';

import { AccountStore } from './auth/accounts.js';
import { loadOrCreateSigningKey } from './authority/keyStore.js';
import { Signer } from './authority/signer.js';
import { DesktopSignInStore } from './auth/desktopSignIn.js';
import { Outbox } from './auth/mail.js';
import type { CloudDrives } from './backups/cloudFolder.js';
import { BackupStore } from './db/backups.js';
import { FeedbackStore } from './db/feedback.js';
import type { Db } from './db/open.js';
import { PreferenceStore } from './db/preferences.js';
import { ProjectImportStore } from './db/projectImport.js';
import { ProjectStore } from './db/projects.js';
import { SongStore } from './db/songs.js';
import { TimestampStore } from './db/timestamps.js';
import { TrashStore } from './db/trash.js';
import { WordBankStore } from './db/wordBank.js';
import { loadCuratedLists, type CuratedFiles } from './lexicon/curated.js';
import { DictionaryLexicon } from './lexicon/lexicon.js';
import { loadWordData, type WordData } from './lexicon/load.js';
import { createAiGateway } from './ai/gateway.js';
import { AI_CALLS_PER_MINUTE } from './ai/limits.js';
import { SlidingWindowLimit } from './auth/rateLimit.js';
import { licenceSource } from './licences/list.js';
import type { Clock, Lexicon, ServiceSettings, Services } from './services.js';

export interface WiringOptions {
  db: Db;
  /** The cloud drives backups can be written to; by default none. */
  cloudDrives?: CloudDrives;
  databasePath: string;
  clock: Clock;
  settings: ServiceSettings;
  /** The service's own address, known once it listens. */
  baseUrl: () => string;
  /** Reads the word data; by default the process's shared copy. */
  wordData?: () => Promise<WordData>;
  /** The word tools, when they run elsewhere (a worker thread); by default over `wordData` in this thread. */
  lexicon?: Lexicon;
  /** The slang and figure lists; by default the service's own. */
  curatedFiles?: CuratedFiles | undefined;
  /** The licence list the build wrote; null serves an empty list. */
  licensesPath?: string | null;
  /** The authority's private key; by default beside the database. */
  signingKeyPath?: string | undefined;
}

/** Everything behind the procedures, plus the stores the pages and test hooks use directly. */
export interface Wiring {
  services: Services;
  accounts: AccountStore;
  desktopSignIn: DesktopSignInStore;
  songs: SongStore;
  projects: ProjectStore;
  outbox: Outbox;
}

export function createServices(options: WiringOptions): Wiring {
  const { db, clock } = options;
  const outbox = new Outbox(join(dirname(options.databasePath), 'outbox'));
  const accounts = new AccountStore(db, clock, outbox, options.baseUrl);
  const desktopSignIn = new DesktopSignInStore(db, clock, accounts, options.baseUrl);
  const projects = new ProjectStore(db, clock);
  const signingKey = loadOrCreateSigningKey(
    options.signingKeyPath ?? join(dirname(options.databasePath), 'signing-key.pem'),
  );
  const timestamps = new TimestampStore(
    db,
    new Signer(
      signingKey,
      () => `${options.baseUrl()}/timestamp`,
      () => clock.now(),
    ),
  );
  const songs = new SongStore(db, clock, projects, timestamps);
  const backups = new BackupStore(
    db,
    clock,
    join(dirname(options.databasePath), 'backups'),
    options.cloudDrives,
  );
  backups.removeHalfWritten();
  return {
    accounts,
    desktopSignIn,
    songs,
    projects,
    outbox,
    services: {
      clock,
      settings: options.settings,
      accounts,
      desktopSignIn,
      preferences: new PreferenceStore(db, clock),
      songs,
      projects,
      projectImport: new ProjectImportStore(db, projects, songs),
      trash: new TrashStore(db, clock, songs, projects),
      backups,
      lexicon: options.lexicon ?? new DictionaryLexicon(options.wordData ?? loadWordData),
      curated: loadCuratedLists(options.curatedFiles),
      feedback: new FeedbackStore(db, clock),
      wordBank: new WordBankStore(db, clock),
      licences: licenceSource(options.licensesPath ?? null),
      timestamps,
      ai: createAiGateway(options.settings.ai),
      aiCalls: new SlidingWindowLimit(clock, AI_CALLS_PER_MINUTE, 60_000),
    },
  };
}
