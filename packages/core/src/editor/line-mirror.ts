// Where the caret's line lies in the text area, for the current-line bar and typewriter mode. A text area reports no
// layout of its own, so its text is laid out in a hidden copy. Unlike `getCaretCoordinates`, which builds a new copy
// per call, this one is kept, one block per line in blocks of up to CHUNK_LINES lines: a keystroke changes one line
// and the layout redone is that of its chunk, so a long song stays cheap to measure on every key.
import { CARET_MIRROR_PROPERTIES, mirrorLineHeight } from './caret-geometry';

export interface LineBox {
  /** CSS pixels from the text area's top edge, its scrolling taken off. */
  top: number;
  height: number;
}

// Width, border and overflow are set from the text area's inner size instead, so a scroll bar narrows the copy too.
const COPIED = CARET_MIRROR_PROPERTIES.filter(
  (p) =>
    p !== 'width' && p !== 'boxSizing' && p !== 'overflowX' && p !== 'overflowY' && !p.startsWith('border'),
);

const CHUNK_LINES = 48;

interface Chunk {
  element: HTMLDivElement;
  lines: number;
  /** Its lines' heights as last measured, NaN for a line not measured since it changed; null before any. */
  heights: number[] | null;
}

const px = (value: string) => {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
};

export class LineMirror {
  private readonly holder: HTMLDivElement;
  private readonly mirror: HTMLDivElement;
  private lines: string[] = [];
  private chunks: Chunk[] = [];
  private styleKey = '';
  /** The style must be read again: first use, a new style key, a resize, a font that loaded. */
  private styleStale = true;
  /** What the caller says the style depends on (the font and size preferences); read in full only when it changes. */
  private styleSource: string | null = null;
  private lineHeightPx = 0;
  /** The text area the resize observer watches; its content width, NaN until known. */
  private observed: HTMLTextAreaElement | null = null;
  private resize: ResizeObserver | null = null;
  private contentWidth = Number.NaN;
  /** The style the chunks' kept heights were measured in. */
  private heightsStyle = '';
  /** The last answer and what it was measured from: the caret's events come in bursts for one keystroke. */
  private last: {
    value: string;
    position: number;
    scrollTop: number;
    styleKey: string;
    box: LineBox | null;
  } | null = null;

  /**
   * Lines are as high as the text area lays them out (its line height as a multiple of the font size): the
   * computed pixels are rounded, and a layer placed by them drifts off the text far down a long song.
   */
  constructor(doc: Document) {
    this.holder = doc.createElement('div');
    // Out of sight and out of the page's scrollable size, but laid out.
    Object.assign(this.holder.style, {
      position: 'absolute',
      top: '0',
      left: '0',
      width: '0',
      height: '0',
      overflow: 'hidden',
      visibility: 'hidden',
      pointerEvents: 'none',
      // A change inside is laid out inside: measuring it never lays out the page around it.
      contain: 'strict',
    });
    this.holder.setAttribute('aria-hidden', 'true');
    this.mirror = doc.createElement('div');
    this.holder.append(this.mirror);
    doc.body.append(this.holder);
  }

  dispose(): void {
    this.resize?.disconnect();
    this.resize = null;
    this.holder.remove();
  }

  /** The style is read again at the next measurement (a font face that has just loaded changes no preference). */
  invalidateStyle(): void {
    this.styleStale = true;
  }

  /** The line box holding the caret at `position`, or null when the text area is not laid out. */
  caretLine(area: HTMLTextAreaElement, position: number, styleSource?: string): LineBox | null {
    if (!this.syncStyle(area, styleSource)) return null;
    const value = area.value;
    const at = Math.min(Math.max(Number.isFinite(position) ? position : 0, 0), value.length);
    const last = this.last;
    if (
      last !== null &&
      last.position === at &&
      last.scrollTop === area.scrollTop &&
      last.styleKey === this.styleKey &&
      last.value === value
    )
      return last.box;
    const box = this.measure(area, value, at);
    this.last = { value, position: at, scrollTop: area.scrollTop, styleKey: this.styleKey, box };
    return box;
  }

  /** One unwrapped line's height as the text area lays it out, or null. */
  rowHeight(area: HTMLTextAreaElement, styleSource?: string): number | null {
    if (!this.syncStyle(area, styleSource)) return null;
    const probe = this.mirror.ownerDocument.createElement('div');
    probe.textContent = ' ';
    this.mirror.append(probe);
    const height = probe.getBoundingClientRect().height;
    probe.remove();
    return height > 0 ? height : null;
  }

  /**
   * Every line's height as the text area lays it out (a wrapped line is as high as its rows), or null. Only the
   * chunks a change touched are measured again.
   */
  lineHeights(area: HTMLTextAreaElement, styleSource?: string): number[] | null {
    if (!this.syncStyle(area, styleSource)) return null;
    this.syncLines(area.value);
    const fresh = this.heightsStyle !== this.styleKey;
    this.heightsStyle = this.styleKey;
    const heights: number[] = [];
    for (const chunk of this.chunks) {
      if (fresh || chunk.heights === null)
        chunk.heights = Array.from(chunk.element.children, (block) => block.getBoundingClientRect().height);
      else
        // Only the lines a change replaced: every other line keeps its height, as each is a block of its own.
        for (let i = 0; i < chunk.heights.length; i += 1)
          if (Number.isNaN(chunk.heights[i]))
            chunk.heights[i] = chunk.element.children[i]?.getBoundingClientRect().height ?? 0;
      for (const height of chunk.heights) heights.push(height);
    }
    return heights;
  }

  private measure(area: HTMLTextAreaElement, value: string, at: number): LineBox | null {
    this.syncLines(value);
    let lineIndex = 0;
    let lineStart = 0;
    for (let i = value.indexOf('\n'); i !== -1 && i < at; i = value.indexOf('\n', i + 1)) {
      lineIndex += 1;
      lineStart = i + 1;
    }
    const column = at - lineStart;
    const block = this.lineBlock(lineIndex);
    if (block === null) return null;

    const lineHeight = this.lineHeightPx;
    const mirrorTop = this.mirror.getBoundingClientRect().top;
    const blockRect = block.getBoundingClientRect();
    let row = 0;
    // A wrapped line: find the row of the character at the caret (the one before it at the line's end).
    if (lineHeight > 0 && blockRect.height > lineHeight * 1.5 && column > 0) {
      const text = block.firstChild;
      const length = this.lines[lineIndex]?.length ?? 0;
      if (text !== null && length > 0) {
        const range = area.ownerDocument.createRange();
        const from = column < length ? column : length - 1;
        range.setStart(text, from);
        range.setEnd(text, from + 1);
        const rects = range.getClientRects();
        const rect = rects[rects.length - 1];
        if (rect) row = Math.max(0, Math.floor(((rect.top + rect.bottom) / 2 - blockRect.top) / lineHeight));
      }
    }
    const top = blockRect.top - mirrorTop + row * lineHeight - area.scrollTop;
    return Number.isFinite(top) ? { top, height: lineHeight } : null;
  }

  /**
   * Watches the text area's size, so that its width is never read on a keystroke: reading it would lay the page
   * out at once. Without a resize observer (a bare test DOM) the width is read at every measurement.
   */
  private observe(area: HTMLTextAreaElement): void {
    if (this.observed === area) return;
    this.resize?.disconnect();
    this.observed = area;
    this.contentWidth = Number.NaN;
    this.styleStale = true;
    const Observer = area.ownerDocument.defaultView?.ResizeObserver;
    if (Observer === undefined) {
      this.resize = null;
      return;
    }
    this.resize = new Observer((entries) => {
      const entry = entries[entries.length - 1];
      if (!entry) return;
      const width = entry.contentRect.width;
      if (width === this.contentWidth) return;
      this.contentWidth = width;
      this.styleStale = true;
    });
    this.resize.observe(area);
  }

  /** False when the text area has no computed style (not in a document with a view). */
  private syncStyle(area: HTMLTextAreaElement, styleSource: string | undefined): boolean {
    this.observe(area);
    if (styleSource !== undefined && styleSource !== this.styleSource) {
      this.styleSource = styleSource;
      this.styleStale = true;
    }
    if (!this.styleStale && this.resize !== null && styleSource !== undefined) return true;
    const computed = area.ownerDocument.defaultView?.getComputedStyle(area);
    if (!computed) return false;
    this.styleStale = false;
    const source = computed as unknown as Record<string, string>;
    const values: Record<string, string> = {};
    for (const prop of COPIED) values[prop] = source[prop] ?? '';
    const borderTop = px(computed.borderTopWidth);
    const borderLeft = px(computed.borderLeftWidth);
    // The observer's content box is the text area's inner size: without padding, border or scroll bar.
    const width = Number.isNaN(this.contentWidth)
      ? Math.max(0, area.clientWidth - px(computed.paddingLeft) - px(computed.paddingRight))
      : this.contentWidth;
    Object.assign(values, {
      boxSizing: 'content-box',
      width: `${width}px`,
      borderStyle: 'solid',
      borderColor: 'transparent',
      borderWidth: `${borderTop}px 0 0 ${borderLeft}px`,
      whiteSpace: computed.whiteSpace,
      overflowWrap: computed.overflowWrap || 'break-word',
      wordBreak: computed.wordBreak,
      lineHeight: mirrorLineHeight(computed),
    });
    this.lineHeightPx =
      computed.lineHeight === 'normal' ? px(computed.fontSize) * 1.2 : px(computed.lineHeight);
    const key = JSON.stringify(values);
    if (key === this.styleKey) return true;
    this.styleKey = key;
    Object.assign(this.mirror.style, values);
    return true;
  }

  private lineBlock(index: number): HTMLElement | null {
    let first = 0;
    for (const chunk of this.chunks) {
      if (index < first + chunk.lines) {
        const block = chunk.element.children[index - first];
        return block instanceof HTMLElement ? block : null;
      }
      first += chunk.lines;
    }
    return null;
  }

  private lineBlockElement(text: string): HTMLDivElement {
    const block = this.mirror.ownerDocument.createElement('div');
    // An empty line still takes a line's height.
    block.textContent = text === '' ? ' ' : text;
    return block;
  }

  /**
   * The usual keystroke: old lines [head, oldEnd) become new lines [head, newEnd) inside one chunk. Only those
   * blocks are replaced, so only they are laid out again. False when the edit spans chunks or would leave a chunk
   * empty or too long; the caller then rebuilds the chunks.
   */
  private editInChunk(next: string[], head: number, oldEnd: number, newEnd: number): boolean {
    let first = 0;
    for (let i = 0; i < this.chunks.length; i += 1) {
      const chunk = this.chunks[i]!;
      const end = first + chunk.lines;
      const last = i === this.chunks.length - 1;
      if (head < end || (last && head === end)) {
        const lines = chunk.lines - (oldEnd - head) + (newEnd - head);
        if (oldEnd > end || lines < 1 || lines > CHUNK_LINES * 2) return false;
        const element = chunk.element;
        const local = head - first;
        for (let k = oldEnd - head - 1; k >= 0; k -= 1) element.children[local + k]?.remove();
        const fragment = this.mirror.ownerDocument.createDocumentFragment();
        for (let k = head; k < newEnd; k += 1) fragment.append(this.lineBlockElement(next[k]!));
        element.insertBefore(fragment, element.children[local] ?? null);
        chunk.lines = lines;
        chunk.heights?.splice(local, oldEnd - head, ...Array<number>(newEnd - head).fill(Number.NaN));
        return true;
      }
      first = end;
    }
    return false;
  }

  /** Rebuilds only the chunks holding lines between the unchanged first and last lines. */
  private syncLines(value: string): void {
    const next = value.split('\n');
    const prev = this.lines;
    let head = 0;
    while (head < prev.length && head < next.length && prev[head] === next[head]) head += 1;
    let tail = 0;
    while (
      tail < prev.length - head &&
      tail < next.length - head &&
      prev[prev.length - 1 - tail] === next[next.length - 1 - tail]
    )
      tail += 1;
    if (head === prev.length && head === next.length) return;
    if (this.editInChunk(next, head, prev.length - tail, next.length - tail)) {
      this.lines = next;
      return;
    }

    // The chunks that hold the changed old lines [head, changedEnd); an insertion at the end takes the last one.
    const changedEnd = Math.max(prev.length - tail, head + 1);
    let from = this.chunks.length;
    let to = this.chunks.length;
    let fromLine = prev.length;
    let toLine = prev.length;
    let first = 0;
    for (let i = 0; i < this.chunks.length; i += 1) {
      const end = first + this.chunks[i]!.lines;
      if (from === this.chunks.length && head < end) {
        from = i;
        fromLine = first;
      }
      if (changedEnd <= end) {
        to = i + 1;
        toLine = end;
        break;
      }
      first = end;
    }
    if (from === this.chunks.length && this.chunks.length > 0) {
      from = this.chunks.length - 1;
      fromLine = prev.length - this.chunks[from]!.lines;
    }
    const newToLine = toLine + next.length - prev.length;

    const doc = this.mirror.ownerDocument;
    const fresh: Chunk[] = [];
    const fragment = doc.createDocumentFragment();
    for (let start = fromLine; start < newToLine; start += CHUNK_LINES) {
      const element = doc.createElement('div');
      const end = Math.min(start + CHUNK_LINES, newToLine);
      for (let i = start; i < end; i += 1) element.append(this.lineBlockElement(next[i]!));
      fresh.push({ element, lines: end - start, heights: null });
      fragment.append(element);
    }
    const anchor = this.chunks[to]?.element ?? null;
    for (const chunk of this.chunks.slice(from, to)) chunk.element.remove();
    this.mirror.insertBefore(fragment, anchor);
    this.chunks.splice(from, to - from, ...fresh);
    this.lines = next;
  }
}
