// `X-Versari-Client: desktop/<version> (<platform>; <channel>)`. A field that fails its pattern removes the whole
// header rather than sending a repaired value.

import { version as packageVersion } from '../../package.json';
import { getAuthToken } from './token';
import { clientPlatform } from './bridges';

export const CLIENT_HEADER = 'X-Versari-Client';

/** The application's version, as the client header and the feedback diagnostics name it. */
export const APP_VERSION: string = packageVersion;

const VERSION_PATTERN = /^\d{1,4}\.\d{1,4}\.\d{1,4}(?:-[0-9a-z.]{1,24})?$/;
const PLATFORM_PATTERN = /^[a-z0-9_-]{1,32}$/;
const CHANNEL_PATTERN = /^[a-z0-9_-]{1,16}$/;
export const DEFAULT_CHANNEL = 'direct';

const matches = (pattern: RegExp, value: unknown): value is string =>
  typeof value === 'string' && pattern.test(value);

/** A channel setting that is absent or malformed reads as "direct". */
export function distributionChannel(setting: unknown): string {
  return matches(CHANNEL_PATTERN, setting) ? setting : DEFAULT_CHANNEL;
}

const CHANNEL_LABELS: Readonly<Record<string, string>> = { direct: 'direct download', mas: 'Mac App Store' };

/** How the Updates page names a channel; one without a label of its own reads as itself. */
export function channelDisplayLabel(channel: string): string {
  return Object.hasOwn(CHANNEL_LABELS, channel) ? CHANNEL_LABELS[channel]! : channel;
}

export function buildClientHeader(fields: {
  version: unknown;
  platform: unknown;
  channel: unknown;
}): string | null {
  if (!matches(VERSION_PATTERN, fields.version) || !matches(PLATFORM_PATTERN, fields.platform)) return null;
  return `desktop/${fields.version} (${fields.platform}; ${distributionChannel(fields.channel)})`;
}

/** Forms the header once, on first use, and keeps the result (also when there is none) for the page's life. */
export function createClientHeaderSource(options: {
  version: unknown;
  channel: unknown;
  platform: () => Promise<unknown>;
}): () => Promise<string | null> {
  let value: Promise<string | null> | null = null;
  return () => {
    value ??= options.platform().then(
      (platform) => buildClientHeader({ version: options.version, platform, channel: options.channel }),
      () => null,
    );
    return value;
  };
}

/** This build's distribution channel. */
export const DISTRIBUTION_CHANNEL: string = distributionChannel(
  import.meta.env?.VITE_VERSARI_DISTRIBUTION_CHANNEL,
);

export const getClientHeader = createClientHeaderSource({
  version: packageVersion,
  channel: DISTRIBUTION_CHANNEL,
  platform: clientPlatform,
});

/** The headers of every request to the service; either is simply absent when it cannot be formed. */
export async function getRequestHeaders(): Promise<Record<string, string>> {
  const headers: Record<string, string> = {};
  const token = getAuthToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  const client = await getClientHeader();
  if (client) headers[CLIENT_HEADER] = client;
  return headers;
}
