import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vite';

// The song sync benchmark's page: built by the benchmark into a temporary folder, never shipped.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  logLevel: 'error',
  build: { emptyOutDir: true, sourcemap: false },
});
