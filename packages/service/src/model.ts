// The shapes the service answers with. Times travel as ISO texts in UTC.

export interface PublicUser {
  id: string;
  email: string;
}

/** A song as the song procedures answer it; deletedAt is null for a live song. */
export interface SongRecord {
  id: string;
  title: string;
  lyrics: string;
  bpm: number | null;
  key: string | null;
  genre: string | null;
  metronomeSettings: Record<string, unknown> | null;
  createdAt: string;
  updatedAt: string;
  deletedAt: string | null;
}

export interface SongListItem extends SongRecord {
  projectIds: string[];
}

export type ConflictOutcome = 'apply-incoming' | 'keep-service';

export interface SongUpdateResult extends SongRecord {
  conflict: boolean;
  conflictOutcome: ConflictOutcome | null;
}

export interface SongChanges {
  changed: SongRecord[];
  tombstoned: string[];
  nextCursor: string;
}

export interface ProjectCover {
  angle: number;
  gradientFrom: string;
  gradientTo: string;
  glyph: string;
}

export interface ProjectSummary {
  id: string;
  name: string;
  cover: ProjectCover;
}

export interface TrashItem {
  type: 'song' | 'project';
  id: string;
  name: string;
  deletedAt: string;
  /** null when items stay in the trash for ever */
  purgesAt: string | null;
  songCount: number | null;
}

export interface Profile {
  id: string;
  email: string;
  emailVerified: boolean;
  preferences: Record<string, unknown> | null;
  preferencesUpdatedAt: string | null;
}

export interface SessionInfo {
  userId: string;
  /** milliseconds since the epoch, null when unknown */
  signedInAt: number | null;
  serverNow: number;
}

export interface Classification {
  owned: string[];
  foreign: string[];
  unknown: string[];
}

export interface DataLicence {
  id: string;
  name: string;
  licence: string;
  url: string;
}

export interface Success {
  success: true;
}
