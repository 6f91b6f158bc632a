// The settings page "Legal": the privacy policy and the terms, as compiled into the page.

import { formatDate } from '../shell/dates';
import { SettingsSectionHeader } from '../shell/settings/rows/SettingsRow';
import { LEGAL_DOCUMENTS, type LegalBlock } from './legal-documents';

import './legal.css';

function Block({ block }: { block: LegalBlock }) {
  if (block.type === 'paragraph') return <p className="legal-paragraph">{block.text}</p>;
  return (
    <ul className="legal-list">
      {block.items.map((item, i) => (
        <li key={i}>{item}</li>
      ))}
    </ul>
  );
}

export function LegalPage() {
  return (
    <div className="legal">
      <SettingsSectionHeader title="Legal" />
      <p className="settings-static-note legal-note">Privacy Policy and Terms of Service.</p>
      {LEGAL_DOCUMENTS.map((doc) => (
        <article key={doc.id} className="legal-document" aria-labelledby={`legal-${doc.id}`}>
          <h3 id={`legal-${doc.id}`} className="legal-title">
            {doc.title}
          </h3>
          <p className="legal-effective">Effective {formatDate(doc.effectiveDate)}</p>
          <p className="legal-intro">{doc.intro}</p>
          {doc.sections.map((section) => (
            <section key={section.id} id={`legal-${doc.id}-${section.id}`} className="legal-section">
              <h4 className="legal-heading">{section.heading}</h4>
              {section.body.map((block, i) => (
                <Block key={i} block={block} />
              ))}
            </section>
          ))}
        </article>
      ))}
    </div>
  );
}
