import { describe, expect, test, vi } from 'vitest';

import {
  buildClientHeader,
  channelDisplayLabel,
  createClientHeaderSource,
  distributionChannel,
  getRequestHeaders,
} from './clientHeader';
import { setAuthToken } from './token';

describe('client header', () => {
  test.each([
    {
      version: '0.1.5',
      platform: 'linux-x86_64',
      channel: undefined,
      header: 'desktop/0.1.5 (linux-x86_64; direct)',
    },
    {
      version: '0.1.5-rc.1',
      platform: 'linux-x86_64',
      channel: 'beta',
      header: 'desktop/0.1.5-rc.1 (linux-x86_64; beta)',
    },
    {
      version: '1.2.3-' + 'a'.repeat(24),
      platform: 'x',
      channel: 'direct',
      header: `desktop/1.2.3-${'a'.repeat(24)} (x; direct)`,
    },
    {
      version: '0.1.5',
      platform: 'linux-x86_64',
      channel: 'Beta',
      header: 'desktop/0.1.5 (linux-x86_64; direct)',
    },
    {
      version: '0.1.5',
      platform: 'linux-x86_64',
      channel: 'a'.repeat(17),
      header: 'desktop/0.1.5 (linux-x86_64; direct)',
    },
    {
      version: '0.1.5',
      platform: 'linux-x86_64',
      channel: 7,
      header: 'desktop/0.1.5 (linux-x86_64; direct)',
    },
    { version: '0.1.5+b', platform: 'linux-x86_64', channel: undefined, header: null },
    { version: '0.1.5-RC1', platform: 'linux-x86_64', channel: undefined, header: null },
    { version: '1.2.3-' + 'a'.repeat(25), platform: 'linux-x86_64', channel: undefined, header: null },
    { version: '12345.1.1', platform: 'linux-x86_64', channel: undefined, header: null },
    { version: '0.1', platform: 'linux-x86_64', channel: undefined, header: null },
    { version: '0.1.5', platform: 'a'.repeat(33), channel: undefined, header: null },
    { version: '0.1.5', platform: 'Linux-x86_64', channel: undefined, header: null },
    { version: '0.1.5', platform: '', channel: undefined, header: null },
    { version: '0.1.5', platform: null, channel: undefined, header: null },
  ])('$version, $platform, $channel -> $header', ({ version, platform, channel, header }) => {
    expect(buildClientHeader({ version, platform, channel })).toBe(header);
  });

  test('the channel setting falls back to "direct"', () => {
    expect(distributionChannel(undefined)).toBe('direct');
    expect(distributionChannel('mas')).toBe('mas');
  });

  test('formed once: two concurrent first requests ask the host once, and the result is kept', async () => {
    let resolvePlatform: (value: unknown) => void = () => {};
    const platform = vi.fn(() => new Promise<unknown>((resolve) => (resolvePlatform = resolve)));
    const source = createClientHeaderSource({ version: '0.1.5', channel: undefined, platform });
    const first = source();
    const second = source();
    resolvePlatform('linux-x86_64');
    expect(await first).toBe('desktop/0.1.5 (linux-x86_64; direct)');
    expect(await second).toBe('desktop/0.1.5 (linux-x86_64; direct)');
    expect(await source()).toBe('desktop/0.1.5 (linux-x86_64; direct)');
    expect(platform).toHaveBeenCalledTimes(1);
  });

  test('a failed or malformed platform answer leaves the header out for the page life', async () => {
    const failing = vi.fn(() => Promise.reject(new Error('Command client_platform not found')));
    const source = createClientHeaderSource({ version: '0.1.5', channel: undefined, platform: failing });
    expect(await source()).toBeNull();
    expect(await source()).toBeNull();
    expect(failing).toHaveBeenCalledTimes(1);
    const upper = createClientHeaderSource({
      version: '0.1.5',
      channel: undefined,
      platform: async () => 'LINUX',
    });
    expect(await upper()).toBeNull();
  });

  test('outside the host the request headers carry only what can be formed', async () => {
    setAuthToken('');
    expect(await getRequestHeaders()).toEqual({});
    setAuthToken('t0k');
    expect(await getRequestHeaders()).toEqual({ Authorization: 'Bearer t0k' });
    setAuthToken(null);
  });
});

test.each([
  ['direct', 'direct download'],
  ['mas', 'Mac App Store'],
  ['beta', 'beta'],
  ['constructor', 'constructor'],
])('the channel %s reads "%s" on the Updates page', (channel, label) => {
  expect(channelDisplayLabel(channel)).toBe(label);
});
