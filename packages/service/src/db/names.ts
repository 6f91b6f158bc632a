/** A project name as names are compared: trimmed and ignoring case. */
export const projectNameKey = (name: string): string => name.trim().toLowerCase();
