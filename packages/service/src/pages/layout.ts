import type { ServerResponse } from 'node:http';

const ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c] as string);
}

const STYLE = `
body{margin:0;font-family:system-ui,sans-serif;background:#14141c;color:#e8e8f0;display:flex;min-height:100vh;align-items:center;justify-content:center}
main{background:#1e1e2a;border-radius:12px;padding:32px;width:min(380px,90vw);box-shadow:0 8px 32px #0006}
h1{margin:0 0 8px;font-size:1.4rem}p{line-height:1.5}label{display:block;margin:14px 0 4px;font-size:.9rem}
input{box-sizing:border-box;width:100%;padding:10px;border-radius:8px;border:1px solid #3a3a4e;background:#12121a;color:inherit;font-size:1rem}
button{margin-top:20px;width:100%;padding:11px;border:0;border-radius:8px;background:#7c5cff;color:#fff;font-size:1rem;cursor:pointer}
.error{background:#ff4d4d22;border:1px solid #ff4d4d66;color:#ff8b8b;padding:10px;border-radius:8px}
.done{background:#3ddc8422;border:1px solid #3ddc8466;padding:10px;border-radius:8px}a{color:#a995ff}`;

/** A whole page; every dynamic text passed in must already be escaped. */
export function page(title: string, body: string): string {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)} · Versari</title><style>${STYLE}</style></head>
<body><main><h1>${escapeHtml(title)}</h1>
${body}
</main></body></html>`;
}

export function sendHtml(res: ServerResponse, status: number, html: string): void {
  res.writeHead(status, {
    'content-type': 'text/html; charset=utf-8',
    'cache-control': 'no-store',
    // The pages work without any script at all.
    'content-security-policy':
      "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'",
    'x-content-type-options': 'nosniff',
    'referrer-policy': 'no-referrer',
  });
  res.end(html);
}

export const errorBox = (message: string): string =>
  `<p class="error" role="alert">${escapeHtml(message)}</p>`;
export const doneBox = (message: string): string =>
  `<p class="done" role="status">${escapeHtml(message)}</p>`;
