import { describe, expect, test } from 'vitest';

import { chatRequest, feedbackRequest, sectionRequest, songRequest, suggestLineRequest } from './ai-requests';

const noInputs = { genre: '', mood: '', theme: '', style: '' };

describe('what the AI panel sends', () => {
  test('the new song sends no title, genre, key or bpm; Full Song falls back to pop, emotional, love, no style', () => {
    expect(suggestLineRequest('', {}, 'natural', '')).toEqual({ lyrics: '', tone: 'natural' });
    expect(songRequest(noInputs, {}, '')).toEqual({
      genre: 'pop',
      mood: 'emotional',
      theme: 'love',
      structure: ['verse', 'chorus', 'verse', 'chorus', 'bridge', 'chorus'],
    });
  });

  test('Full Song takes the inputs first, then the song', () => {
    const meta = { title: 'Night', genre: 'folk', key: 'Am', bpm: 90 };
    expect(songRequest(noInputs, meta).genre).toBe('folk');
    expect(songRequest({ genre: ' jazz ', mood: 'dark', theme: 'sea', style: 'Nina' }, meta)).toEqual({
      title: 'Night',
      genre: 'jazz',
      mood: 'dark',
      theme: 'sea',
      key: 'Am',
      bpm: 90,
      structure: ['verse', 'chorus', 'verse', 'chorus', 'bridge', 'chorus'],
      style: 'Nina',
    });
  });

  test.each([
    {
      name: 'a title of 150 for a song',
      got: () => songRequest(noInputs, { title: 't'.repeat(150) }).title,
      length: 100,
    },
    {
      name: 'a title of 300 for feedback',
      got: () => feedbackRequest('a', { title: 't'.repeat(300) }).title,
      length: 255,
    },
    {
      name: 'lyrics of 5000 for the chat',
      got: () => chatRequest([], 'l'.repeat(5000), {}).currentLyrics,
      length: 2000,
    },
    {
      name: 'lyrics of 60,000 for a line',
      got: () => suggestLineRequest('l'.repeat(60_000), {}, 'raw').lyrics,
      length: 50_000,
    },
    {
      name: 'lyrics of 60,000 for a section',
      got: () => sectionRequest('verse', 'l'.repeat(60_000), {}, 'raw').existingLyrics,
      length: 50_000,
    },
    {
      name: 'lyrics of 120,000 for feedback',
      got: () => feedbackRequest('l'.repeat(120_000), {}).lyrics,
      length: 100_000,
    },
    {
      name: 'a chat message of 12,000',
      got: () => chatRequest([{ role: 'user', content: 'm'.repeat(12_000) }], '', {}).messages[0]!.content,
      length: 10_000,
    },
  ])('$name is cut to $length', ({ got, length }) => {
    expect(got()).toHaveLength(length);
  });

  test('the lyrics keep their end for the tools and their start for feedback', () => {
    const lyrics = `${'a'.repeat(60_000)}END`;
    expect(suggestLineRequest(lyrics, {}, 'raw').lyrics.endsWith('END')).toBe(true);
    expect(feedbackRequest(`START${'a'.repeat(120_000)}`, {}).lyrics.startsWith('START')).toBe(true);
    expect(chatRequest([], `${'a'.repeat(3000)}END`, {}).currentLyrics.endsWith('END')).toBe(true);
  });

  test('the 11th chat message is sent with the 10 newest only', () => {
    const transcript = Array.from({ length: 11 }, (_, i) => ({
      role: (i % 2 === 0 ? 'user' : 'assistant') as 'user' | 'assistant',
      content: `m${i}`,
    }));
    expect(chatRequest(transcript, '', {}).messages.map((m) => m.content)).toEqual(
      transcript.slice(1).map((m) => m.content),
    );
  });

  test('metadata outside the limits and an empty or long language are left out', () => {
    const meta = { genre: 'g'.repeat(51), key: 'k'.repeat(21), bpm: 30 };
    expect(sectionRequest('chorus', 'x', meta, 'dark', '')).toEqual({
      sectionType: 'chorus',
      existingLyrics: 'x',
      tone: 'dark',
    });
    expect(feedbackRequest('x', { bpm: 999 }, 'l'.repeat(11))).toEqual({ lyrics: 'x' });
    expect(chatRequest([], '', { bpm: 120 }, 'de')).toEqual({
      messages: [],
      bpm: 120,
      preferredLanguage: 'de',
      currentLyrics: '',
    });
  });
});
