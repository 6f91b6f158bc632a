// A text area has no caret coordinates of its own: the text is laid out again in a hidden mirror element.

export interface CaretCoordinates {
  /** CSS pixels from the text area's top-left corner, its scrolling taken off. */
  top: number;
  left: number;
  /** One line. */
  height: number;
  /** The glyphs' own height where the engine measured it: the line's leading is split above and below them. */
  textHeight?: number;
}

export interface Point {
  top: number;
  left: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Computed style properties that decide where the text wraps and how tall a line is; order kept stable. */
export const CARET_MIRROR_PROPERTIES = [
  'direction',
  'boxSizing',
  'width',
  'overflowX',
  'overflowY',
  'borderTopWidth',
  'borderRightWidth',
  'borderBottomWidth',
  'borderLeftWidth',
  'borderStyle',
  'paddingTop',
  'paddingRight',
  'paddingBottom',
  'paddingLeft',
  'fontStyle',
  'fontVariant',
  'fontWeight',
  'fontStretch',
  'fontSize',
  'fontSizeAdjust',
  'lineHeight',
  'fontFamily',
  'textAlign',
  'textTransform',
  'textIndent',
  'textDecoration',
  'letterSpacing',
  'wordSpacing',
  'tabSize',
] as const;

export const DROPDOWN_ITEM_HEIGHT = 26;
export const DROPDOWN_PADDING = 8;
export const DROPDOWN_BORDER = 2;
export const DROPDOWN_MAX_CONTENT = 200;
export const DROPDOWN_GAP = 4;
export const DROPDOWN_WIDTH = 160;
export const VIEWPORT_MARGIN = 8;

const toPx = (value: string) => {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
};

/**
 * The text area's line height for a copy of its text, as a multiple of its font size. The style sheet gives it as a
 * multiple, and the engine rounds a line of that height unlike one given the same height in pixels (27.1875 against
 * 27.203125 px at 16 px and 1.7): copied as the computed pixels, the copy's lines drift off the text area's, a few
 * pixels every few hundred lines.
 */
export function mirrorLineHeight(computed: CSSStyleDeclaration): string {
  const size = toPx(computed.fontSize);
  const height = toPx(computed.lineHeight);
  return computed.lineHeight === 'normal' || !(size > 0) || !(height > 0)
    ? computed.lineHeight
    : String(height / size);
}

/** Where the caret at `position` sits in the text area. Builds and removes one mirror element per call. */
export function getCaretCoordinates(textarea: HTMLTextAreaElement, position: number): CaretCoordinates {
  const doc = textarea.ownerDocument;
  const view = doc.defaultView ?? window;
  const mirror = doc.createElement('div');
  try {
    const computed = view.getComputedStyle(textarea);
    const style = mirror.style;
    style.whiteSpace = 'pre-wrap';
    style.wordWrap = 'break-word';
    style.overflowWrap = 'break-word';
    style.position = 'absolute';
    style.visibility = 'hidden';
    const target = style as unknown as Record<string, string>;
    const source = computed as unknown as Record<string, string>;
    for (const prop of CARET_MIRROR_PROPERTIES) target[prop] = source[prop] ?? '';
    style.lineHeight = mirrorLineHeight(computed);
    doc.body.appendChild(mirror);

    const value = textarea.value;
    const textNode = doc.createTextNode(value);
    mirror.appendChild(textNode);
    const lineHeight = parseInt(computed.lineHeight, 10);
    const height = Number.isNaN(lineHeight) ? Math.round(toPx(computed.fontSize) * 1.2) : lineHeight;

    if (value === '') {
      return {
        top: toPx(computed.paddingTop) - textarea.scrollTop,
        left: toPx(computed.paddingLeft) - textarea.scrollLeft,
        height,
      };
    }

    const at = Math.min(Math.max(Number.isNaN(position) ? 0 : position, 0), value.length);
    const range = doc.createRange();
    range.setStart(textNode, at);
    range.setEnd(textNode, at);
    const rects = range.getClientRects();
    const mirrorRect = mirror.getBoundingClientRect();
    let rect: { top: number; left: number; height: number } | undefined =
      rects.length > 0 ? rects[0] : undefined;
    if (!rect) {
      // Some engines give no rectangle for a collapsed range at a line end: measure a stand-in character there.
      mirror.textContent = '';
      const marker = doc.createElement('span');
      marker.textContent = '.';
      mirror.append(value.slice(0, at), marker, value.slice(at));
      rect = marker.getBoundingClientRect();
    }
    return {
      top: rect.top - mirrorRect.top - textarea.scrollTop,
      left: rect.left - mirrorRect.left - textarea.scrollLeft,
      height,
      ...(rect.height > 0 ? { textHeight: rect.height } : {}),
    };
  } finally {
    mirror.remove();
  }
}

/**
 * Where a list of `itemCount` rows opens below (or above) the caret line, inside the wrapper. `size` is the list's
 * own measured size when it is not the standard 160 px list of 26 px rows.
 */
export function dropdownPosition(
  caret: CaretCoordinates,
  itemCount: number,
  wrapper: Pick<HTMLElement, 'clientWidth' | 'clientHeight'> | null | undefined,
  size?: Size,
): Point {
  const lineBottom = caret.top + caret.height;
  if (!wrapper) return { top: lineBottom + DROPDOWN_GAP, left: caret.left };

  const listHeight =
    size?.height ??
    Math.min(Math.max(itemCount, 0) * DROPDOWN_ITEM_HEIGHT, DROPDOWN_MAX_CONTENT) +
      DROPDOWN_PADDING +
      DROPDOWN_BORDER;
  const listWidth = size?.width ?? DROPDOWN_WIDTH;
  const below = lineBottom + DROPDOWN_GAP;
  const above = caret.top - listHeight - DROPDOWN_GAP;
  const roomBelow = wrapper.clientHeight - below;
  const roomAbove = caret.top - DROPDOWN_GAP;
  let top: number;
  if (listHeight <= roomBelow) top = below;
  else if (listHeight <= roomAbove) top = above;
  else top = roomBelow >= roomAbove ? below : above;

  const left = Math.min(
    Math.max(caret.left, VIEWPORT_MARGIN),
    Math.max(VIEWPORT_MARGIN, wrapper.clientWidth - listWidth - VIEWPORT_MARGIN),
  );
  return { top, left };
}

/** Moves a pop-up so that it stays `margin` inside the window; the top-left corner wins when it cannot fit. */
export function clampToViewport({
  position,
  size,
  viewport,
  margin = VIEWPORT_MARGIN,
}: {
  position: Point;
  size: Size;
  viewport: Size;
  margin?: number;
}): Point {
  const clamp = (value: number, extent: number, room: number) =>
    Math.min(Math.max(value, margin), Math.max(margin, room - extent - margin));
  return {
    top: clamp(position.top, size.height, viewport.height),
    left: clamp(position.left, size.width, viewport.width),
  };
}

/** A line of text in window coordinates. */
export interface LineBox {
  top: number;
  bottom: number;
  left: number;
}

/**
 * Where a pop-up about a word opens so that it never covers the word's line: below the line where it fits, else
 * above it, else on the roomier side with its height cut to the room there (`maxHeight`).
 */
export function besideLine({
  line,
  size,
  viewport,
  margin = VIEWPORT_MARGIN,
  gap = DROPDOWN_GAP,
}: {
  line: LineBox;
  size: Size;
  viewport: Size;
  margin?: number;
  gap?: number;
}): Point & { maxHeight: number } {
  const below = line.bottom + gap;
  const roomBelow = Math.max(0, viewport.height - margin - below);
  const roomAbove = Math.max(0, line.top - gap - margin);
  const left = clampToViewport({ position: { top: 0, left: line.left }, size, viewport, margin }).left;
  if (size.height <= roomBelow) return { top: below, left, maxHeight: roomBelow };
  if (size.height <= roomAbove) return { top: line.top - gap - size.height, left, maxHeight: roomAbove };
  return roomBelow >= roomAbove
    ? { top: below, left, maxHeight: roomBelow }
    : { top: margin, left, maxHeight: roomAbove };
}
