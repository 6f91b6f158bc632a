/** An id made on this device: the prefix, an underscore and a random version-4 UUID. */
export function generateClientId(prefix: string): string {
  return `${prefix}_${globalThis.crypto.randomUUID()}`;
}
