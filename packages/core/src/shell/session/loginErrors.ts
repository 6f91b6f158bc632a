import { isNetworkError } from '../../api';

export const UNREACHABLE_TEXT =
  'Unable to reach the server. Please check your internet connection and try again.';
export const UNEXPECTED_TEXT = 'An unexpected error occurred. Please try again.';

/** The one text the sign-in screen shows for a failed attempt. */
export function describeLoginError(error: unknown): string {
  if (isNetworkError(error)) return UNREACHABLE_TEXT;
  // The service client's errors carry the service's own message.
  if (error instanceof Error) return error.message || UNEXPECTED_TEXT;
  return UNEXPECTED_TEXT;
}
