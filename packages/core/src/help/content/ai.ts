// The help articles of the "AI Assist" category.
import { defineArticle, type HelpCategoryContent } from './define';

const CATEGORY_ID = 'ai';

export const ai: HelpCategoryContent = {
  category: {
    id: CATEGORY_ID,
    slug: CATEGORY_ID,
    title: 'AI Assist',
    description:
      'Optional AI help with lines, sections, whole songs, critique, chat and rhymes, when the service offers it.',
    icon: 'bot',
    order: 4,
    articleIds: [
      'ai-overview',
      'ai-suggest-line',
      'ai-generate-section',
      'ai-generate-song',
      'ai-feedback-critique',
      'ai-chat',
      'ai-rhymes',
      'ai-settings',
    ],
  },
  articles: [
    defineArticle(CATEGORY_ID, {
      id: 'ai-overview',
      title: 'AI Assist overview',
      summary:
        'AI Assist suggests lines, sections and rhymes and comments on your lyrics; it needs a Versari service that offers AI.',
      keywords: [
        'ai',
        'assist',
        'artificial intelligence',
        'suggestions',
        'generate',
        'help writing',
        'ai panel',
      ],
      screenshots: [
        { platform: 'web', assetKey: 'ai-panel', alt: 'The AI Assist panel beside the editor' },
        { platform: 'desktop', assetKey: 'ai-panel', alt: 'The AI Assist panel beside the editor' },
        { platform: 'mobile', assetKey: 'ai-panel', alt: 'The AI Assist panel beside the editor' },
      ],
      related: ['ai-settings', 'ai-suggest-line', 'ai-rhymes', 'ai-chat'],
      body: [
        'AI Assist is optional help from a language model run by the Versari service. It can suggest a next',
        'line, write a section or a whole song, give feedback, chat about your song and add rhymes to the',
        'Rhyme Dictionary.',
        '',
        '## In this build',
        '- AI Assist works only when the service you sign in to has an AI endpoint. The local service of this',
        '  build is started without one and answers "AI features are not available on this service."',
        '- This build does not have the **AI** tab beside the editor or inline suggestions yet.',
        '- **Settings → AI Assist** holds the switches and choices, which are kept with your account; see [AI',
        '  Assist settings](ai-settings).',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-suggest-line',
      title: 'Suggest the next line',
      summary:
        'Inline suggestions offer AI continuations of the line you are writing; this build does not have them yet.',
      keywords: ['suggest line', 'next line', 'inline suggestions', 'tab', 'continuation', 'ai completion'],
      related: ['ai-overview', 'autocomplete', 'ai-settings'],
      body: [
        'With inline suggestions on, pressing `Tab` at the end of a line asks AI Assist for up to three',
        'continuations; `1`, `2` or `3` picks one and `Esc` dismisses them.',
        '',
        'This build does not have inline suggestions yet: `Tab` in the lyrics box always inserts an indent.',
        'The settings **Inline Suggestions**, **Suggestion Delay** and **Prefetch Suggestions** in **Settings',
        '→ AI Assist** are kept with your account for when they arrive.',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-generate-section',
      title: 'Generate a section',
      summary:
        'Ask AI Assist to draft a verse, chorus or bridge that fits your song; this build does not have it yet.',
      keywords: ['generate section', 'verse', 'chorus', 'bridge', 'draft', 'ai writing'],
      related: ['ai-overview', 'ai-generate-song', 'structure-labels'],
      body: [
        'The AI panel can draft one section, such as a chorus, from your title, your existing lyrics and the',
        'tone you choose; you decide what to insert.',
        '',
        'This build does not have the AI panel yet, and the local service offers no AI; see [AI Assist',
        'overview](ai-overview).',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-generate-song',
      title: 'Generate a whole song',
      summary: 'Ask AI Assist for a complete first draft from a theme; this build does not have it yet.',
      keywords: ['generate song', 'full song', 'draft', 'theme', 'ai writing', 'lyrics generator'],
      related: ['ai-overview', 'ai-generate-section', 'creating-songs'],
      body: [
        'The AI panel can write a complete draft, with section headers, from a theme and a tone, as a',
        'starting point to rewrite in your own words.',
        '',
        'This build does not have the AI panel yet, and the local service offers no AI; see [AI Assist',
        'overview](ai-overview).',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-feedback-critique',
      title: 'AI feedback & critique',
      summary:
        'Ask AI Assist for comments on rhyme, rhythm and imagery in your lyrics; this build does not have it yet.',
      keywords: ['feedback', 'critique', 'review', 'comments', 'improve lyrics', 'ai'],
      related: ['ai-overview', 'ai-chat', 'counts-reading-time'],
      body: [
        'The AI panel can read the open song and comment on its rhymes, rhythm, imagery and structure, with',
        'suggestions you can take or leave.',
        '',
        'This build does not have the AI panel yet, and the local service offers no AI; see [AI Assist',
        'overview](ai-overview).',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-chat',
      title: 'Songwriter chat',
      summary:
        'A conversation with AI Assist about the song you are writing; this build does not have it yet.',
      keywords: ['chat', 'conversation', 'ask', 'songwriter', 'brainstorm', 'ai'],
      related: ['ai-overview', 'ai-feedback-critique', 'ai-settings'],
      body: [
        'Songwriter chat lets you ask AI Assist questions about the open song, such as ideas for a bridge or',
        'another word for a line, and insert answers at the caret.',
        '',
        'This build does not have the AI panel yet, and the local service offers no AI; see [AI Assist',
        'overview](ai-overview).',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-rhymes',
      title: 'AI rhyme suggestions',
      summary:
        'With AI Rhyme Suggestions on, the Rhyme Dictionary adds an AI Suggestions section when the service offers AI.',
      keywords: ['ai rhymes', 'rhyme suggestions', 'ai suggestions', 'rhyme dictionary', 'creative rhymes'],
      related: ['rhymes', 'ai-settings', 'ai-overview'],
      body: [
        '## Turning it on',
        'Switch on **AI Rhyme Suggestions** in **Settings → AI Assist**; **Enable AI Assist** must be on too.',
        '',
        '## What you get',
        'The **Rhyme Dictionary** then asks the service for extra rhymes and looser matches and lists them',
        'under **AI Suggestions**, which you can copy or save to the [Word Bank](word-bank) like other',
        'results.',
        '',
        'When the service offers no AI, as the local service of this build does, the section does not appear',
        'and the ordinary results are unchanged.',
      ],
    }),
    defineArticle(CATEGORY_ID, {
      id: 'ai-settings',
      title: 'AI Assist settings',
      summary: 'Where AI Assist is switched on and off, and how its tone and language are chosen.',
      keywords: ['ai settings', 'enable ai', 'tone', 'language', 'inline suggestions', 'prefetch', 'delay'],
      related: ['ai-overview', 'ai-rhymes', 'ai-suggest-line'],
      body: [
        'Open **Settings → AI Assist**.',
        '',
        '## The settings',
        '- **Enable AI Assist**: the master switch; when off, no AI feature asks the service.',
        '- **Tab-to-suggest**, **Background prefetch** and **Prefetch debounce (ms)**: inline line',
        '  suggestions; see [Suggest the next line](ai-suggest-line).',
        '- **AI Rhyme Suggestions**: AI results in the Rhyme Dictionary; see [AI rhyme',
        '  suggestions](ai-rhymes).',
        '- **Preferred Tone**: natural, poetic, raw, commercial, dark, uplifting, playful or introspective.',
        '- **Preferred Language**: the language AI Assist answers in; **Auto** follows your lyrics.',
        '',
        'These settings are kept with your account like every other setting; **Settings reference**, under **Reference**',
        'in the help topics, lists their defaults.',
      ],
    }),
  ],
};
