// The document importer's library files, copied among the page's own so that nothing is fetched from elsewhere:
// the recognition worker and its WebAssembly cores under /tesseract/, the English LSTM data under
// /tesseract/lang/, and the PDF library's character maps, standard fonts, colour profiles and wasm decoders under
// /pdfjs/. The PDF worker itself is bundled under /assets/ by its import.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';

import type { Plugin } from 'vite';

import { packageOfModule, type ShippedPackage } from './shipped-packages';

const require = createRequire(import.meta.url);

const packageDir = (name: string) => dirname(require.resolve(`${name}/package.json`));

/**
 * The English data of Debian's tesseract-ocr-eng, the command line's own: on the songs' scans it reads what the
 * command line reads, where the npm package's larger data misread number lines ("3 2 1" as "321"). Its licence is
 * listed with the host's data sets.
 */
export const ENGLISH_DATA = '/usr/share/tesseract-ocr/5/tessdata/eng.traineddata';

interface AssetFile {
  /** Address in the page, without the leading "/". */
  fileName: string;
  path: string;
  /** Shipped gzipped, as the recognition worker asks for its data. */
  gzip?: boolean;
}

interface Copy {
  /** Folder in the built page. */
  to: string;
  from: string;
  /** Files of `from` to take; every file of the folder when absent. */
  files?: (names: string[]) => string[];
}

function copies(): Copy[] {
  const tesseract = packageDir('tesseract.js');
  const core = packageDir('tesseract.js-core');
  const pdfjs = packageDir('pdfjs-dist');
  return [
    { to: 'tesseract', from: join(tesseract, 'dist'), files: () => ['worker.min.js'] },
    {
      to: 'tesseract',
      from: core,
      files: (names) => names.filter((n) => /^tesseract-core.*\.(js|wasm)$/.test(n)),
    },
    { to: 'pdfjs/cmaps', from: join(pdfjs, 'cmaps') },
    { to: 'pdfjs/standard_fonts', from: join(pdfjs, 'standard_fonts') },
    { to: 'pdfjs/wasm', from: join(pdfjs, 'wasm') },
    { to: 'pdfjs/iccs', from: join(pdfjs, 'iccs') },
  ];
}

/** Every copied file: its address in the page and where it comes from. */
export function importAssetFiles(): AssetFile[] {
  if (!existsSync(ENGLISH_DATA))
    throw new Error(
      `The English text-recognition data ${ENGLISH_DATA} is missing: install Debian's tesseract-ocr-eng (make deps).`,
    );
  const fromPackages = copies().flatMap(({ to, from, files }) => {
    const names = readdirSync(from).filter((name) => statSync(join(from, name)).isFile());
    return (files ? files(names) : names)
      .sort()
      .map((name) => ({ fileName: `${to}/${name}`, path: join(from, name) }));
  });
  return [...fromPackages, { fileName: 'tesseract/lang/eng.traineddata.gz', path: ENGLISH_DATA, gzip: true }];
}

/**
 * The package of every copied file, for the licence list: a file copied from a package is shipped as surely as a
 * module, so the list (and its check that each shipped package has a licence) covers it without a hand-kept list.
 */
export function importAssetPackages(): ShippedPackage[] {
  const found = new Map<string, ShippedPackage>();
  for (const { path } of importAssetFiles()) {
    const pkg = packageOfModule(path);
    if (pkg) found.set(pkg.dir, pkg);
  }
  return [...found.values()];
}

export function importAssets(): Plugin {
  return {
    name: 'versari-import-assets',
    apply: 'build',
    generateBundle() {
      for (const { fileName, path, gzip } of importAssetFiles()) {
        const bytes = readFileSync(path);
        this.emitFile({ type: 'asset', fileName, source: gzip ? gzipSync(bytes, { level: 9 }) : bytes });
      }
    },
  };
}
