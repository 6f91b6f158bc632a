// Between the service's song records and the local `Song`.

import type { MetronomeSettings, Song } from '../storage/syncDatabase';

/** What the song procedures answer; times as date values or ISO texts. */
export interface ServiceSongRecord {
  id: string;
  title: string;
  lyrics?: string | null;
  bpm?: number | null;
  key?: string | null;
  genre?: string | null;
  metronomeSettings?: MetronomeSettings | null;
  createdAt: string | Date;
  updatedAt: string | Date;
  deletedAt?: string | Date | null;
}

export interface ServiceSongData {
  title: string;
  lyrics: string;
  bpm?: number;
  key?: string;
  genre?: string;
  metronomeSettings?: MetronomeSettings;
}

const iso = (value: string | Date) => (value instanceof Date ? value.toISOString() : value);

export function toSong(record: ServiceSongRecord): Song {
  const song: Song = {
    id: record.id,
    title: record.title,
    lyrics: record.lyrics ?? '',
    createdAt: iso(record.createdAt),
    updatedAt: iso(record.updatedAt),
    deletedAt:
      record.deletedAt === null || record.deletedAt === undefined || record.deletedAt === ''
        ? null
        : iso(record.deletedAt),
  };
  if (record.bpm !== null && record.bpm !== undefined) song.bpm = record.bpm;
  if (record.key !== null && record.key !== undefined) song.key = record.key;
  if (record.genre !== null && record.genre !== undefined) song.genre = record.genre;
  if (record.metronomeSettings !== null && record.metronomeSettings !== undefined)
    song.metronomeSettings = record.metronomeSettings;
  return song;
}

/** Only the song's content: never its id, its times or the project it is to be filed in. */
export function toServiceSong(song: Song): ServiceSongData {
  const data: ServiceSongData = { title: song.title, lyrics: song.lyrics };
  if (song.bpm !== null && song.bpm !== undefined) data.bpm = song.bpm;
  if (typeof song.key === 'string' && song.key !== '') data.key = song.key;
  if (typeof song.genre === 'string' && song.genre !== '') data.genre = song.genre;
  if (song.metronomeSettings !== undefined) data.metronomeSettings = song.metronomeSettings;
  return data;
}
