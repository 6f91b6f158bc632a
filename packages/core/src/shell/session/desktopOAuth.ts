/** A six-digit code reads as "123 456"; any other code stays as it is. */
export function formatUserCode(code: string): string {
  return /^\d{6}$/.test(code) ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}
