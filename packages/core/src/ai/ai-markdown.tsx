// The small Markdown the assistant answers in: headings, rules, bullets, numbered rows, bold, italic and code.
// Everything else, markup included, is shown as the text it is.
import type { ReactNode } from 'react';

const INLINE = /(\*\*[^*]*\*\*|\*[^*]*\*|`[^`]*`)/;

export function renderAiInline(text: string): ReactNode[] {
  return text
    .split(INLINE)
    .filter((piece) => piece !== '')
    .map((piece, index) => {
      if (piece.length > 4 && piece.startsWith('**') && piece.endsWith('**'))
        return <strong key={index}>{piece.slice(2, -2)}</strong>;
      if (piece.length > 2 && piece.startsWith('*') && piece.endsWith('*'))
        return <em key={index}>{piece.slice(1, -1)}</em>;
      if (piece.length > 2 && piece.startsWith('`') && piece.endsWith('`'))
        return (
          <code key={index} className="ai-md__code">
            {piece.slice(1, -1)}
          </code>
        );
      return piece;
    });
}

const HEADING_SIZES: Record<string, number> = { '###': 11, '##': 12, '#': 13 };

export function renderAiMarkdown(text: string): ReactNode[] {
  return text.split('\n').map((raw, index) => {
    const line = raw.trim();
    if (line === '') return <div key={index} className="ai-md__spacer" style={{ height: '0.4em' }} />;
    if (/^[-*_]{3,}$/.test(line)) return <hr key={index} className="ai-md__rule" />;
    const heading = /^(#{1,3}) (.+)$/.exec(line);
    if (heading)
      return (
        <div
          key={index}
          className="ai-md__heading"
          role="heading"
          aria-level={heading[1]!.length + 2}
          style={{ fontSize: `${HEADING_SIZES[heading[1]!]}px` }}
        >
          {renderAiInline(heading[2]!)}
        </div>
      );
    const bullet = /^[-*+] (.+)$/.exec(line);
    if (bullet)
      return (
        <div key={index} className="ai-md__bullet">
          <span aria-hidden="true">•</span> {renderAiInline(bullet[1]!)}
        </div>
      );
    const numbered = /^(\d+)\. (.+)$/.exec(line);
    if (numbered)
      return (
        <div key={index} className="ai-md__numbered">
          <span>{numbered[1]}.</span> {renderAiInline(numbered[2]!)}
        </div>
      );
    return (
      <p key={index} className="ai-md__paragraph">
        {renderAiInline(line)}
      </p>
    );
  });
}
