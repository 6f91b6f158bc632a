import { PNG } from 'pngjs';
import { expect, test } from 'vitest';

import { FAVICON_SIZES, faviconIco } from '../favicon';

test('the icon file holds the badge at each size as a PNG the directory points at', () => {
  const ico = faviconIco();
  expect([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)]).toEqual([0, 1, 6]);
  const found = FAVICON_SIZES.map((size, index) => {
    const entry = 6 + 16 * index;
    const length = ico.readUInt32LE(entry + 8);
    const offset = ico.readUInt32LE(entry + 12);
    expect(offset + length).toBeLessThanOrEqual(ico.length);
    const image = PNG.sync.read(ico.subarray(offset, offset + length));
    const pixel = (x: number, y: number) => [
      ...image.data.subarray((y * size + x) * 4, (y * size + x) * 4 + 4),
    ];
    return {
      directory: [ico.readUInt8(entry), ico.readUInt8(entry + 1)],
      decoded: [image.width, image.height],
      corner: pixel(0, 0),
      centre: pixel(size >> 1, size >> 1),
      ring: pixel(size >> 1, Math.round(size / 32)),
    };
  });
  expect(found).toEqual(
    FAVICON_SIZES.map((size) => ({
      directory: size === 256 ? [0, 0] : [size, size],
      decoded: [size, size],
      corner: [0, 0, 0, 0],
      centre: [0x6d, 0x28, 0xd9, 0xff],
      ring: [0xc4, 0xb5, 0xfd, 0xff],
    })),
  );
});
