import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, describe, expect, test } from 'vitest';

import {
  buildLicenceList,
  checkHostLibraries,
  copyrightOf,
  generate,
  pagePackages,
  repositoryRoot,
  serviceTree,
  type HostDataSet,
  type HostLibrary,
} from './generate.js';
import { DATA_SETS } from './used-for.js';

const whisper: HostLibrary = {
  id: 'whisper.cpp',
  name: 'whisper.cpp',
  usedFor: 'Speech',
  licenseName: 'MIT',
  licenseFile: 'LICENSE',
  link: ['libwhisper.a'],
};

describe('the host list against the link line', () => {
  const line = [
    'packages/desktop/host/libversari_main.a',
    'whisper.cpp/src/libwhisper.a',
    '-ldl',
    '/usr/lib/x86_64-linux-gnu/libgtk-3.so',
    '/usr/lib/x86_64-linux-gnu/libpthread.a',
  ];
  test.each([
    { name: 'every outside static library listed', libs: [whisper], line, error: null },
    {
      name: 'a static library nobody listed',
      libs: [whisper],
      line: [...line, 'third/libnew.a'],
      error: 'The host links third/libnew.a, which the host',
    },
    {
      name: 'a listed library no longer linked',
      libs: [whisper, { ...whisper, id: 'spdlog', name: 'spdlog', link: ['libspdlog.so'] }],
      line,
      error: 'spdlog is listed with libspdlog.so, which the host does not link.',
    },
    {
      name: 'a shared library matched with its version',
      libs: [whisper, { ...whisper, id: 'spdlog', name: 'spdlog', link: ['libspdlog.so'] }],
      line: [...line, '/usr/lib/x86_64-linux-gnu/libspdlog.so.1.10.0'],
      error: null,
    },
  ])('$name', ({ libs, line, error }) => {
    const check = () => checkHostLibraries(libs, ['libpthread.a'], line);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });
});

test.each([
  { text: 'MIT License\n\nCopyright (c) 2015 Zeke\n\nPermission…', notice: 'Copyright (c) 2015 Zeke' },
  {
    text: 'Files: *\nCopyright: 2012-2020 Victor Zverovich\nLicense: Expat',
    notice: 'Copyright 2012-2020 Victor Zverovich',
  },
  {
    text: 'Files: *\nCopyright: 1988-1995 Hewlett Packard Company.\n           2006-2022 Google Inc.\nLicense: Apache-2.0',
    notice: 'Copyright 1988-1995 Hewlett Packard Company, 2006-2022 Google Inc.',
  },
  {
    text: 'Apache License\n   copyright license to reproduce …\n   Copyright [yyyy] [name of copyright owner]',
    notice: 'Copyright David',
  },
  {
    text: 'WordNet 3.0 Copyright 2006 by Princeton University.',
    notice: 'WordNet 3.0 Copyright 2006 by Princeton University.',
  },
])('the copyright notice of $notice', ({ text, notice }) => {
  expect(copyrightOf(text, 'x', 'David <d@example.com>')).toBe(notice);
});

describe('a shipped package without a licence file', () => {
  const folder = mkdtempSync(join(tmpdir(), 'versari-licence-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  test('stops the list, naming the package', () => {
    const dir = join(folder, 'node_modules', 'unlicensed');
    mkdirSync(dir, { recursive: true });
    writeFileSync(
      join(dir, 'package.json'),
      JSON.stringify({ name: 'unlicensed', version: '1.2.3', license: 'MIT' }),
    );
    expect(() =>
      buildLicenceList({
        root: folder,
        page: [{ name: 'unlicensed', dir, parent: 'react' }],
        service: [],
        host: [],
      }),
    ).toThrow('unlicensed@1.2.3 ships without a licence file');
  });
});

describe('a data file the host ships', () => {
  const silero: HostDataSet = {
    id: 'silero-vad-ggml',
    name: 'Silero voice-activity model (ggml, v5.1.2)',
    usedFor: 'Telling speech from silence in dictation',
    licenseName: 'MIT',
    licenseFile: 'packages/desktop/host/resources/models/LICENSE',
    files: ['packages/desktop/host/resources/models/ggml-silero-v5.1.2.bin'],
  };
  const list = (hostData: HostDataSet[]) =>
    buildLicenceList({ root: repositoryRoot, page: [], service: [], host: [], hostData });

  test('is listed among the data sets with its licence and copyright', () => {
    expect(list([silero])).toEqual([
      expect.objectContaining({
        id: 'data:silero-vad-ggml',
        name: silero.name,
        licenseName: 'MIT',
        licenseUrl: 'https://spdx.org/licenses/MIT.html',
        copyright: expect.stringMatching(/The ggml authors/),
        licenseText: expect.stringMatching(/^MIT License\n/),
      }),
    ]);
  });

  test.each([
    {
      what: 'its file is missing',
      set: { ...silero, files: ['packages/desktop/host/resources/models/ggml-silero-v9.bin'] },
      error: `${silero.name} is listed, but its file ${join(repositoryRoot, 'packages/desktop/host/resources/models/ggml-silero-v9.bin')} is missing.`,
    },
    {
      what: 'its file from a Debian package is missing',
      set: { ...silero, files: ['/usr/share/no-such-package/data.bin'] },
      error: `${silero.name} is listed, but its file /usr/share/no-such-package/data.bin is missing.`,
    },
    {
      what: 'its licence file is missing',
      set: { ...silero, licenseFile: 'packages/desktop/host/resources/models/NO-LICENSE' },
      error: `${silero.name} has no licence file at ${join(repositoryRoot, 'packages/desktop/host/resources/models/NO-LICENSE')}.`,
    },
  ])('stops the list when $what', ({ set, error }) => {
    expect(() => list([set])).toThrow(error);
  });
});

const built = ['build/build.ninja', 'build/page-packages.json'].every((path) =>
  existsSync(join(repositoryRoot, path)),
);

describe.skipIf(!built)('the list of this build (skipped before `make build`)', () => {
  test('every shipped package, data set and host library has one entry with its text; no id twice', () => {
    const list = generate();
    const ids = list.map((entry) => entry.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const entry of list) {
      expect(entry.licenseText.trim(), entry.id).not.toBe('');
      expect(entry.copyright.trim(), entry.id).not.toBe('');
      if (entry.licenseUrl !== undefined)
        expect(entry.licenseUrl.startsWith('https://'), entry.id).toBe(true);
    }
    const names = new Set(list.map((entry) => entry.name));
    const shipped = [
      ...pagePackages(join(repositoryRoot, 'build/page-packages.json')),
      ...serviceTree(repositoryRoot),
    ];
    for (const pkg of shipped) {
      const dataSet = DATA_SETS[pkg.name];
      expect(names.has(dataSet ? dataSet.name : pkg.name), pkg.name).toBe(true);
    }
    expect(shipped.filter((pkg) => pkg.name.startsWith('@versari/'))).toEqual([]);
    for (const name of ['react', 'whisper.cpp', 'ggml', 'spdlog', 'JSON for Modern C++'])
      expect(names).toContain(name);
    // Data sets first, then libraries by name.
    const firstLibrary = list.findIndex((entry) => !entry.id.startsWith('data:'));
    expect(list.slice(firstLibrary).some((entry) => entry.id.startsWith('data:'))).toBe(false);
    expect(list.slice(0, firstLibrary).map((entry) => entry.id)).toEqual(
      expect.arrayContaining(shipped.filter((pkg) => DATA_SETS[pkg.name]).map((pkg) => `data:${pkg.name}`)),
    );
    const libraryNames = list.slice(firstLibrary).map((entry) => entry.name);
    expect(libraryNames).toEqual(
      [...libraryNames].sort((a, b) => a.localeCompare(b, 'en', { sensitivity: 'base' })),
    );
  }, 60_000);

  test('the build wrote this list for the service', () => {
    const written = join(repositoryRoot, 'build/licenses.json');
    expect(existsSync(written)).toBe(true);
    expect(JSON.parse(readFileSync(written, 'utf8'))).toEqual(generate());
  }, 60_000);
});
