// Writes the licence list of what ships (build/licenses.json), from what the build used: the packages whose code
// reaches the page (listed by the page's build), the service's production tree, and the outside libraries linked
// into the host (checked against its link line). Data sets come first, then libraries by name. A shipped package
// without a licence file stops the build, naming it.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { basename, dirname, isAbsolute, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import type { DataSourceLicense } from '../model.js';
import { licenseListSchema } from './list.js';
import { DATA_SETS, USED_FOR } from './used-for.js';

export class LicenceListError extends Error {}

interface PackageJson {
  name?: string;
  version?: string;
  license?: unknown;
  author?: unknown;
  dependencies?: Record<string, string>;
  optionalDependencies?: Record<string, string>;
  peerDependencies?: Record<string, string>;
}

/** A shipped npm package, and the shipped package that brought it in (none for a direct one). */
export interface ShippedPackage {
  name: string;
  dir: string;
  parent: string | null;
}

export interface HostLibrary {
  id: string;
  name: string;
  usedFor: string;
  licenseName: string;
  licenseFile: string;
  link: string[];
}

function readJson<T>(path: string): T {
  try {
    return JSON.parse(readFileSync(path, 'utf8')) as T;
  } catch (error) {
    throw new LicenceListError(`Cannot read ${path}: ${(error as Error).message}`);
  }
}

const LICENCE_FILE = /^(licen[cs]e|copying)([-._].*)?$/i;

/** The package's own licence file, or null. */
export function licenceFileOf(dir: string): string | null {
  const names = readdirSync(dir).filter((name) => LICENCE_FILE.test(name));
  names.sort((a, b) => a.length - b.length || a.localeCompare(b));
  return names[0] ? join(dir, names[0]) : null;
}

function authorText(author: unknown): string | null {
  if (typeof author === 'string') return author.replace(/\s*[<(].*$/, '').trim() || null;
  if (author && typeof author === 'object' && typeof (author as { name?: unknown }).name === 'string')
    return (author as { name: string }).name;
  return null;
}

/**
 * The holder's notice: the licence's first copyright line with a year or a mark (a Debian file's Copyright
 * field), else a line naming a year of copyright, else the package's author.
 */
export function copyrightOf(text: string, name: string, author: unknown = null): string {
  const raw = text.split('\n');
  const lines = raw.map((line) => line.trim());
  for (const [i, line] of lines.entries()) {
    if (!/^(copyright\s*(:|\(c\)|©|\d{4})|\(c\)\s*\d|©)/i.test(line)) continue;
    if (/\[(yyyy|year)\]|\{yyyy\}|<year>/i.test(line)) continue;
    const holders = [line.replace(/^copyright:\s*/i, '')];
    // A Debian field goes on over indented lines: every holder it names.
    if (/^copyright:/i.test(line)) {
      for (let next = i + 1; next < raw.length && /^\s+\S/.test(raw[next]!); next++) holders.push(lines[next]!);
    }
    const notice = holders
      .map((holder, k) => (k < holders.length - 1 ? holder.replace(/\.$/, '') : holder).replace(/\s+/g, ' '))
      .join(', ');
    return /^(copyright|\(c\)|©)/i.test(notice) ? notice : `Copyright ${notice}`;
  }
  const named = lines.find(
    (line) => /copyright\s+(\(c\)\s*|©\s*)?\d{4}/i.test(line) && !/\[yyyy\]/i.test(line),
  );
  if (named) return named;
  const holder = authorText(author);
  return holder ? `Copyright ${holder}` : `Copyright the ${name} authors`;
}

/** The SPDX list's page for a single licence id; none for an expression. */
export function spdxUrl(licenseName: string): string | undefined {
  return /^[A-Za-z0-9.+-]+$/.test(licenseName)
    ? `https://spdx.org/licenses/${licenseName.replace(/\+$/, '')}.html`
    : undefined;
}

function licenceFields(name: string, dir: string) {
  const pkg = readJson<PackageJson>(join(dir, 'package.json'));
  const file = licenceFileOf(dir);
  if (!file)
    throw new LicenceListError(`${name}@${pkg.version ?? '?'} ships without a licence file (${dir}).`);
  const licenseText = readFileSync(file, 'utf8').trim();
  if (licenseText === '')
    throw new LicenceListError(`${name}@${pkg.version ?? '?'} has an empty licence file (${file}).`);
  const licenseName = typeof pkg.license === 'string' && pkg.license !== '' ? pkg.license : null;
  if (!licenseName)
    throw new LicenceListError(`${name}@${pkg.version ?? '?'} names no licence in its package.json.`);
  const url = spdxUrl(licenseName);
  return {
    version: pkg.version ?? '0.0.0',
    licenseName,
    copyright: copyrightOf(licenseText, name, pkg.author),
    ...(url ? { licenseUrl: url } : {}),
    licenseText,
  };
}

function declared(pkg: PackageJson): Set<string> {
  return new Set([...Object.keys(pkg.dependencies ?? {}), ...Object.keys(pkg.optionalDependencies ?? {})]);
}

interface NpmNode {
  version?: string;
  path?: string;
  missing?: boolean;
  dependencies?: Record<string, NpmNode>;
}

/** The service's production tree as npm resolves it; optional peers a package does not depend on are left out. */
export function serviceTree(root: string): ShippedPackage[] {
  let text: string;
  try {
    text = execFileSync('npm', ['ls', '--omit=dev', '--all', '--json', '--long', '-w', '@versari/service'], {
      cwd: root,
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch (error) {
    // npm ls exits non-zero for problems elsewhere in the tree; its JSON is still complete.
    text = (error as { stdout?: string }).stdout ?? '';
  }
  const tree = JSON.parse(text || '{}') as { dependencies?: Record<string, NpmNode> };
  const service = tree.dependencies?.['@versari/service'];
  if (!service?.path) throw new LicenceListError('npm ls did not list the service workspace.');
  const found = new Map<string, ShippedPackage>();
  const walk = (node: NpmNode, parent: string | null, wants: Set<string>) => {
    for (const [name, child] of Object.entries(node.dependencies ?? {})) {
      if (!wants.has(name) || !child.path || child.missing) continue;
      // Our own workspaces are linked into node_modules; their code is ours, not an outside package's.
      if (!realpathSync(child.path).includes('/node_modules/')) continue;
      if (found.has(child.path)) continue;
      found.set(child.path, { name, dir: child.path, parent });
      walk(child, name, declared(readJson<PackageJson>(join(child.path, 'package.json'))));
    }
  };
  walk(service, null, declared(readJson<PackageJson>(join(service.path, 'package.json'))));
  return [...found.values()];
}

/** The page's packages as its build listed them, each with a shipped package that depends on it, if any. */
export function pagePackages(listFile: string): ShippedPackage[] {
  if (!existsSync(listFile)) {
    throw new LicenceListError(`${listFile} is missing: the page's build writes it (make page).`);
  }
  const listed = readJson<{ name: string; dir: string }[]>(listFile);
  const manifests = listed.map((p) => ({ ...p, pkg: readJson<PackageJson>(join(p.dir, 'package.json')) }));
  return manifests.map(({ name, dir }) => {
    const parent = manifests.find(
      (other) =>
        other.name !== name &&
        (declared(other.pkg).has(name) || Object.keys(other.pkg.peerDependencies ?? {}).includes(name)),
    );
    return { name, dir, parent: parent?.name ?? null };
  });
}

/** The libraries on the host executable's link line (from the Ninja build file). */
export function hostLinkLine(buildNinja: string, target = 'packages/desktop/host/versari'): string[] {
  const lines = readFileSync(buildNinja, 'utf8').split('\n');
  const start = lines.findIndex((line) => line.startsWith(`build ${target}:`));
  if (start < 0) throw new LicenceListError(`${buildNinja} has no link step for ${target}.`);
  for (let i = start + 1; i < lines.length && lines[i]!.startsWith(' '); i += 1) {
    const match = /^\s+LINK_LIBRARIES = (.*)$/.exec(lines[i]!);
    if (match) return match[1]!.split(/\s+/).filter((item) => item !== '');
  }
  return [];
}

/**
 * The host's outside libraries, checked against its link line: every static library there that is not ours
 * must be listed, and every library listed with a link name must be linked.
 */
export function checkHostLibraries(
  libraries: readonly HostLibrary[],
  systemLibraries: readonly string[],
  linkLine: readonly string[],
): void {
  const linked = linkLine
    .filter((item) => !item.startsWith('-'))
    .map((item) => ({ item, file: basename(item) }));
  const covers = (lib: HostLibrary, file: string) =>
    lib.link.some((name) => file === name || file.startsWith(`${name}.`));
  for (const { item, file } of linked) {
    const ours = item.startsWith('packages/');
    if (ours || !file.endsWith('.a') || systemLibraries.includes(file)) continue;
    if (!libraries.some((lib) => covers(lib, file)))
      throw new LicenceListError(
        `The host links ${item}, which the host's list of outside libraries does not name.`,
      );
  }
  for (const lib of libraries) {
    for (const name of lib.link) {
      if (!linked.some(({ file }) => file === name || file.startsWith(`${name}.`)))
        throw new LicenceListError(`${lib.name} is listed with ${name}, which the host does not link.`);
    }
  }
}

/** The map's text; else the package that brought it in; else which program ships it. */
function usedFor(pkg: ShippedPackage, side: 'page' | 'service'): string {
  const known = USED_FOR[pkg.name];
  if (known) return known;
  if (pkg.parent) return `Used by ${pkg.parent}`;
  return side === 'page' ? 'The interface' : 'The service';
}

/** A data file the host ships as its resource or in its page (not linked, so not on the link line). */
export interface HostDataSet {
  id: string;
  name: string;
  usedFor: string;
  licenseName: string;
  licenseFile: string;
  /** The shipped files, from the repository's root or absolute (a Debian package's); each must be there. */
  files: string[];
}

export interface LicenceInputs {
  root: string;
  page: ShippedPackage[];
  service: ShippedPackage[];
  host: HostLibrary[];
  hostData?: HostDataSet[];
}

const byName = (a: DataSourceLicense, b: DataSourceLicense) =>
  a.name.localeCompare(b.name, 'en', { sensitivity: 'base' }) || a.id.localeCompare(b.id);

function hostLicenceText(root: string, name: string, licenseFile: string): string {
  const file = isAbsolute(licenseFile) ? licenseFile : join(root, licenseFile);
  if (!existsSync(file)) throw new LicenceListError(`${name} has no licence file at ${file}.`);
  return readFileSync(file, 'utf8').trim();
}

export function buildLicenceList({
  root,
  page,
  service,
  host,
  hostData = [],
}: LicenceInputs): DataSourceLicense[] {
  const data = new Map<string, DataSourceLicense>();
  const libraries = new Map<string, DataSourceLicense>();
  const shipped = [
    ...page.map((pkg) => ({ pkg, side: 'page' as const })),
    ...service.map((pkg) => ({ pkg, side: 'service' as const })),
  ];
  for (const { pkg, side } of shipped) {
    const { version, ...fields } = licenceFields(pkg.name, pkg.dir);
    const dataSet = DATA_SETS[pkg.name];
    if (dataSet) {
      data.set(`data:${pkg.name}`, {
        id: `data:${pkg.name}`,
        name: dataSet.name,
        usedFor: dataSet.usedFor,
        ...fields,
      });
      continue;
    }
    const id = `npm:${pkg.name}@${version}`;
    if (!libraries.has(id)) libraries.set(id, { id, name: pkg.name, usedFor: usedFor(pkg, side), ...fields });
  }
  for (const set of hostData) {
    for (const shipped of set.files) {
      const file = isAbsolute(shipped) ? shipped : join(root, shipped);
      if (!existsSync(file)) throw new LicenceListError(`${set.name} is listed, but its file ${file} is missing.`);
    }
    const licenseText = hostLicenceText(root, set.name, set.licenseFile);
    const url = spdxUrl(set.licenseName);
    data.set(`data:${set.id}`, {
      id: `data:${set.id}`,
      name: set.name,
      usedFor: set.usedFor,
      licenseName: set.licenseName,
      copyright: copyrightOf(licenseText, set.name),
      ...(url ? { licenseUrl: url } : {}),
      licenseText,
    });
  }
  for (const lib of host) {
    const licenseText = hostLicenceText(root, lib.name, lib.licenseFile);
    const url = spdxUrl(lib.licenseName);
    libraries.set(`host:${lib.id}`, {
      id: `host:${lib.id}`,
      name: lib.name,
      usedFor: lib.usedFor,
      licenseName: lib.licenseName,
      copyright: copyrightOf(licenseText, lib.name),
      ...(url ? { licenseUrl: url } : {}),
      licenseText,
    });
  }
  const list = [...[...data.values()].sort(byName), ...[...libraries.values()].sort(byName)];
  // What the service will refuse to serve is refused here, at build time.
  licenseListSchema.parse(list);
  return list;
}

export const repositoryRoot = fileURLToPath(new URL('../../../../', import.meta.url));

/** Everything the build shipped, as the list the service serves. */
export function generate(root: string = repositoryRoot): DataSourceLicense[] {
  const hostList = readJson<{
    libraries: HostLibrary[];
    systemLibraries: string[];
    dataSets?: HostDataSet[];
  }>(join(root, 'packages/desktop/host/cmake/third-party.json'));
  const buildNinja = join(root, 'build/build.ninja');
  if (!existsSync(buildNinja)) throw new LicenceListError(`${buildNinja} is missing: build the host first.`);
  checkHostLibraries(hostList.libraries, hostList.systemLibraries, hostLinkLine(buildNinja));
  return buildLicenceList({
    root,
    page: pagePackages(join(root, 'build/page-packages.json')),
    service: serviceTree(root),
    host: hostList.libraries,
    hostData: hostList.dataSets ?? [],
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const out = process.argv[2] ?? join(repositoryRoot, 'build/licenses.json');
  try {
    const list = generate();
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, `${JSON.stringify(list, null, 2)}\n`);
    console.log(`Licence list: ${list.length} entries in ${out}`);
  } catch (error) {
    console.error(`The licence list cannot be made: ${(error as Error).message}`);
    process.exit(1);
  }
}
