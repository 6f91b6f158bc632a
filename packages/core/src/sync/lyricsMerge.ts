// Two devices' edits of one song's lyrics, both made on the same stored text, put together line by line.
import { diff3Merge } from 'node-diff3';

/**
 * The lyrics holding both edits, or null where both changed the same lines (or lines next to each other). Lines
 * both added at one place are all kept, theirs (the service took them first) before ours: nothing either typed is
 * lost.
 */
export function mergeLyrics(base: string, theirs: string, ours: string): string | null {
  const regions = diff3Merge(ours.split('\n'), base.split('\n'), theirs.split('\n'), {
    excludeFalseConflicts: true,
  });
  const lines: string[] = [];
  for (const region of regions) {
    if (region.ok) lines.push(...region.ok);
    else if (region.conflict && region.conflict.o.length === 0)
      lines.push(...region.conflict.b, ...region.conflict.a);
    else return null;
  }
  return lines.join('\n');
}
