import { startTestService, type TestService } from '@versari/service/testing.js';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { createServiceClient, setAuthToken } from '../api';
import { readProjectCover } from './cover';
import { projectLoadFailed, projectsLoadFailed, readProjectList } from './queries';

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.stop());

test('every listed cover is one the page can read, a stored one without its kind included', async () => {
  const user = await service.createUser();
  const client = service.client({ token: user.token });
  await service.hook('/test/projects', {
    userId: user.id,
    name: 'Stored before covers had a kind',
    cover: { angle: 45, gradientFrom: '#123456', gradientTo: '#654321', glyph: '♪' },
  });
  await client.project.create.mutate({
    name: 'Made here',
    type: 'ep',
    cover: { kind: 'gradient', gradientFrom: '#5031d8', gradientTo: '#9f2376', angle: 247, glyph: '🎚️' },
  });
  const listed = await client.project.list.query();
  expect(listed).toHaveLength(2);
  for (const project of listed) expect(readProjectCover(project.cover)).toEqual(project.cover);
  const read = readProjectList(listed).map((p) => [p.name, p.type, p.cover.glyph]);
  expect(read.sort()).toEqual([
    ['Made here', 'ep', '🎚️'],
    ['Stored before covers had a kind', 'album', '♪'],
  ]);
});

test('a failed read says what happened: an unreachable service, the service’s reason, or that it gave none', async () => {
  const closed = await startTestService();
  const user = await closed.createUser();
  const url = closed.url;
  await closed.stop();
  const unreachable = await createServiceClient(url)
    .project.list.query()
    .then(() => null, (error: unknown) => error);
  setAuthToken((await service.createUser()).token);
  const missing = await createServiceClient(service.url)
    .project.getById.query({ id: `project_missing_${user.id}` })
    .then(() => null, (error: unknown) => error);
  setAuthToken(null);
  expect(projectsLoadFailed(unreachable)).toBe(
    'Could not load your projects. The service could not be reached. Check your connection.',
  );
  expect(projectLoadFailed(missing)).toBe(`Could not load this project. ${(missing as Error).message}`);
  expect(projectLoadFailed(missing)).toMatch(/\.$/);
  expect(projectLoadFailed(new Error(''))).toBe('Could not load this project. The service did not say why.');
});
