// The page's "/favicon.ico": the application's round violet badge, drawn at each size the icon holds (the
// window icon is the same drawing at 32 px) and stored as PNG images in one ICO file.
import { PNG } from 'pngjs';
import type { Plugin } from 'vite';

export const FAVICON_SIZES = [16, 24, 32, 48, 64, 256] as const;

const RING = [0xc4, 0xb5, 0xfd] as const;
const CENTRE = [0x6d, 0x28, 0xd9] as const;

/** The badge at `size` pixels square: a filled circle with a lighter ring, transparent outside. */
export function badgePng(size: number): Buffer {
  const png = new PNG({ width: size, height: size });
  const scale = size / 32;
  const middle = (size - 1) / 2;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const distance = Math.hypot(x - middle, y - middle) / scale;
      const at = (y * size + x) * 4;
      if (distance > 15.5) continue;
      const [r, g, b] = distance > 12.5 ? RING : CENTRE;
      png.data[at] = r;
      png.data[at + 1] = g;
      png.data[at + 2] = b;
      png.data[at + 3] = 0xff;
    }
  }
  return PNG.sync.write(png);
}

/** An ICO file of the badge at every size: the header, one directory entry per image, then the images. */
export function faviconIco(): Buffer {
  const images = FAVICON_SIZES.map((size) => ({ size, png: badgePng(size) }));
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, png }, index) => {
    const entry = 6 + 16 * index;
    header.writeUInt8(size === 256 ? 0 : size, entry);
    header.writeUInt8(size === 256 ? 0 : size, entry + 1);
    header.writeUInt8(0, entry + 2);
    header.writeUInt8(0, entry + 3);
    header.writeUInt16LE(1, entry + 4);
    header.writeUInt16LE(32, entry + 6);
    header.writeUInt32LE(png.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...images.map(({ png }) => png)]);
}

/** Adds "/favicon.ico" to the built page. */
export function favicon(): Plugin {
  return {
    name: 'versari-favicon',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'favicon.ico', source: faviconIco() });
    },
  };
}
