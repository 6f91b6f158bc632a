// Lists the npm packages whose code reaches the built page, for the licence list (`scripts/gen-licenses`).
// Only modules that kept some code after tree-shaking count.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

import type { Plugin } from 'vite';

export interface ShippedPackage {
  name: string;
  /** The package's folder, where its licence file lies. */
  dir: string;
}

/** The package a module file belongs to: the folder after its last "node_modules/"; null for our own sources. */
export function packageOfModule(id: string): ShippedPackage | null {
  const path = id.replace(/\?.*$/, '');
  const marker = '/node_modules/';
  const at = path.lastIndexOf(marker);
  if (at < 0) return null;
  const parts = path.slice(at + marker.length).split('/');
  const segments = parts[0]?.startsWith('@') ? 2 : 1;
  if (parts.length <= segments) return null;
  const name = parts.slice(0, segments).join('/');
  return { name, dir: path.slice(0, at + marker.length) + name };
}

/** `copied` are packages whose files reach the page by a copy rather than through a module. */
export function shippedPackages(outFile: string, copied: readonly ShippedPackage[] = []): Plugin {
  return {
    name: 'versari-shipped-packages',
    apply: 'build',
    generateBundle(_options, bundle) {
      const found = new Map<string, ShippedPackage>(copied.map((pkg) => [pkg.dir, pkg]));
      for (const output of Object.values(bundle)) {
        if (output.type !== 'chunk') continue;
        for (const [id, module] of Object.entries(output.modules)) {
          if (module.renderedLength === 0) continue;
          const pkg = packageOfModule(id);
          if (pkg) found.set(pkg.dir, pkg);
        }
      }
      const list = [...found.values()].sort(
        (a, b) => a.name.localeCompare(b.name) || a.dir.localeCompare(b.dir),
      );
      mkdirSync(dirname(outFile), { recursive: true });
      writeFileSync(outFile, `${JSON.stringify(list, null, 2)}\n`);
    },
  };
}
