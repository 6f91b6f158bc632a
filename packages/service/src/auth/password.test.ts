import { expect, test } from 'vitest';

import { testClock } from '../testing.js';
import { PASSWORD_CHECKS_BUSY, PasswordHashing, TOO_MANY_PASSWORD_CHECKS } from './password.js';

/** Hashes that finish when told: what is waiting and what runs stays put while the test looks. */
function heldHashes() {
  const held = new Map<string, () => void>();
  const started: string[] = [];
  const hash = (name: string) => () =>
    new Promise<string>((resolve) => {
      started.push(name);
      held.set(name, () => resolve(name));
    });
  return { hash, started, finish: (name: string) => held.get(name)?.() };
}

/** Answers the outcome of a run: its value, or the text it was refused with. */
const outcome = (run: Promise<string>): Promise<string> => run.catch((error: Error) => error.message);

test('hashes wait by address in turns, one address at most 12 of them, all addresses at most 256', async () => {
  const hashing = new PasswordHashing(testClock());
  const { hash, started, finish } = heldHashes();
  const flood = Array.from({ length: 15 }, (_, i) => outcome(hashing.run('127.0.0.2', hash(`flood ${i}`))));
  // Two run, twelve wait, the rest are refused at once.
  expect(await Promise.all(flood.slice(14))).toEqual([TOO_MANY_PASSWORD_CHECKS]);
  const real = outcome(hashing.run('127.0.0.3', hash('real')));
  finish('flood 0');
  finish('flood 1');
  await new Promise((resolve) => setImmediate(resolve));
  // The places freed go to the flood's first waiting hash, then to the other address's, before the flood's next.
  expect(started).toEqual(['flood 0', 'flood 1', 'flood 2', 'real']);
  for (let address = 10; address < 40; address++)
    for (let i = 0; i < 10; i++) void outcome(hashing.run(`127.0.1.${address}`, hash(`other ${address}`)));
  await expect(outcome(hashing.run('127.0.2.1', hash('late')))).resolves.toBe(PASSWORD_CHECKS_BUSY);
  finish('real');
  await expect(real).resolves.toBe('real');
});

test('60 hashes a minute per address: the 61st is refused, other addresses are not, a minute later it passes', async () => {
  const clock = testClock();
  const hashing = new PasswordHashing(clock);
  const done = async () => 'hashed';
  for (let i = 0; i < 60; i++) await hashing.run('127.0.0.2', done);
  await expect(outcome(hashing.run('127.0.0.2', done))).resolves.toBe(TOO_MANY_PASSWORD_CHECKS);
  await expect(hashing.run('127.0.0.3', done)).resolves.toBe('hashed');
  clock.advance(60_001);
  await expect(hashing.run('127.0.0.2', done)).resolves.toBe('hashed');
});
