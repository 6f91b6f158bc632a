import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vite';

// Built by the cycles benchmark into a folder of its own, never into the shipped dist.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  logLevel: 'warn',
  build: { emptyOutDir: true, sourcemap: false, minify: false },
});
