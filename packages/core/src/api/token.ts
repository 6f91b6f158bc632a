// The session's bearer token, one per page. The session (sign-in, stored session, sign-out) sets it; everything
// else only reads it.

let token = '';

export function getAuthToken(): string {
  return token;
}

export function setAuthToken(value: string | null | undefined): void {
  token = value ?? '';
}
