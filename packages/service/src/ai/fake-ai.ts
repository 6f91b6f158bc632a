// `npm run -w packages/service fake-ai [port]`: the loopback stand-in endpoint with a canned reply per task, to try
// the AI features without a network. Point the service at it with the address it prints.
import { startFakeAiEndpoint, type FakeReply, type RecordedRequest } from './fakeEndpoint.js';

const CANNED: Record<string, string> = {
  'suggest-line':
    '1. The city hums a song I used to know\n2. And every window burns a little glow\n3. We run until the morning lets us go',
  'generate-section':
    '[Verse 1]\nStreetlights flicker on the avenue\nEvery shadow dances after you\nI keep the promise that we made\nEven when the colours fade',
  'generate-song':
    '[Verse 1]\nStreetlights flicker on the avenue\nEvery shadow dances after you\n\n[Chorus]\nHold on, hold on, the night is young\nSing it loud with a silver tongue\n\n[Verse 2]\nMorning finds us on the empty pier\nAll the words we never said are here\n\n[Chorus]\nHold on, hold on, the night is young\nSing it loud with a silver tongue\n\n[Bridge]\nIf the stars fall down tonight\nWe will make our own light\n\n[Chorus]\nHold on, hold on, the night is young\nSing it loud with a silver tongue',
  feedback:
    '### Strengths\n- Vivid **imagery** in the opening lines\n- A clear, singable chorus\n\n### Ideas\n1. Tighten the rhythm of the second verse\n2. Try an *internal rhyme* in the bridge',
  metaphors:
    'Metaphor: Your heart is a drum in an empty hall\nMetaphor: Love is a lighthouse with the lamp burned out\nSimile: My heart beats like thunder over the bay\nSimile: You hold me like the tide holds the moon',
  'ai-rhymes': 'desire\nhigher\nempire\nlive wire\nball of fire\ninspire',
  chat: 'Try an **AABB** scheme in the verse and let the chorus break it with a longer line.',
};

function cannedReply(request: RecordedRequest): FakeReply {
  const body = request.body as { messages?: { content?: unknown }[] } | null;
  const system = typeof body?.messages?.[0]?.content === 'string' ? body.messages[0].content : '';
  const task = /^Task: ([a-z-]+)\./m.exec(system)?.[1] ?? 'chat';
  return { kind: 'content', content: CANNED[task] ?? CANNED.chat! };
}

const port = Number(process.argv[2] ?? process.env.VERSARI_FAKE_AI_PORT ?? 8790);
const endpoint = await startFakeAiEndpoint(cannedReply, Number.isInteger(port) ? port : 8790);
console.log(
  `Fake AI endpoint listening: VERSARI_SERVICE_AI_BASE_URL=${endpoint.baseUrl} VERSARI_SERVICE_AI_MODEL=fake`,
);
const stop = () => void endpoint.stop().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
