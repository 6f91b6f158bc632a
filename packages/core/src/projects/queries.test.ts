import { startTestService, type TestService } from '@versari/service/testing.js';
import { afterAll, beforeAll, expect, test } from 'vitest';

import { readProjectCover } from './cover';
import { readProjectList } from './queries';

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
