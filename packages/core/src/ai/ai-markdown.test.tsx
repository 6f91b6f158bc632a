import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, test } from 'vitest';

import { renderAiInline, renderAiMarkdown } from './ai-markdown';

const inline = (text: string) => renderToStaticMarkup(<>{renderAiInline(text)}</>);
const block = (text: string) => renderToStaticMarkup(<>{renderAiMarkdown(text)}</>);

describe('renderAiInline', () => {
  test.each([
    ['2 * 3 * 4', '2 <em> 3 </em> 4'],
    ['**', '**'],
    ['**b**', '<strong>b</strong>'],
    ['*i*', '<em>i</em>'],
    ['`c`', '<code class="ai-md__code">c</code>'],
    [
      'a **bold** and *it* and `x`',
      'a <strong>bold</strong> and <em>it</em> and <code class="ai-md__code">x</code>',
    ],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['**<b>x</b>**', '<strong>&lt;b&gt;x&lt;/b&gt;</strong>'],
  ])('%j', (text, html) => {
    expect(inline(text)).toBe(html);
  });
});

describe('renderAiMarkdown', () => {
  test.each([
    ['***', '<hr class="ai-md__rule"/>'],
    ['- - -'.replace(/ /g, ''), '<hr class="ai-md__rule"/>'],
    ['### h', 'font-size:11px'],
    ['## h', 'font-size:12px'],
    ['# h', 'font-size:13px'],
    ['- a', '<div class="ai-md__bullet"><span aria-hidden="true">•</span> a</div>'],
    ['* a', '<div class="ai-md__bullet"><span aria-hidden="true">•</span> a</div>'],
    ['1. a', '<div class="ai-md__numbered"><span>1.</span> a</div>'],
    ['  plain  ', '<p class="ai-md__paragraph">plain</p>'],
    ['', 'height:0.4em'],
    ['####x', '<p class="ai-md__paragraph">####x</p>'],
  ])('%j', (text, html) => {
    expect(block(text)).toContain(html);
  });

  test('markup in the text stays text on every kind of row', () => {
    const html = block('### <script>x</script>\n- <img onerror=1>\n<b>p</b>');
    expect(html).not.toContain('<script>');
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<b>');
  });
});
