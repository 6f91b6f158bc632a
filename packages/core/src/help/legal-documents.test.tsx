// @vitest-environment happy-dom
import { afterEach, expect, test } from 'vitest';

import { render, type Rendered } from '../shell/toasts/renderForTest';
import { DEFAULT_FEEDBACK_EMAIL } from './feedback';
import { LEGAL_DOCUMENTS, type LegalBlock } from './legal-documents';
import { LegalPage } from './LegalPage';

/** A section's blocks in short: "p" for a paragraph, "list N" for a list of N items. */
const shape = (body: LegalBlock[]) =>
  body.map((b) => (b.type === 'paragraph' ? 'p' : `list ${b.items.length}`));

test('the documents, their dates, sections, headings and blocks', () => {
  expect(LEGAL_DOCUMENTS.map((d) => [d.id, d.title, d.effectiveDate])).toEqual([
    ['privacy', 'Privacy Policy', '2026-12-16'],
    ['terms', 'Terms of Service', '2026-10-02'],
  ]);
  const [privacy, terms] = LEGAL_DOCUMENTS;
  expect(privacy!.sections.map((s) => [s.id, s.heading, shape(s.body)])).toEqual([
    ['introduction', 'Introduction', ['p']],
    ['information-we-collect', 'Information We Collect', ['p', 'p', 'p', 'p', 'p', 'p', 'p']],
    ['how-your-content-is-processed', 'How Your Content Is Processed (Local-First)', ['p', 'p', 'p']],
    ['third-party-services', 'Third-Party Services', ['p', 'list 8']],
    ['how-we-use-information', 'How We Use Your Information', ['list 5', 'p']],
    ['data-storage-and-retention', 'Data Storage and Retention', ['p', 'p']],
    ['your-rights-and-choices', 'Your Rights and Choices', ['list 3', 'p']],
    ['deleting-your-account', 'Deleting Your Account', ['p', 'list 4', 'p', 'p', 'p', 'p']],
    ['childrens-privacy', "Children's Privacy", ['p']],
    ['changes', 'Changes to This Policy', ['p']],
    ['contact', 'Contact Us', ['p']],
  ]);
  expect(terms!.sections.map((s) => [s.id, s.heading, shape(s.body)])).toEqual([
    ['acceptance', 'Acceptance of Terms', ['p']],
    ['the-service', 'The Service', ['p']],
    ['accounts', 'Your Account', ['p', 'p']],
    ['your-content-and-ownership', 'Your Content and Ownership', ['p', 'p']],
    ['acceptable-use', 'Acceptable Use', ['p', 'list 4']],
    ['intellectual-property', 'Our Intellectual Property', ['p']],
    ['disclaimers', 'Disclaimers', ['p']],
    ['limitation-of-liability', 'Limitation of Liability', ['p']],
    ['termination', 'Termination', ['p']],
    ['changes', 'Changes to These Terms', ['p']],
    ['governing-law', 'Governing Law', ['p']],
    ['contact', 'Contact Us', ['p']],
  ]);
  for (const doc of LEGAL_DOCUMENTS) {
    expect(doc.intro).not.toBe('');
    for (const section of doc.sections) {
      for (const block of section.body) {
        for (const line of block.type === 'paragraph' ? [block.text] : block.items)
          expect(line.trim()).not.toBe('');
      }
    }
  }
  // What leaves the device for the AI endpoint names every kind of thing AI features send, images included.
  const thirdParty = privacy!.sections.find((s) => s.id === 'third-party-services')!.body[1]!;
  const ai =
    thirdParty.type === 'list' ? thirdParty.items.find((item) => item.startsWith('The AI endpoint')) : '';
  for (const sent of ['lyrics', 'word', 'image', 'off nothing is sent']) expect(ai).toContain(sent);
  // The maker is reached at the feedback address.
  for (const doc of LEGAL_DOCUMENTS) {
    const contact = doc.sections.find((s) => s.id === 'contact')!.body[0]!;
    expect(contact.type === 'paragraph' && contact.text).toContain(
      `the Versari team at ${DEFAULT_FEEDBACK_EMAIL}`,
    );
  }
});

let view: Rendered | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

test('the page shows each document as an article: title, date, intro, headings, paragraphs and lists', () => {
  view = render(<LegalPage />);
  const $$ = (selector: string, root: ParentNode = view!.container) => [...root.querySelectorAll(selector)];
  expect(view.container.querySelector('.settings-section-header')?.textContent).toBe('Legal');
  expect(view.container.querySelector('.legal-note')?.textContent).toBe(
    'Privacy Policy and Terms of Service.',
  );
  const articles = $$('article');
  expect(articles.map((a) => a.querySelector('h3')?.textContent)).toEqual([
    'Privacy Policy',
    'Terms of Service',
  ]);
  expect(articles.map((a) => a.querySelector('.legal-effective')?.textContent)).toEqual([
    'Effective December 16, 2026',
    'Effective October 2, 2026',
  ]);
  LEGAL_DOCUMENTS.forEach((doc, i) => {
    const article = articles[i]!;
    expect(article.querySelector('.legal-intro')?.textContent).toBe(doc.intro);
    expect($$('h4', article).map((h) => h.textContent)).toEqual(doc.sections.map((s) => s.heading));
    doc.sections.forEach((section, j) => {
      const rendered = $$('section', article)[j]!;
      expect(
        [...rendered.children]
          .slice(1)
          .map((el) => (el.tagName === 'UL' ? `list ${el.children.length}` : 'p')),
      ).toEqual(shape(section.body));
    });
  });
});
